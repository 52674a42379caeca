// Every surface the chats screen makes and destroys while it runs (the gallery with its details
// sheet, menu and tooltips, the attach menu, the preview dialog and page with their menus, the
// voice controls, the file dialog, the phones' attachment sheet), opened and closed as a user
// does, with its menus and tooltips shown. After each has gone the window takes a press, a
// release and a hover: nothing the surface left in the window's overlay may be read then (the
// sanitizer build reports any freed popup that is).
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/presentation/composer/fake_voice_recording.h"
#include "features/chats/presentation/conversation_media_fixture.h"

#include "core/platform/directories.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/platform_providers.h"
#include "core/platform/quick_file_dialogs.h"
#include "core/platform/secret_store.h"
#include "core/storage/storage_providers.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/composer/composer_controller.h"
#include "features/chats/presentation/composer/message_composer_model.h"
#include "features/chats/presentation/media/gallery/media_gallery_controller.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "support/test_support.h"

namespace velmo::test {
namespace {

// Drives a real chats window twice, first as a desktop and then as a phone, through scripted
// blocks that share one shape: open a surface, wait for it, close it, then call useWindow.
// SurfacesWindow owns the fixture and the fakes behind it, and turns item names into clicks,
// hovers and accessible presses. The blocks run in order on the same window, so a block must leave
// the conversation with an idle composer for the next one. Waits poll up to kWaitMs instead of
// sleeping, which means the limit costs time only on failure.
constexpr int kWaitMs = 20000;

// One chats window with its temporary folders and fakes. The members are public because the test
// answers file dialogs and feeds the voice recording directly.
class SurfacesWindow {
 public:
  // Runs after the default initialisers of the other members, so options() already gets a valid
  // storage path, dialogs and voice. The media is seeded before the session opens and the route is
  // entered.
  explicit SurfacesWindow(platform::TargetPlatform platform) : fixture(options(platform, storage.path(), dialogs, voice)) {
    seedConversationMedia(fixture.repository(), QStringLiteral("tarvin"));
    shell().openSession();
    shell().go(QStringLiteral("/chats/tarvin"));
    // Escape closes a popup through the window's shortcuts, which only the active window has.
    shell().activate();
  }
  // The body runs while all members are still alive. It cancels a recording that an early ASSERT
  // may have left going, and advances the fake voice before the fixture is torn down.
  ~SurfacesWindow() {
    if (QQuickItem* composer = shell().visibleItem(QStringLiteral("message-composer"))) {
      if (auto* model = qobject_cast<chats::MessageComposerModel*>(composer->property("model").value<QObject*>()))
        model->cancelVoice();
    }
    voice.advance(500);
  }

