// The composer's attach button in the main window: named and reachable, its menu from the
// keyboard, its picks through the file dialog, the preview opened with what was picked, and the
// real preview dialog sending an album into the chat or dismissed without sending.
#include "recorded_previews.h"
#include "features/chats/presentation/chats_fixture.h"

#include "core/platform/directories.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/platform_providers.h"
#include "core/platform/secret_store.h"
#include "core/session/client_session.h"
#include "core/storage/storage_providers.h"
#include "l10n/localization.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/composer/attach/composer_attachment_environment.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

namespace velmo::test {
namespace {

// Waits in a whole window on a machine shared with other work.
constexpr int kWaitMs = 20000;

// How a pick is previewed: by a stand-in that records what it was asked to show and answers at
// once that nothing was sent, or by the composer's own preview dialog.
enum class Preview { recorded, dialog };

// The chats screen with a file dialog the test answers and an attachment store in a temporary
// folder.
class AttachScreen {
 public:
  explicit AttachScreen(Preview preview = Preview::recorded)
      : fixture(options(dialogs, previews, storage.path(), preview)) {
    fixture.shell().openSession();
  }

  ShellHarness& shell() { return fixture.shell(); }

  bool openChat(const QString& chatId) {
    shell().go(QStringLiteral("/chats/") + chatId);
    if (!waitVisible(shell(), QStringLiteral("message-attach"), kWaitMs)) return false;
    return processUntil([&] { return shell().scope().read(chats::chatTimelineProvider(chatId)).loaded; }, kWaitMs) &&
           processUntil([&] { return button()->isEnabled(); }, kWaitMs);
  }
  QQuickItem* button() { return shell().visibleItem(QStringLiteral("message-attach")); }
  QAccessibleInterface* accessible(const QString& name) {
    QQuickItem* item = shell().visibleItem(name);
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  }
  bool pressAccessibly(const QString& name) {
    QAccessibleInterface* item = accessible(name);
    if (!item || !item->actionInterface()) return false;
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    shell().settle();
    return true;
  }

  QTemporaryDir storage;
  std::shared_ptr<platform::FakeFileDialogs> dialogs = std::make_shared<platform::FakeFileDialogs>();
  std::shared_ptr<QList<QStringList>> previews = std::make_shared<QList<QStringList>>();
  ChatsFixture fixture;

