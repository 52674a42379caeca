// The whole road of attachments over the real stored repository on a vault in a temporary
// directory: picked files are imported, stored as assets, staged, reordered and sent through the
// chat timeline, and come back after a restart.
#include "core/platform/clipboard.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/platform_providers.h"
#include "features/chats/application/media/staging/attachment_staging_providers.h"
#include "features/chats/application/stored_chat_state_support.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "staging_test_support.h"

#include <QFile>
#include <QImage>

namespace velmo::chats {
namespace {

using app_test::await;
using app_test::processUntil;
using staging_test::awaitFuture;

const QString kChat = QStringLiteral("irva");  // a demonstration chat
const QString kAccount = QStringLiteral("road@example.org");

QString writeImage(const QString& path, QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image.save(path, "PNG") ? path : QString();
}

QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AttachmentSendRoadTest : public app_test::StoredChatStateFixture {
 protected:
  QTemporaryDir files;
  std::shared_ptr<platform::FakeFileDialogs> dialogs = std::make_shared<platform::FakeFileDialogs>();

  // The platform's side of picking: the open dialog, the clipboard and the importer's timers.
  std::vector<state::Override> extraOverrides() override {
    return {platform::fileDialogsProvider.overrideWithValue(std::static_pointer_cast<platform::FileDialogs>(dialogs)),
            platform::clipboardProvider.overrideWithValue(
                std::static_pointer_cast<platform::Clipboard>(std::make_shared<platform::FakeClipboard>())),
            platform::timerServiceProvider.overrideWithValue(std::static_pointer_cast<async::TimerService>(timers))};
  }

  std::shared_ptr<AttachmentRepository> attachments() { return scope->read(attachmentRepositoryProvider); }
  std::shared_ptr<AttachmentPreparationSession> newSession() {
    return scope->read(attachmentImportControllerProvider)->createSession(attachments());
  }

  // Picks the files in the open dialog of the session and waits until they are staged.
  void pick(AttachmentPreparationSession& session, const QStringList& paths) {
    QCoro::Task<bool> picking = session.chooseFiles();
    ASSERT_EQ(dialogs->pendingOpens(), 1);
    dialogs->answerOpen(paths);
    ASSERT_TRUE(await(std::move(picking)));
  }

  // The send the preview dialog runs: the plan through the controller while the session is open.
  QCoro::Task<void> send(const std::shared_ptr<AttachmentPreparationSession>& session,
                         const AttachmentSendPlan& plan) {
    const std::shared_ptr<AttachmentController> controller = scope->read(attachmentControllerProvider);
    const std::weak_ptr<AttachmentPreparationSession> weak = session;
    return session->runSend([controller, plan, weak] {
      return controller->sendPrepared(kChat, plan, [weak] {
        const auto live = weak.lock();
        return live && !live->isCancelled();
      });
    });
  }

  bool readable(const MessageAttachmentPtr& attachment) {
    try {
      return !await(attachments()->read(attachment)).isEmpty();
    } catch (const FileSystemError&) {
      return false;
    }
  }
};

TEST_F(AttachmentSendRoadTest, StagedFilesAreSentAsAnAlbumAndAFileAndComeBackAfterARestart) {
  signIn(kAccount);
  openChat();
  const QString notes = media_test::writeFile(files.filePath(QStringLiteral("notes.txt")), QByteArray("Packing list\n"));
  const QString first = writeImage(files.filePath(QStringLiteral("beach.png")), {64, 48}, Qt::blue);
  const QString second = writeImage(files.filePath(QStringLiteral("dunes.png")), {40, 30}, Qt::yellow);

  // Picked in one dialog, then the file moved behind the photos.
  const std::shared_ptr<AttachmentPreparationSession> session = newSession();
  pick(*session, {notes, first, second});
  session->move(0, 2);
  const QList<StagedAttachment> items = session->items();
  ASSERT_EQ(staging_test::namesOf(items),
            (QStringList{QStringLiteral("beach.png"), QStringLiteral("dunes.png"), QStringLiteral("notes.txt")}));
  EXPECT_EQ(items[0].attachment->kind(), MessageAttachmentKind::image);
  EXPECT_EQ(items[0].attachment->width(), 64);
  EXPECT_EQ(items[2].attachment->kind(), MessageAttachmentKind::file);

  const ChatMessagePtr quoted = timeline().messages.first();
  const MessageQuote reply(quoted->id(), QStringLiteral("Irva"), quoted->text());
  const AttachmentSendPlan plan = AttachmentSendPlan::create(FormattedMessageText(QStringLiteral("Our trip")), true,
                                                             items, reply, *clock);
  ASSERT_EQ(plan.groups().size(), 2);

  // The album's second photo fails to be stored: the first stays committed.
  state::Subscription<ChatTimelineState> failAfterFirst =
      scope->subscribe(chatTimelineProvider(kChat), [&](const ChatTimelineState& state) {
        const ChatMessagePtr sent = state.find(items[0].id);
        if (sent && sent->status() == ChatMessageStatus::queued) *failWorkspaceWrites = true;
      });
  QCoro::Task<void> failing = send(session, plan);
  ASSERT_TRUE(timeline().find(items[0].id)) << "shown at once";
  EXPECT_EQ(timeline().find(items[0].id)->status(), ChatMessageStatus::sending);
  EXPECT_TRUE(test::failsWith<ChatFailureError>(std::move(failing)));
  failAfterFirst.reset();
  *failWorkspaceWrites = false;
  EXPECT_EQ(timeline().find(items[0].id)->status(), ChatMessageStatus::queued);
  EXPECT_EQ(timeline().find(items[1].id)->status(), ChatMessageStatus::failed);
  EXPECT_FALSE(timeline().find(items[2].id)) << "the loop ended at the failure";
  EXPECT_FALSE(session->isSending());
  EXPECT_EQ(session->items().size(), 3) << "the preview keeps its items";

  // Sent again: the committed photo is skipped, the rest follow under their staged ids.
  const DateTime firstSentAt = timeline().find(items[0].id)->createdAt();
  clock->advanceMilliseconds(5000);
  await(send(session, plan));
  for (const StagedAttachment& item : items) {
    const ChatMessagePtr message = timeline().find(item.id);
    ASSERT_TRUE(message) << item.id.toStdString();
    EXPECT_EQ(message->status(), ChatMessageStatus::queued);
  }
  EXPECT_EQ(timeline().find(items[0].id)->createdAt(), firstSentAt);
  const QStringList sentIds = staging_test::idsOf(items);
  EXPECT_TRUE(processUntil([&] {
    const QStringList shared = app_test::ids(media().items);
    return std::all_of(sentIds.begin(), sentIds.end(), [&](const QString& id) { return shared.contains(id); });
  })) << "the shared media follows";
  EXPECT_TRUE(sentIds.contains(scope->read(chatCatalogProvider).find(kChat)->latestMessageId().value_or(QString())))
      << "so does the chat list";
  EXPECT_EQ(timeline().find(items[2].id)->replyTo()->sourceMessageId(), quoted->id());

  // Closing the preview releases only what was not sent: everything was, and stays.
  await(awaitFuture(session->close()));
  for (const StagedAttachment& item : items) EXPECT_TRUE(readable(item.attachment)) << item.id.toStdString();

  // Another run closed without sending gives its assets back.
  const std::shared_ptr<AttachmentPreparationSession> abandoned = newSession();
  pick(*abandoned, {notes});
  const MessageAttachmentPtr unsent = abandoned->items().first().attachment;
  ASSERT_TRUE(readable(unsent));
  abandoned->dispose();
  ASSERT_TRUE(processUntil([&] { return scope->read(attachmentImportControllerProvider)->openSessionCount() == 0; }));
  EXPECT_FALSE(readable(unsent));

  // After a restart the album and the file are back, with their bytes.
  await(scope->read(chatCompositionProvider.controller())->flushDrafts());
  await(stored()->flush());
  stop();
  start();
  signIn(kAccount);
  openChat();
  const ChatMessagePtr beach = timeline().find(items[0].id);
  const ChatMessagePtr dunes = timeline().find(items[1].id);
  const ChatMessagePtr list = timeline().find(items[2].id);
  ASSERT_TRUE(beach && dunes && list);
  const std::optional<QString> album = beach->attachment()->albumId();
  ASSERT_TRUE(album);
  EXPECT_EQ(dunes->attachment()->albumId(), album);
  EXPECT_EQ(beach->attachment()->albumIndex(), 0);
  EXPECT_EQ(dunes->attachment()->albumIndex(), 1);
  EXPECT_FALSE(list->attachment()->albumId());
  ASSERT_TRUE(beach->replyTo() && list->replyTo());
  EXPECT_EQ(beach->replyTo()->sourceMessageId(), quoted->id());
  EXPECT_FALSE(dunes->replyTo());
  EXPECT_EQ(list->replyTo()->sourceMessageId(), quoted->id());
  EXPECT_EQ(list->text(), QStringLiteral("Our trip")) << "the caption goes on the file";
  EXPECT_EQ(beach->text(), QString());
  EXPECT_EQ(await(attachments()->read(beach->attachment())), contentsOf(first));
  EXPECT_EQ(await(attachments()->read(list->attachment())), contentsOf(notes));
}

}  // namespace
}  // namespace velmo::chats