  ShellHarness& shell() { return fixture.shell(); }
  chats::MessageComposerModel* composer() {
    // Looks the composer up afresh on each call. A hidden composer, an unset property or a model
    // of another type all end as nullptr, since qobject_cast passes null through.
    QQuickItem* item = shell().visibleItem(QStringLiteral("message-composer"));
    return item ? qobject_cast<chats::MessageComposerModel*>(item->property("model").value<QObject*>()) : nullptr;
  }
  // Three waits joined by &&, in order: editor shown, timeline loaded, attach button enabled. A
  // failed wait skips the rest, and each has its own limit, so the worst case is about 3 x 20000.
  // The caller names the button because desktop and phone use different ones.
  bool ready(const QString& attachButton) {
    return waitVisible(shell(), QStringLiteral("message-editor"), kWaitMs) &&
           processUntil([&] { return shell().scope().read(chats::chatTimelineProvider(QStringLiteral("tarvin"))).loaded; },
                        kWaitMs) &&
           processUntil([&] {
             // The button is looked up again on every poll, so no pointer is kept while events
             // run, and a button that is not there yet counts as not ready.
             QQuickItem* button = shell().visibleItem(attachButton);
             return button && button->isEnabled();
           }, kWaitMs);
  }
  // Gives the middle in scene coordinates, which the mouse calls take as window positions. An
  // unscaled 40 by 20 item at (100, 50) gives (120, 60). An item that is not shown gives (-1, -1),
  // which useWindow tests for.
  QPoint centre(const QString& name) {
    QQuickItem* item = shell().visibleItem(name);
    return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint(-1, -1);
  }
  // Presses through the accessibility action, so the pointer does not move and no hover starts.
  // True means the action was requested, not that it had an effect; callers wait for the result
  // themselves.
  bool pressAccessibly(const QString& name) {
    QQuickItem* item = shell().visibleItem(name);
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!node || !node->actionInterface()) return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    shell().settle();
    return true;
  }
  // Rests the pointer on a control until its tooltip shows.
  bool showTooltip(const QString& name) {
    // A tooltip is a popup, not a visual child, so it is looked for among the control's QObject
    // descendants, at any depth. It is matched by class name, and "opened" turns true only once
    // its enter transition has ended.
    QQuickItem* control = shell().visibleItem(name);
    if (!control) return false;
    QTest::mouseMove(shell().window(), centre(name));
    return processUntil([&] {
      for (QObject* tip : control->findChildren<QObject*>()) {
        if (tip->inherits("QQuickToolTip") && tip->property("opened").toBool()) return true;
      }
      return false;
    }, kWaitMs);
  }
  // What a user does next in the window: a press and a release in the composer, then the pointer
  // over the history. The surface that was there is gone by now, and deleted.
  void useWindow() {
    // Pending deletions must run before the input below. Otherwise the press could meet objects
    // that still exist, and a stale pointer to them would go unnoticed.
    deleteDeferred();
    const QPoint editor = centre(QStringLiteral("message-editor"));
    // An ASSERT in a helper returns from the helper alone: the failure is recorded, but the
    // calling test goes on with its next block.
    ASSERT_GE(editor.x(), 0);
    QTest::mousePress(shell().window(), Qt::LeftButton, {}, editor);
    QTest::mouseRelease(shell().window(), Qt::LeftButton, {}, editor);
    // The pointer goes to the history and back, so hover is delivered in both places. A 1280 by
    // 1000 window gives the point (640, 333).
    QTest::mouseMove(shell().window(), QPoint(shell().window()->width() / 2, shell().window()->height() / 3));
    QTest::mouseMove(shell().window(), editor);
    drainEvents();
  }
  // Whether the gallery's details sheet is open (a closed drawer keeps its items shown, off the
  // window's edge).
  bool detailsOpen() {
    // A sheet that was never created and one that is not fully open both read as false.
    QObject* sheet = shell().window()->contentItem()->findChild<QObject*>(QStringLiteral("media-gallery-details-sheet"));
    return sheet && sheet->property("opened").toBool();
  }
  // Tests that the controller exists, not that it is visible, so a gallery that is closing counts
  // as shown until its controller is deleted.
  bool galleryShown() { return shell().window()->contentItem()->findChild<chats::media::MediaGalleryController*>(); }
  bool galleryGone() {
    return processUntil([&] {
      // The condition is the deletion itself, so deferred deletes are run within each poll before
      // the controller is looked for again.
      deleteDeferred();
      return !galleryShown();
    }, kWaitMs);
  }
  // The QFile closes on return, so the text is on disk before the path is used. The file lives in
  // `files` and goes with this object. A failed open is not reported here: the path is returned
  // anyway.
  QString textFile() {
    const QString path = files.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("notes for the preview");
    return path;
  }

  QTemporaryDir files;
  QTemporaryDir storage;
  // Shared with the provider override, so the object the test answers is the one the window asks.
  std::shared_ptr<platform::FakeFileDialogs> dialogs = std::make_shared<platform::FakeFileDialogs>();
  FakeVoiceRecording voice;
  // Must stay the last member: its initialiser reads storage, dialogs and voice, and being
  // destroyed first it goes while they still exist.
  ChatsFixture fixture;