 private:
  static ChatsFixtureOptions options(const std::shared_ptr<platform::FakeFileDialogs>& dialogs,
                                     const std::shared_ptr<QList<QStringList>>& previews, const QString& storage,
                                     Preview preview) {
    ChatsFixtureOptions made;
    made.shell.overrides.push_back(
        storage::secretStoreProvider.overrideWithValue(std::make_shared<platform::FakeSecretStore>()));
    made.shell.overrides.push_back(
        storage::appDirectoriesProvider.overrideWithValue(std::make_shared<const platform::FakeDirectories>(storage)));
    made.shell.overrides.push_back(
        platform::fileDialogsProvider.overrideWithValue(std::shared_ptr<platform::FileDialogs>(dialogs)));
    if (preview == Preview::dialog) return made;
    made.shell.overrides.push_back(
        chats::attachmentPreviewOpenerProvider.overrideWithValue(velmo::test::recordingPreviewOpener(previews)));
    return made;
  }
};

TEST(ComposerAttachScreenTest, TheMenuOpensFromTheKeyboardAndItsPicksUseTheirFilters) {
  AttachScreen screen;
  ASSERT_TRUE(screen.openChat(QStringLiteral("irva")));
  EXPECT_EQ(screen.accessible(QStringLiteral("message-attach"))->text(QAccessible::Name), QStringLiteral("Attach file"));
  EXPECT_TRUE(expectAccessibleTree(screen.shell().window(), QStringLiteral("composer with the attach button")));

  ASSERT_TRUE(screen.shell().activate());
  screen.button()->forceActiveFocus();
  QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
  QCoreApplication::sendEvent(screen.button(), &menuKey);
  ASSERT_TRUE(waitVisible(screen.shell(), QStringLiteral("message-attach-visual"), kWaitMs));
  // Its first entry takes the keyboard, so that it is read out.
  EXPECT_TRUE(processUntil([&] {
    QQuickItem* focused = screen.shell().window()->activeFocusItem();
    return focused && focused->objectName() == QStringLiteral("message-attach-visual");
  }));
  const QStringList names{"message-attach-visual", "message-attach-files", "message-attach-music",
                          "message-attach-clipboard"};
  QStringList shown;
  for (const QString& name : names) shown << screen.accessible(name)->text(QAccessible::Name);
  EXPECT_EQ(shown, (QStringList{"Images and videos", "Choose files", "Music", "Paste attachment"}));
  EXPECT_TRUE(expectAccessibleTree(screen.shell().window(), QStringLiteral("the attach menu")));

  ASSERT_TRUE(screen.pressAccessibly(QStringLiteral("message-attach-music")));
  ASSERT_TRUE(processUntil([&] { return screen.dialogs->pendingOpens() == 1; }, kWaitMs));
  EXPECT_TRUE(waitGone(screen.shell(), QStringLiteral("message-attach-visual"), kWaitMs)) << "a pick closes the menu";
  EXPECT_FALSE(screen.button()->isEnabled()) << "no second run while one is open";
  EXPECT_FALSE(screen.dialogs->requests().back().groups.isEmpty()) << "the audio filter";
  screen.dialogs->answerOpen(std::nullopt);
  ASSERT_TRUE(processUntil([&] { return screen.button()->isEnabled(); }, kWaitMs));
  EXPECT_TRUE(screen.previews->isEmpty()) << "a cancelled dialog opens no preview";
  EXPECT_TRUE(screen.shell().warnings().isEmpty()) << screen.shell().warnings().join('\n').toStdString();
}

TEST(ComposerAttachScreenTest, AClickPicksAnyFilesAndThePreviewShowsThem) {
  AttachScreen screen;
  ASSERT_TRUE(screen.openChat(QStringLiteral("irva")));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("notes.txt"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("attached notes");
  file.close();

  ASSERT_TRUE(screen.pressAccessibly(QStringLiteral("message-attach")));
  ASSERT_TRUE(processUntil([&] { return screen.dialogs->pendingOpens() == 1; }, kWaitMs));
  EXPECT_TRUE(screen.dialogs->requests().back().groups.isEmpty()) << "all files";
  screen.dialogs->answerOpen(QStringList{path});
  ASSERT_TRUE(processUntil([&] { return !screen.previews->isEmpty() && screen.button()->isEnabled(); }, kWaitMs));
  EXPECT_EQ(screen.previews->first(), QStringList{"notes.txt"});
  EXPECT_TRUE(screen.shell().warnings().isEmpty()) << screen.shell().warnings().join('\n').toStdString();
}

// A file over the attachments' size limit is no access problem: the notice names the limit, in
// either language, and no preview opens.
TEST(ComposerAttachScreenTest, AFileOverTheSizeLimitIsToldSo) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("recording.mov"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(26 * 1024 * 1024 + 1));
  file.close();
  const QList<std::pair<bool, QString>> cases{
      {false, QStringLiteral("Attachment must be between 1 byte and 25 MiB")},
      {true, QStringLiteral("Размер вложения должен быть от 1 байта до 25 МиБ")}};
  for (const auto& entry : cases) {
    const bool russian = entry.first;
    const QString notice = entry.second;
    AttachScreen screen;
    if (russian) {
      l10n::Localization::of(&screen.shell().engine())->setLanguagePreference(theme::LanguagePreference::russian);
    }
    ASSERT_TRUE(screen.openChat(QStringLiteral("irva")));
    ASSERT_TRUE(screen.pressAccessibly(QStringLiteral("message-attach")));
    ASSERT_TRUE(processUntil([&] { return screen.dialogs->pendingOpens() == 1; }, kWaitMs));
    screen.dialogs->answerOpen(QStringList{path});
    ASSERT_TRUE(processUntil([&] {
      return findAccessible(screen.shell().window(), QAccessible::AlertMessage, notice) != nullptr;
    }, kWaitMs)) << dumpAccessibleTree(screen.shell().window()).toStdString();
    EXPECT_TRUE(screen.previews->isEmpty());
    ASSERT_TRUE(processUntil([&] { return screen.button()->isEnabled(); }, kWaitMs));
    EXPECT_TRUE(screen.shell().warnings().isEmpty()) << screen.shell().warnings().join('\n').toStdString();
  }
}

// What the pointer leaves behind: the button's tooltip goes with a click, the preview's tooltips go
// with the preview, and a pointer resting where the attach button is once the preview has gone
// opens no menu; moving over the button again does.
TEST(ComposerAttachScreenTest, APointerThatClicksAndRestsLeavesNoTooltipOrMenuBehind) {
  AttachScreen screen(Preview::dialog);
  ASSERT_TRUE(screen.openChat(QStringLiteral("irva")));
  QQuickWindow* window = screen.shell().window();
  const auto centreOf = [&](const QString& name) {
    QQuickItem* item = screen.shell().visibleItem(name);
    return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint(-1, -1);
  };
  // The tooltips on screen (their items stand in the window's overlay, shown), by their texts.
  const auto tips = [&] {
    QStringList texts;
    for (QQuickItem* item : window->contentItem()->childItems()) {
      if (!item->inherits("QQuickOverlay")) continue;
      for (QQuickItem* shown : item->childItems()) {
        if (shown->isVisible() && shown->parent() && shown->parent()->inherits("QQuickToolTip"))
          texts << shown->parent()->property("text").toString();
      }
    }
    return texts;
  };
  const auto tipShown = [&] { return !tips().isEmpty(); };
  const QPoint attach = centreOf(QStringLiteral("message-attach"));
  QTest::mouseMove(window, attach + QPoint(3, 0));
  QTest::mouseMove(window, attach);
  ASSERT_TRUE(processUntil(tipShown, kWaitMs)) << "the tooltip shows on hover";
  QTest::mouseClick(window, Qt::LeftButton, {}, attach);
  ASSERT_TRUE(processUntil([&] { return screen.dialogs->pendingOpens() == 1; }, kWaitMs));
  EXPECT_TRUE(processUntil([&] { return !tipShown(); }, 2000)) << "a click takes the tooltip away";

  QTemporaryDir dir;
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("harbour.png"))));
  ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("pier.png"))));
  screen.dialogs->answerOpen(QStringList{dir.filePath(QStringLiteral("harbour.png")), dir.filePath(QStringLiteral("pier.png"))});
  ASSERT_TRUE(waitVisible(screen.shell(), QStringLiteral("attachment-send"), kWaitMs));
  ASSERT_TRUE(processUntil([&] { return screen.shell().visibleItem(QStringLiteral("attachment-send"))->isEnabled(); },
                           kWaitMs));
  QQuickItem* preview = screen.shell().visibleItem(QStringLiteral("attachment-preview-dialog"));
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(processUntil([&] {
    for (QObject* at = preview; at; at = at->parent()) {
      if (at->inherits("QQuickPopup")) return at->property("opened").toBool();
    }
    return false;
  }, kWaitMs));
  // A picture's name shows over its tile; then Send, the pointer back where the attach button
  // is, resting there.
  const QPoint tile = centreOf(QStringLiteral("attachment-preview-open"));
  QTest::mouseMove(window, tile + QPoint(2, 2));
  QTest::mouseMove(window, tile);
  ASSERT_TRUE(processUntil([&] { return tips().contains(QStringLiteral("harbour.png")); }, kWaitMs)) << tips().join('|').toStdString();
  QTest::mouseMove(window, attach);
  ASSERT_TRUE(screen.pressAccessibly(QStringLiteral("attachment-send")));
  ASSERT_TRUE(waitGone(screen.shell(), QStringLiteral("attachment-send"), kWaitMs));
  ASSERT_TRUE(processUntil([&] { return screen.button()->isEnabled(); }, kWaitMs));
  screen.shell().settle();
  EXPECT_FALSE(screen.shell().visibleItem(QStringLiteral("message-attach-files"))) << "no menu from a resting pointer";
  for (const QString& tip : tips()) EXPECT_EQ(tip, QStringLiteral("Attach file")) << "no tooltip left of the preview";

  // Moving onto the button opens its menu.
  QTest::mouseMove(window, attach + QPoint(3, 0));
  QTest::mouseMove(window, attach);
  EXPECT_TRUE(waitVisible(screen.shell(), QStringLiteral("message-attach-files"), kWaitMs));
  EXPECT_TRUE(screen.shell().warnings().isEmpty()) << screen.shell().warnings().join('\n').toStdString();
}

