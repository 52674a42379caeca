// The attach road through the whole window over the application's stored workspace: two
// generated images and a PDF picked through the attach button's file dialog, sent from the real
// preview dialog with a caption typed there, and found again, with their bytes, after a restart
// (a new window and root scope over the same vault).
#include "features/chats/presentation/chats_fixture.h"

#include "core/platform/directories.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/platform_providers.h"
#include "core/platform/secret_store.h"
#include "core/storage/storage_providers.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/domain/workspace_flush_repository.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThreadPool>

#include "support/test_support.h"

namespace velmo::test {
namespace {

constexpr int kRestartWaitMs = 20000;
const QString kChat = QStringLiteral("irva");

// A file that cannot be opened gives an empty array and no error.
QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A one-page PDF drawn by Qt's own writer.
bool writePdf(const QString& path) {
  QPdfWriter writer(path);
  // Painting begins in the constructor, so an inactive painter means that the writer could not
  // start. The writer is declared first and so outlives the painter on either return.
  QPainter painter(&writer);
  if (!painter.isActive()) return false;
  painter.drawText(QRect(0, 0, 2000, 400), QStringLiteral("Itinerary"));
  return painter.end();
}

// One run of the application: the chats screen in a window over the stored repository of the
// signed-in account, its vault and attachment store under `storage`, its keys in `secrets`.
class StoredAttachWindow {
 public:
  StoredAttachWindow(const QString& storage, std::shared_ptr<platform::FakeSecretStore> secrets,
                     std::shared_ptr<platform::FakeFileDialogs> dialogs)
      : _clock(std::make_shared<FakeClock>(chatsFixtureNow())),
        _shell(std::make_unique<ShellHarness>(chatsShellOptions(options(storage, secrets, dialogs), nullptr, _clock))) {
    _shell->openSession();
  }
  // Ends the window and the scope, then lets what they started on workers finish.
  ~StoredAttachWindow() {
    // The window and scope go first, so that they start nothing new. A finished worker can post
    // events whose handling starts more work, hence several rounds of waiting and draining. The
    // next window uses the same storage and must not overlap with this one.
    _shell.reset();
    for (int round = 0; round < 3; ++round) {
      QThreadPool::globalInstance()->waitForDone();
      drainEvents(10);
    }
  }

  ShellHarness& shell() { return *_shell; }
  // Read anew on each call, so a polling condition sees the current state.
  chats::ChatTimelineState timeline() { return _shell->scope().read(chats::chatTimelineProvider(kChat)); }

  bool openChat() {
    _shell->go(QStringLiteral("/chats/") + kChat);
    QQuickItem* attach = nullptr;
    // An enabled button is not enough: the history must be loaded too, since the test reads the
    // sent messages right after the restart without polling for them. The button is looked up
    // again on each round because it may not exist yet.
    return processUntil(
        [&] {
          attach = _shell->visibleItem(QStringLiteral("message-attach"));
          return attach && attach->isEnabled() && timeline().loaded;
        },
        kRestartWaitMs);
  }
  // Presses through the accessibility action, without a pointer. True means only that the action
  // was triggered, so callers wait for its effect themselves.
  bool press(const QString& name) {
    QQuickItem* item = _shell->visibleItem(name);
    QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!accessible || !accessible->actionInterface()) return false;
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    _shell->settle();
    return true;
  }
  // The drafts and the workspace's pending writes, as the application does before it quits.
  void flush() {
    // The drafts go first, so that any writes they leave pending are covered by the repository's
    // flush below.
    await(_shell->scope().read(chats::chatCompositionProvider.controller())->flushDrafts());
    auto stored = std::dynamic_pointer_cast<chats::WorkspaceFlushRepository>(
        _shell->scope().read(chats::chatRepositoryProvider));
    // ASSERT returns from this method only, which is why it is void; the calling test goes on.
    ASSERT_NE(stored, nullptr) << "the window runs over the stored workspace";
    await(stored->flush());
  }
  QByteArray bytesOf(const chats::MessageAttachmentPtr& attachment) {
    return await(_shell->scope().read(chats::attachmentRepositoryProvider)->read(attachment));
  }

 private:
  // Static because it runs in the initialiser list, before the shell exists.
  static ShellHarness::Options options(const QString& storage, const std::shared_ptr<platform::FakeSecretStore>& secrets,
                                       const std::shared_ptr<platform::FakeFileDialogs>& dialogs) {
    ShellHarness::Options made;
    made.overrides.push_back(
        storage::secretStoreProvider.overrideWithValue(std::static_pointer_cast<platform::SecretStore>(secrets)));
    // The object is new for each window but the path is the same, which is how the second window
    // finds the files of the first.
    made.overrides.push_back(
        storage::appDirectoriesProvider.overrideWithValue(std::make_shared<const platform::FakeDirectories>(storage)));
    made.overrides.push_back(
        platform::fileDialogsProvider.overrideWithValue(std::static_pointer_cast<platform::FileDialogs>(dialogs)));
    return made;
  }