 private:
  // Static because it runs before the fixture is constructed; what it needs comes in as arguments.
  static ChatsFixtureOptions options(platform::TargetPlatform platform, const QString& storage,
                                     const std::shared_ptr<platform::FakeFileDialogs>& dialogs,
                                     const FakeVoiceRecording& voice) {
    ChatsFixtureOptions made;
    made.shell.platform = platform;
    made.shell.size = platform == platform::TargetPlatform::Android ? QSize(700, 800) : QSize(1280, 1000);
    // This assignment replaces the whole list, so it has to come before the push_back calls or it
    // would drop their overrides.
    made.shell.overrides = voice.overrides();
    // The account's own store in a private vault, which takes the files picked for the preview
    // (the conversation's pictures have no bytes there: the gallery shows them as failed).
    made.shell.overrides.push_back(
        storage::secretStoreProvider.overrideWithValue(std::make_shared<platform::FakeSecretStore>()));
    made.shell.overrides.push_back(
        storage::appDirectoriesProvider.overrideWithValue(std::make_shared<const platform::FakeDirectories>(storage)));
    // The provider holds the FileDialogs interface, so the fake is cast to that base while still
    // sharing ownership with the `dialogs` member.
    made.shell.overrides.push_back(
        platform::fileDialogsProvider.overrideWithValue(std::static_pointer_cast<platform::FileDialogs>(dialogs)));
    return made;
  }
};

TEST(RuntimeSurfacesTest, TheWindowTakesPressesAndHoversAfterEachSurfaceHasGone) {
  // Stays alive until the test ends, so the phone window further down runs beside it.
  SurfacesWindow desktop(platform::TargetPlatform::Linux);
  ShellHarness& shell = desktop.shell();
  ASSERT_TRUE(desktop.ready(QStringLiteral("message-attach"))) << shell.warnings().join('\n').toStdString();
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("album-tile-1"), kWaitMs));

  {
    SCOPED_TRACE("the gallery with its details sheet, closed by a click on Close under its tooltip");
    ASSERT_TRUE(desktop.pressAccessibly(QStringLiteral("album-tile-1")));
    ASSERT_TRUE(processUntil([&] { return desktop.galleryShown(); }, kWaitMs));
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("media-gallery-close"), kWaitMs));
    QTest::mouseClick(shell.window(), Qt::LeftButton, {}, desktop.centre(QStringLiteral("media-gallery-menu")));
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("media-gallery-menu-details"), kWaitMs));
    QTest::mouseClick(shell.window(), Qt::LeftButton, {}, desktop.centre(QStringLiteral("media-gallery-menu-details")));
    // Waits for the sheet to be fully open, so that the Escape below is not sent while it is still
    // sliding in.
    ASSERT_TRUE(processUntil([&] { return desktop.detailsOpen(); }, kWaitMs));
    QTest::keyClick(shell.window(), Qt::Key_Escape);
    ASSERT_TRUE(processUntil([&] { return !desktop.detailsOpen(); }, kWaitMs));
    ASSERT_TRUE(desktop.galleryShown()) << "Escape closes the sheet, not the gallery under it";
    // The tooltip is up at the moment its own button is clicked, so the gallery is torn down with
    // one of its popups open.
    ASSERT_TRUE(desktop.showTooltip(QStringLiteral("media-gallery-close")));
    QTest::mouseClick(shell.window(), Qt::LeftButton, {}, desktop.centre(QStringLiteral("media-gallery-close")));
    ASSERT_TRUE(desktop.galleryGone());
    desktop.useWindow();
  }
  {
    SCOPED_TRACE("the gallery closed with Escape");
    ASSERT_TRUE(desktop.pressAccessibly(QStringLiteral("album-tile-0")));
    ASSERT_TRUE(processUntil([&] { return desktop.galleryShown(); }, kWaitMs));
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("media-gallery-close"), kWaitMs));
    QTest::keyClick(shell.window(), Qt::Key_Escape);
    ASSERT_TRUE(desktop.galleryGone());
    desktop.useWindow();
  }
  {
    SCOPED_TRACE("the attach menu, opened by the pointer");
    // Two moves, the first 2 pixels to the right of the centre, so the pointer enters the button
    // and then moves within it.
    QTest::mouseMove(shell.window(), desktop.centre(QStringLiteral("message-attach")) + QPoint(2, 0));
    QTest::mouseMove(shell.window(), desktop.centre(QStringLiteral("message-attach")));
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-attach-files"), kWaitMs));
    // The pointer leaves for the history: the menu closes a moment later.
    QTest::mouseMove(shell.window(), QPoint(shell.window()->width() / 2, shell.window()->height() / 3));
    ASSERT_TRUE(waitGone(shell, QStringLiteral("message-attach-files"), kWaitMs));
    desktop.useWindow();
  }
  {
    SCOPED_TRACE("the preview dialog with its options menu and a tooltip");
    // The accessible press asks for files directly, without the menu that hovering opens; the
    // pending open on the fake shows it.
    ASSERT_TRUE(desktop.pressAccessibly(QStringLiteral("message-attach")));
    ASSERT_TRUE(processUntil([&] { return desktop.dialogs->pendingOpens() == 1; }, kWaitMs));
    desktop.dialogs->answerOpen(QStringList{desktop.textFile()});
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("attachment-options"), kWaitMs));
    ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("attachment-options"))->isEnabled(); }, kWaitMs));
    QTest::mouseClick(shell.window(), Qt::LeftButton, {}, desktop.centre(QStringLiteral("attachment-options")));
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("attachment-option-files"), kWaitMs));
    // Escape has to close just the options menu: the steps below still use the preview's own
    // buttons.
    QTest::keyClick(shell.window(), Qt::Key_Escape);
    ASSERT_TRUE(waitGone(shell, QStringLiteral("attachment-option-files"), kWaitMs));
    // The tooltip belongs to another button than the one clicked next, so the dialog closes from
    // outside the control that showed it.
    ASSERT_TRUE(desktop.showTooltip(QStringLiteral("attachment-add")));
    QTest::mouseClick(shell.window(), Qt::LeftButton, {}, desktop.centre(QStringLiteral("attachment-cancel")));
    ASSERT_TRUE(waitGone(shell, QStringLiteral("attachment-options"), kWaitMs));
    // The next block records through the same composer, so this one ends only when the attach
    // button is enabled again.
    ASSERT_TRUE(processUntil([&] { return shell.visibleItem(QStringLiteral("message-attach"))->isEnabled(); }, kWaitMs));
    desktop.useWindow();
  }
  {
    SCOPED_TRACE("the voice controls with a tooltip");
    chats::MessageComposerModel* composer = desktop.composer();
    ASSERT_NE(composer, nullptr);
    // With no text or files in the composer this call starts a recording, which the wait below
    // confirms.
    composer->recordOrSend();
    ASSERT_TRUE(processUntil([&] { return composer->controller()->recording(); }, kWaitMs));
    desktop.voice.speak(1200);
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("cancel-voice"), kWaitMs));
    ASSERT_TRUE(desktop.showTooltip(QStringLiteral("cancel-voice")));
    QTest::mouseClick(shell.window(), Qt::LeftButton, {}, desktop.centre(QStringLiteral("cancel-voice")));
    desktop.voice.advance(300);
    ASSERT_TRUE(waitGone(shell, QStringLiteral("cancel-voice"), kWaitMs));
    desktop.useWindow();
  }
  {
    SCOPED_TRACE("the file dialog with a tooltip");
    // The real Quick dialog, unlike the fake in desktop.dialogs. It gets a function for the window
    // and calls on no provider.
    platform::QuickFileDialogs dialogs([&shell] { return shell.window(); });
    // A QCoro task starts at once and runs to its first suspension, so the dialog opens without an
    // await. The task is kept and awaited after Cancel, when it yields nullopt for "no file
    // chosen".
    QCoro::Task<std::optional<QString>> saving = dialogs.saveFile(QStringLiteral("notes.txt"));
    ASSERT_TRUE(waitVisible(shell, QStringLiteral("file-dialog-up"), kWaitMs));
    ASSERT_TRUE(desktop.showTooltip(QStringLiteral("file-dialog-up")));
    QTest::mouseClick(shell.window(), Qt::LeftButton, {}, desktop.centre(QStringLiteral("file-dialog-cancel")));
    EXPECT_EQ(await(std::move(saving)), std::nullopt);
    desktop.useWindow();
  }
  // Covers all the desktop blocks together. Being an EXPECT, it lets the phone part run even when
  // there were warnings.
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();

  // Has its own fakes and folders, so pending opens counted below come from this window alone.
  SurfacesWindow phone(platform::TargetPlatform::Android);
  ShellHarness& mobile = phone.shell();
  ASSERT_TRUE(phone.ready(QStringLiteral("message-attach-mobile"))) << mobile.warnings().join('\n').toStdString();
  {
    SCOPED_TRACE("the attachment sheet, cancelled");
    ASSERT_TRUE(phone.pressAccessibly(QStringLiteral("message-attach-mobile")));
    ASSERT_TRUE(waitVisible(mobile, QStringLiteral("mobile-attachment-cancel"), kWaitMs));
    ASSERT_TRUE(phone.pressAccessibly(QStringLiteral("mobile-attachment-cancel")));
    // Waits on the sheet's grab handle, not on the Cancel button that was pressed, as the sign
    // that the sheet itself has gone.
    ASSERT_TRUE(waitGone(mobile, QStringLiteral("mobile-attachment-sheet-grab"), kWaitMs));
    phone.useWindow();
  }
  {
    SCOPED_TRACE("the attachment sheet, then the preview page over a picked file");
    // The button may still be disabled just after the sheet has gone, and a press then could be
    // lost.
    ASSERT_TRUE(processUntil([&] { return mobile.visibleItem(QStringLiteral("message-attach-mobile"))->isEnabled(); },
                             kWaitMs));
    ASSERT_TRUE(phone.pressAccessibly(QStringLiteral("message-attach-mobile")));
    ASSERT_TRUE(waitVisible(mobile, QStringLiteral("mobile-attachment-source-files"), kWaitMs));
    // On the phone the file request comes from a source in the sheet, one step later than on the
    // desktop.
    ASSERT_TRUE(phone.pressAccessibly(QStringLiteral("mobile-attachment-source-files")));
    ASSERT_TRUE(processUntil([&] { return phone.dialogs->pendingOpens() == 1; }, kWaitMs));
    phone.dialogs->answerOpen(QStringList{phone.textFile()});
    ASSERT_TRUE(waitVisible(mobile, QStringLiteral("attachment-preview-page"), kWaitMs));
    ASSERT_TRUE(waitVisible(mobile, QStringLiteral("attachment-options"), kWaitMs));
    ASSERT_TRUE(processUntil([&] { return mobile.visibleItem(QStringLiteral("attachment-options"))->isEnabled(); },
                             kWaitMs));
    ASSERT_TRUE(phone.pressAccessibly(QStringLiteral("attachment-options")));
    ASSERT_TRUE(waitVisible(mobile, QStringLiteral("attachment-option-files"), kWaitMs));
    // As on the desktop, Escape must take the menu and leave the page, whose Cancel is pressed
    // next.
    QTest::keyClick(mobile.window(), Qt::Key_Escape);
    ASSERT_TRUE(waitGone(mobile, QStringLiteral("attachment-option-files"), kWaitMs));
    ASSERT_TRUE(phone.pressAccessibly(QStringLiteral("attachment-cancel")));
    ASSERT_TRUE(waitGone(mobile, QStringLiteral("attachment-preview-page"), kWaitMs));
    phone.useWindow();
  }
  EXPECT_TRUE(mobile.warnings().isEmpty()) << mobile.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