// The composer's draft, the real preview dialog and the chat's timeline, for picks of images.
class PreviewRun {
 public:
  PreviewRun() : screen(Preview::dialog) {}

  chats::ChatCompositionController& compositions() {
    return *screen.shell().scope().read(chats::chatCompositionProvider.controller());
  }
  QString draft() { return compositions().read(chatId).formatted.text(); }
  void type(const QString& text) { compositions().updateFormatted(chatId, chats::FormattedMessageText(text)); }
  // The loaded window of the history, newest first, and the id of its newest message.
  QList<chats::ChatMessagePtr> messages() { return screen.shell().scope().read(chats::chatTimelineProvider(chatId)).messages; }
  QString newest() {
    const QList<chats::ChatMessagePtr> shown = messages();
    return shown.isEmpty() ? QString() : shown.first()->id();
  }

  // Generated images, picked through the attach button's file dialog; true once the dialog shows.
  bool pickImages(const QStringList& names) {
    QStringList paths;
    for (const QString& name : names) {
      QImage image(64, 48, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(int(paths.size()) * 90, 200, 220));
      paths << images.filePath(name);
      if (!image.save(paths.back())) return false;
    }
    if (!screen.pressAccessibly(QStringLiteral("message-attach"))) return false;
    if (!processUntil([&] { return screen.dialogs->pendingOpens() == 1; }, kWaitMs)) return false;
    screen.dialogs->answerOpen(paths);
    return waitVisible(screen.shell(), QStringLiteral("attachment-preview-dialog"), kWaitMs);
  }
  // Waits for the run to end: the dialog gone and the button ready for the next pick.
  bool runEnded() {
    return waitGone(screen.shell(), QStringLiteral("attachment-preview-dialog"), kWaitMs) &&
           processUntil([&] { return screen.button()->isEnabled(); }, kWaitMs);
  }