  // Declared before the shell, whose initialiser already uses it.
  std::shared_ptr<FakeClock> _clock;
  std::unique_ptr<ShellHarness> _shell;
};

// The messages of the timeline that carry one of `names`, oldest first.
QList<chats::ChatMessagePtr> sentWith(const chats::ChatTimelineState& timeline, const QStringList& names) {
  QList<chats::ChatMessagePtr> found;
  for (const chats::ChatMessagePtr& message : timeline.messages) {
    // The timeline is newest first, so prepending turns the result round. Messages without an
    // attachment, or with another name, are left out.
    if (message->attachment() && names.contains(message->attachment()->name())) found.prepend(message);
  }
  return found;
}

TEST(ComposerAttachRestartTest, PickedImagesAndAPdfAreSentAsAnAlbumAndAFileThatSurviveARestart) {
  // The folders, keys and dialogs are declared outside both windows: they carry the state over the
  // restart and outlive the second window.
  QTemporaryDir storage;
  QTemporaryDir files;
  const auto secrets = std::make_shared<platform::FakeSecretStore>();
  const auto dialogs = std::make_shared<platform::FakeFileDialogs>();
  const QStringList names{QStringLiteral("harbour.png"), QStringLiteral("lighthouse.png"), QStringLiteral("itinerary.pdf")};
  QStringList paths;
  for (int i = 0; i < 2; ++i) {
    // The first image is 96 by 64 with hue 0, the second 64 by 64 with hue 120, so their bytes
    // differ and a swap would show in the comparison at the end.
    QImage image(96 - i * 32, 64, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 120, 180, 210));
    paths << files.filePath(names[i]);
    ASSERT_TRUE(image.save(paths.back()));
  }
  paths << files.filePath(names[2]);
  ASSERT_TRUE(writePdf(paths.back()));

  {
    // Lives in a block of its own, so that its destructor has run before the second window opens
    // the same storage.
    StoredAttachWindow window(storage.path(), secrets, dialogs);
    ASSERT_TRUE(window.openChat());
    ASSERT_TRUE(window.press(QStringLiteral("message-attach")));
    ASSERT_TRUE(processUntil([&] { return dialogs->pendingOpens() == 1; }, kRestartWaitMs));
    dialogs->answerOpen(paths);
    ASSERT_TRUE(waitVisible(window.shell(), QStringLiteral("attachment-preview-dialog"), kRestartWaitMs));

    // The caption is typed into the preview's own editor.
    QQuickItem* caption = window.shell().visibleItem(QStringLiteral("attachment-caption"));
    ASSERT_NE(caption, nullptr);
    caption->forceActiveFocus();
    for (const QChar c : QStringLiteral("Our trip")) {
      // Each letter is sent with the same key code; the character that ends up in the caption
      // comes from the event's text.
      QKeyEvent down(QEvent::KeyPress, c == u' ' ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(caption, &down);
    }
    QQuickItem* send = window.shell().visibleItem(QStringLiteral("attachment-send"));
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(processUntil([&] { return send->isEnabled(); }, kRestartWaitMs)) << "the imports finish";
    ASSERT_TRUE(window.press(QStringLiteral("attachment-send")));
    ASSERT_TRUE(waitGone(window.shell(), QStringLiteral("attachment-preview-dialog"), kRestartWaitMs));
    // All three messages must be in the timeline before the flush, and the flush must come before
    // the block ends, because it needs the window's scope.
    ASSERT_TRUE(processUntil([&] { return sentWith(window.timeline(), names).size() == 3; }, kRestartWaitMs));
    window.flush();
    EXPECT_TRUE(window.shell().warnings().isEmpty()) << window.shell().warnings().join('\n').toStdString();
  }

  StoredAttachWindow restarted(storage.path(), secrets, dialogs);
  ASSERT_TRUE(restarted.openChat());
  const QList<chats::ChatMessagePtr> sent = sentWith(restarted.timeline(), names);
  ASSERT_EQ(sent.size(), 3) << "the album and the file are back";
  QStringList order;
  QStringList captions;
  for (const chats::ChatMessagePtr& message : sent) {
    order << message->attachment()->name();
    // Only texts that are not empty are gathered, so a single entry below also proves that the
    // other two messages have none.
    if (!message->text().isEmpty()) captions << message->text();
  }
  EXPECT_EQ(order, names);
  EXPECT_EQ(captions, QStringList{QStringLiteral("Our trip")}) << "one caption for the whole send";

  const chats::MessageAttachmentPtr first = sent[0]->attachment();
  const chats::MessageAttachmentPtr second = sent[1]->attachment();
  const chats::MessageAttachmentPtr pdf = sent[2]->attachment();
  EXPECT_EQ(first->kind(), chats::MessageAttachmentKind::image);
  EXPECT_EQ(second->kind(), chats::MessageAttachmentKind::image);
  // Checked first because two empty ids would also compare equal below.
  ASSERT_TRUE(first->albumId().has_value()) << "the images form one album";
  EXPECT_EQ(second->albumId(), first->albumId());
  EXPECT_EQ(first->albumIndex(), 0);
  EXPECT_EQ(second->albumIndex(), 1);
  EXPECT_EQ(pdf->kind(), chats::MessageAttachmentKind::file);
  EXPECT_FALSE(pdf->albumId().has_value()) << "the PDF is a message of its own";
  for (int i = 0; i < 3; ++i) {
    // paths, names and sent share one order, so index i means the same file in each. Equal bytes
    // also show that the images were kept as picked and not encoded again.
    EXPECT_EQ(restarted.bytesOf(sent[i]->attachment()), contentsOf(paths[i])) << names[i].toStdString();
  }
  EXPECT_TRUE(restarted.shell().warnings().isEmpty()) << restarted.shell().warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