  // Opens the chat, types `text` into its composer and picks `names`; true once the preview shows.
  bool start(const QString& text, const QStringList& names) {
    if (!screen.openChat(chatId)) return false;
    type(text);
    before = newest();
    return pickImages(names);
  }

  const QString chatId = QStringLiteral("irva");
  QString before;  // the newest message when the run started
  QTemporaryDir images;
  AttachScreen screen;
};

TEST(ComposerAttachScreenTest, TwoPickedImagesSendFromThePreviewAsAnAlbumWithTheDraftAsItsCaption) {
  PreviewRun run;
  ASSERT_TRUE(run.start(QStringLiteral("Holiday"), {QStringLiteral("one.png"), QStringLiteral("two.png")}));
  EXPECT_TRUE(expectAccessibleTree(run.screen.shell().window(), QStringLiteral("the preview over the composer")));

  // Typed while the preview is open: the send must not clear it.
  run.type(QStringLiteral("Holiday, part two"));
  QQuickItem* send = run.screen.shell().visibleItem(QStringLiteral("attachment-send"));
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(processUntil([&] { return send->isEnabled(); }, kWaitMs)) << "the imports finish";
  ASSERT_TRUE(run.screen.pressAccessibly(QStringLiteral("attachment-send")));
  ASSERT_TRUE(run.runEnded());

  // Both messages of the album are in, newest first.
  ASSERT_TRUE(processUntil(
      [&] {
        const QList<chats::ChatMessagePtr> shown = run.messages();
        return run.newest() != run.before && shown.size() > 1 && shown[0]->attachment() && shown[1]->attachment();
      },
      kWaitMs));
  const QList<chats::ChatMessagePtr> sent = run.messages().mid(0, 2);
  QStringList names;
  QStringList captions;
  for (const chats::ChatMessagePtr& message : sent) {
    ASSERT_NE(message->attachment(), nullptr);
    names.prepend(message->attachment()->name());
    if (!message->text().isEmpty()) captions << message->text();
    EXPECT_TRUE(message->attachment()->albumId().has_value()) << "one album";
    EXPECT_EQ(message->attachment()->albumId(), sent[0]->attachment()->albumId());
  }
  EXPECT_EQ(names, (QStringList{"one.png", "two.png"}));
  EXPECT_EQ(captions, QStringList{"Holiday"}) << "the draft at the pick became the album's caption";
  EXPECT_EQ(run.draft(), QStringLiteral("Holiday, part two"));
  EXPECT_TRUE(run.screen.shell().warnings().isEmpty()) << run.screen.shell().warnings().join('\n').toStdString();
}

TEST(ComposerAttachScreenTest, ADismissedPreviewSendsNothingAndKeepsTheDraft) {
  PreviewRun run;
  ASSERT_TRUE(run.start(QStringLiteral("Not yet"), {QStringLiteral("one.png"), QStringLiteral("two.png")}));
  QQuickItem* dialog = run.screen.shell().visibleItem(QStringLiteral("attachment-preview-dialog"));
  ASSERT_NE(dialog, nullptr);
  dialog->forceActiveFocus();
  QTest::keyClick(run.screen.shell().window(), Qt::Key_Escape);
  ASSERT_TRUE(run.runEnded());
  run.screen.shell().settle();
  EXPECT_EQ(run.newest(), run.before);
  EXPECT_EQ(run.draft(), QStringLiteral("Not yet"));

  // The next pick opens a new preview: the dismissed run closed its session.
  ASSERT_TRUE(run.pickImages({QStringLiteral("three.png")}));
  ASSERT_TRUE(run.screen.pressAccessibly(QStringLiteral("attachment-cancel")));
  ASSERT_TRUE(run.runEnded());
  run.screen.shell().settle();
  EXPECT_EQ(run.newest(), run.before);
  EXPECT_TRUE(run.screen.shell().warnings().isEmpty()) << run.screen.shell().warnings().join('\n').toStdString();
}

// Where the keyboard is: the name of the focused item and of the nearest named item around it.
QString focusedName(ShellHarness& shell) {
  QQuickItem* focused = shell.window()->activeFocusItem();
  if (!focused) return QStringLiteral("(none)");
  for (QQuickItem* at = focused; at; at = at->parentItem()) {
    if (!at->objectName().isEmpty()) return at->objectName() + (at == focused ? QString() : QStringLiteral(" (around)"));
  }
  return QStringLiteral("(unnamed ") + QString::fromLatin1(focused->metaObject()->className()) + QLatin1Char(')');
}

// The composer's editor holds the keyboard: typing reaches the draft.
bool editorHasFocus(ShellHarness& shell) {
  QQuickItem* focused = shell.window()->activeFocusItem();
  return focused && focused->objectName() == QStringLiteral("message-editor") && focused->isVisible();
}

// The preview opens with the keyboard in its caption: typed keys reach it, Return sends and the
// focus comes back to the composer's editor, as it does after Escape, Cancel and removing the
// only item. A tile removed through its menu leaves the keyboard in the caption, and the dialog's
// name follows its heading.
TEST(ComposerAttachScreenTest, ThePreviewTakesTheKeyboardInItsCaptionAndGivesItBackToTheEditor) {
  PreviewRun run;
  ShellHarness& shell = run.screen.shell();
  ASSERT_TRUE(shell.activate());
  ASSERT_TRUE(run.start(QString(), {QStringLiteral("one.png"), QStringLiteral("two.png")}));
  EXPECT_TRUE(processUntil([&] { return focusedName(shell) == QStringLiteral("attachment-caption"); }, 2000))
      << focusedName(shell).toStdString();
  QQuickItem* send = shell.visibleItem(QStringLiteral("attachment-send"));
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(processUntil([&] { return send->isEnabled(); }, kWaitMs)) << "the imports finish";
  // Tab leaves the caption for the send button, Shift+Tab comes back.
  QTest::keyClick(shell.window(), Qt::Key_Tab);
  EXPECT_EQ(focusedName(shell), QStringLiteral("attachment-send"));
  QTest::keyClick(shell.window(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusedName(shell), QStringLiteral("attachment-caption"));
  for (const QChar c : QStringLiteral("Beach")) QTest::keyClick(shell.window(), c.toLatin1());
  QTest::keyClick(shell.window(), Qt::Key_Return);
  ASSERT_TRUE(run.runEnded());
  ASSERT_TRUE(processUntil([&] { return run.newest() != run.before; }, kWaitMs)) << "Return sent the album";
  QStringList captions;
  for (const chats::ChatMessagePtr& message : run.messages().mid(0, 2)) {
    if (!message->text().isEmpty()) captions << message->text();
  }
  EXPECT_EQ(captions, QStringList{"Beach"}) << "the typed caption went with the album";
  EXPECT_TRUE(processUntil([&] { return editorHasFocus(shell); }, kWaitMs)) << "after the send: " << focusedName(shell).toStdString();

  // A tile removed through its menu while another stays: the caption takes the keyboard back.
  ASSERT_TRUE(run.pickImages({QStringLiteral("three.png"), QStringLiteral("four.png")}));
  ASSERT_TRUE(processUntil([&] { return focusedName(shell) == QStringLiteral("attachment-caption"); }, kWaitMs));
  EXPECT_TRUE(processUntil(
      [&] { return findAccessible(shell.window(), QAccessible::Dialog, QStringLiteral("2 attachments selected")); },
      kWaitMs));
  ASSERT_TRUE(processUntil(
      [&] {
        QQuickItem* button = shell.visibleItem(QStringLiteral("attachment-send"));
        return button && button->isEnabled();
      },
      kWaitMs));
  // From the keyboard: the tile's menu button focused, Space opens its menu, Delete's entry removes.
  QQuickItem* menuButton = shell.visibleItem(QStringLiteral("attachment-preview-tile-menu"));
  ASSERT_NE(menuButton, nullptr);
  menuButton->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(shell.window(), Qt::Key_Space);
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("attachment-tile-remove"), kWaitMs));
  // The first entry that can be used ("Move later": the tile is the first) takes the keyboard.
  EXPECT_TRUE(processUntil([&] { return focusedName(shell) == QStringLiteral("attachment-tile-move-later"); }, kWaitMs))
      << focusedName(shell).toStdString();
  ASSERT_TRUE(run.screen.pressAccessibly(QStringLiteral("attachment-tile-remove")));
  ASSERT_TRUE(waitGone(shell, QStringLiteral("attachment-tile-remove"), kWaitMs));
  EXPECT_TRUE(processUntil([&] { return focusedName(shell) == QStringLiteral("attachment-caption"); }, kWaitMs))
      << "after removing a tile: " << focusedName(shell).toStdString();
  // The dialog is named by its heading, which counts what is left.
  EXPECT_NE(findAccessible(shell.window(), QAccessible::Dialog, QStringLiteral("1 attachment selected")), nullptr)
      << dumpAccessibleTree(shell.window()).toStdString();

  // Escape, Cancel, and the only item removed: the editor again.
  const std::function<void()> closes[] = {
      [&] { QTest::keyClick(shell.window(), Qt::Key_Escape); },
      [&] { ASSERT_TRUE(run.screen.pressAccessibly(QStringLiteral("attachment-cancel"))); },
      [&] { ASSERT_TRUE(run.screen.pressAccessibly(QStringLiteral("attachment-preview-single-remove"))); },
  };
  const char* names[] = {"Escape", "Cancel", "removing the only item"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    if (i > 0) {
      // The file dialog hands the keyboard back to the attach button before the preview opens:
      // the preview still gives it to the editor when it closes.
      QQuickItem* attach = shell.visibleItem(QStringLiteral("message-attach"));
      ASSERT_NE(attach, nullptr);
      attach->forceActiveFocus(Qt::PopupFocusReason);
      ASSERT_TRUE(run.pickImages({QStringLiteral("three.png")}));
      ASSERT_TRUE(processUntil([&] { return focusedName(shell) == QStringLiteral("attachment-caption"); }, kWaitMs))
          << focusedName(shell).toStdString();
      ASSERT_TRUE(processUntil(
          [&] {
            QQuickItem* button = shell.visibleItem(QStringLiteral("attachment-send"));
            return button && button->isEnabled();
          },
          kWaitMs));
    }
    closes[i]();
    ASSERT_TRUE(run.runEnded());
    EXPECT_TRUE(processUntil([&] { return editorHasFocus(shell); }, kWaitMs)) << focusedName(shell).toStdString();
  }
  EXPECT_EQ(run.newest(), run.messages().first()->id());
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// While the preview is open its run goes stale: the dialog closes by itself and nothing is sent,
// in the run's chat or anywhere else.
TEST(ComposerAttachScreenTest, APreviewWhoseRunWentStaleClosesWithoutSending) {
  struct Case {
    const char* name;
    std::function<void(ShellHarness&)> makeStale;
  };
  const Case cases[] = {
      {"another chat opened", [](ShellHarness& shell) { shell.go(QStringLiteral("/chats/team")); }},
      {"signed out", [](ShellHarness& shell) { shell.closeSession(); }},
      {"signed in again as the same account",
       [](ShellHarness& shell) {
         shell.closeSession();
         shell.openSession();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewRun run;
    ASSERT_TRUE(run.start(QStringLiteral("Draft"), {QStringLiteral("one.png"), QStringLiteral("two.png")}));
    QQuickItem* send = run.screen.shell().visibleItem(QStringLiteral("attachment-send"));
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(processUntil([&] { return send->isEnabled(); }, kWaitMs)) << "the imports finish";
    const QString before = run.before;
    c.makeStale(run.screen.shell());
    EXPECT_TRUE(waitGone(run.screen.shell(), QStringLiteral("attachment-preview-dialog"), kWaitMs));
    run.screen.shell().settle();
    if (run.screen.shell().scope().read(sessionControllerProvider)) {  // signed in: the chat can be read
      ASSERT_TRUE(processUntil([&] { return run.screen.shell().scope().read(chats::chatTimelineProvider(run.chatId)).loaded; },
                               kWaitMs));
      EXPECT_EQ(run.newest(), before) << "nothing was sent";
    }
    EXPECT_TRUE(run.screen.shell().warnings().isEmpty()) << run.screen.shell().warnings().join('\n').toStdString();
  }
}

}  // namespace
}  // namespace velmo::test
