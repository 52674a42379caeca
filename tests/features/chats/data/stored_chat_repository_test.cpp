/*
 * Drives the stored chat repository through its public calls and checks what reaches the vault and
 * what comes back from it. The fixture first writes a seeded archive as a journal baseline, then
 * opens a repository that wraps an in-memory engine; the first load or write restores the engine
 * from that journal. Reopening swaps in a new engine and vault object over the same files, so
 * whatever a test still sees afterwards came from storage. Besides messages and chats, the tests
 * follow pending operations, drafts, asset references, closing and the loss of the key.
 */
#include "features/chats/data/stored_chat_repository.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include "core/async/timers.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/workspace_journal.h"
#include "workspace_test_support.h"

namespace velmo::chats {
namespace {

using namespace workspace_test;

// The same id names the direct chat and its contact in the seeded data.
const QString kIrvaChat = QStringLiteral("irva");
const QString kGroup = QStringLiteral("g1");

ContactProfilePtr contact(const QString& id, const QString& name) { return ContactProfile::create({id, name}); }

// What the account held before this run: a direct chat with sent, read and queued messages, a
// group chat, and four contacts (one more than a new engine starts with).
WorkspaceArchive seed() {
  // Each asset id belongs to one message, so the asset reference test can tell from an id which
  // message is still counted.
  WorkspaceArchive archive;
  ChatSummary::Fields group;
  group.id = kGroup;
  group.name = QStringLiteral("Group");
  group.kind = ChatKind::group;
  group.updatedAt = at(0);
  archive.chats = {chat(kIrvaChat), ChatSummary::create(group)};
  // The statuses matter to the tests: s1, s2 and gm are sent, so editing them leaves a pending
  // operation, while q1 is queued and can be cancelled.
  archive.messages = {
      message(kIrvaChat, QStringLiteral("s1"), at(1), ChatMessageStatus::sent, true, asset("a1", QStringLiteral("t1"))),
      message(kIrvaChat, QStringLiteral("s2"), at(2), ChatMessageStatus::sent, true, asset("a2")),
      message(kIrvaChat, QStringLiteral("r1"), at(3), ChatMessageStatus::read, false),
      message(kIrvaChat, QStringLiteral("q1"), at(4), ChatMessageStatus::queued, true, asset("a4")),
      message(kGroup, QStringLiteral("gm"), at(5), ChatMessageStatus::sent, true, asset("g1-asset")),
  };
  // A contact count of four shows that the restore has happened; the engine alone answers three.
  archive.contacts = {contact(kIrvaChat, "Irva"), contact("tarvin", "Tarvin"), contact("nelya", "Nelya"),
                      contact("zed", "Zed")};
  archive.groups = {ChatGroup::create(kGroup, QStringLiteral("Group"), QString(),
                                      {GroupMember{QStringLiteral("self"), GroupRole::owner}})};
  return archive;
}

class StoredChatRepositoryTest : public ::testing::Test {
 protected:
  // The baseline has to be on disk before open(), because the repository restores from it on first
  // use. The journal writes through a vault object of its own, which leaves the log and state of
  // _vault untouched.
  StoredChatRepositoryTest() {
    WorkspaceJournal journal(_fixture.vault());
    await(journal.createBaseline(seed()));
    open();
  }
  ~StoredChatRepositoryTest() override {
    if (_repository) _repository->close();
  }

  // A new engine and repository over a new vault object: a restart.
  void open() {
    // The old repository is closed before its replacement is built, so the two do not work on the
    // same files as open sessions.
    if (_repository) _repository->close();
    _vault = _fixture.vault();
    _repository = std::make_unique<StoredChatRepository>(
        std::make_shared<MockChatRepository>(QStringLiteral("Ana"), false, _clock), VaultFixture::pending(_vault),
        _timers, _clock);
  }
  // Gives -1 while the workspace has no journal yet, which is the case until a first call has
  // restored it. Tests that compare two values therefore make a load or a write first.
  qint64 committed() const {
    const auto journal = _repository->workspace().journal();
    return journal ? journal->latest() : -1;
  }
  // One line per operation as "kind id text", in the order the operations are kept. A delete holds
  // no text, so its line ends in a space, as in "delete s1 ".
  QStringList operationSummary() const {
    QStringList out;
    for (const auto& operation : _repository->operations().values()) {
      out.append(enumName(operation->kind()) + QLatin1Char(' ') + operation->message()->id() + QLatin1Char(' ') +
                 operation->message()->text());
    }
    return out;
  }
  // Keeps the order loadMessages gives, in which a message just sent comes first.
  QStringList messageIds(const QString& chatId) {
    QStringList out;
    for (const auto& m : await(_repository->loadMessages(chatId)).messages) out.append(m->id());
    return out;
  }

  VaultFixture _fixture;
  FakeClock _clock{DateTime::utc(2024, 5, 10, 12, 0)};
  std::shared_ptr<async::FakeTimers> _timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FaultyVault> _vault;
  std::unique_ptr<StoredChatRepository> _repository;
};

TEST_F(StoredChatRepositoryTest, EverythingSurvivesClosingAndReopening) {
  const auto sent = await(_repository->sendText(kIrvaChat, QStringLiteral("local-1"), QStringLiteral("**new**"), {}));
  EXPECT_EQ(sent->status(), ChatMessageStatus::queued);
  // s2 was already sent, so this edit leaves an operation. The new queued message, the pin and the
  // new group leave none, which is why one single line is expected after the restart.
  await(_repository->editMessage(kIrvaChat, QStringLiteral("s2"), FormattedMessageText(QStringLiteral("edited"))));
  await(_repository->setPinned(kIrvaChat, true));
  const auto group = await(_repository->createGroup(QStringLiteral("Trip"), {QStringLiteral("tarvin")}));
  DraftMap drafts;
  drafts.insert(kIrvaChat,
                FormattedMessageText(QStringLiteral("half a thought"), {TextEntity(TextEntityType::bold, 0, 4)}));
  await(_repository->saveDrafts(drafts));
  await(_repository->flush());

  // These are taken from the running repository, since open() discards its engine and everything
  // it holds in memory.
  const auto chatsBefore = await(_repository->loadChats());
  const QStringList messagesBefore = messageIds(kIrvaChat);
  const QStringList operationsBefore = operationSummary();
  open();

  const auto chatsAfter = await(_repository->loadChats());
  ASSERT_EQ(chatsAfter.size(), chatsBefore.size());
  for (qsizetype i = 0; i < chatsAfter.size(); ++i) {
    // The restored summaries are new objects, so their encoded forms are compared rather than the
    // pointers.
    EXPECT_EQ(json::encode(WorkspaceDirectoryCodec::chat(*chatsAfter[i])),
              json::encode(WorkspaceDirectoryCodec::chat(*chatsBefore[i])));
  }
  // The pin also decides the order: the pinned chat is expected at index 0.
  EXPECT_TRUE(chatsAfter[0]->pinned());
  EXPECT_EQ(messageIds(kIrvaChat), messagesBefore);
  EXPECT_EQ(messageIds(kIrvaChat).first(), QStringLiteral("local-1"));
  EXPECT_EQ(operationSummary(), operationsBefore);
  EXPECT_EQ(operationSummary(), QStringList{QStringLiteral("edit s2 edited")});
  EXPECT_TRUE(await(_repository->loadGroup(group->id())));
  EXPECT_EQ(await(_repository->loadDrafts()), drafts);
}

TEST_F(StoredChatRepositoryTest, SendsAndForwardsAreIdempotentByTheirIds) {
  const auto first = await(_repository->sendText(kIrvaChat, QStringLiteral("local-7"), QStringLiteral("hi"), {}));
  // Read after the first send, when the journal exists and already counts that commit.
  const qint64 latest = committed();
  // The text differs on purpose: the id alone decides, so the first message comes back and "other"
  // is dropped.
  const auto again = await(_repository->sendText(kIrvaChat, QStringLiteral("local-7"), QStringLiteral("other"), {}));
  EXPECT_EQ(again, first);
  EXPECT_EQ(committed(), latest) << "the repeated send commits nothing";
  EXPECT_EQ(first->status(), ChatMessageStatus::queued);

  // The target chat and new id come first, then the source message and its chat: s1 of the direct
  // chat becomes fw-1 in the group.
  const auto forwarded =
      await(_repository->forwardMessage(kGroup, QStringLiteral("fw-1"), QStringLiteral("s1"), kIrvaChat));
  EXPECT_EQ(forwarded->status(), ChatMessageStatus::queued);
  EXPECT_EQ(await(_repository->forwardMessage(kGroup, QStringLiteral("fw-1"), QStringLiteral("s1"), kIrvaChat)), forwarded);
  EXPECT_EQ(messageIds(kGroup), (QStringList{QStringLiteral("fw-1"), QStringLiteral("gm")}));
}

TEST_F(StoredChatRepositoryTest, PendingOperationsFollowEditsDeletionsAndReactions) {
  // Only queued outgoing messages can be cancelled; a cancel leaves no operation.
  await(_repository->loadChats());
  // The load above has restored the journal, so this is a real transaction number and the two
  // refused cancels can be measured against it.
  const qint64 latest = committed();
  EXPECT_FALSE(await(_repository->cancelQueuedMessage(kIrvaChat, QStringLiteral("s1"))));
  EXPECT_FALSE(await(_repository->cancelQueuedMessage(kIrvaChat, QStringLiteral("missing"))));
  EXPECT_EQ(committed(), latest);
  EXPECT_TRUE(await(_repository->cancelQueuedMessage(kIrvaChat, QStringLiteral("q1"))));
  EXPECT_FALSE(messageIds(kIrvaChat).contains(QStringLiteral("q1")));
  EXPECT_TRUE(operationSummary().isEmpty());

  // Two edits of a sent message leave the second; a deletion replaces them by its identity.
  await(_repository->editMessage(kIrvaChat, QStringLiteral("s1"), FormattedMessageText(QStringLiteral("one"))));
  await(_repository->editMessage(kIrvaChat, QStringLiteral("s1"), FormattedMessageText(QStringLiteral("two"))));
  await(_repository->toggleReaction(kIrvaChat, QStringLiteral("s2"), QStringLiteral("👍")));
  // The second edit of s1 took the place of the first, and the reaction on s2 carries that
  // message's seeded text "hello".
  EXPECT_EQ(operationSummary(), (QStringList{QStringLiteral("edit s1 two"), QStringLiteral("reactions s2 hello")}));
  await(_repository->deleteMessage(kIrvaChat, QStringLiteral("s1")));
  // The delete is a new entry, so it stands behind the older reaction instead of in the place of
  // the edit.
  EXPECT_EQ(operationSummary(), (QStringList{QStringLiteral("reactions s2 hello"), QStringLiteral("delete s1 ")}));
  await(_repository->deleteMessage(kIrvaChat, QStringLiteral("s1")));  // deleted before: no error, no change
  EXPECT_EQ(operationSummary().size(), 2);

  // Editing a queued message is refused by the engine and records nothing.
  await(_repository->sendText(kIrvaChat, QStringLiteral("local-9"), QStringLiteral("q"), {}));
  EXPECT_EQ(
      failureOf([&] { await(_repository->editMessage(kIrvaChat, QStringLiteral("local-9"), FormattedMessageText("x"))); }),
      ChatFailure::forbidden);
  EXPECT_EQ(operationSummary().size(), 2);

  // Dropping a chat drops its operations.
  await(_repository->editMessage(kGroup, QStringLiteral("gm"), FormattedMessageText(QStringLiteral("g"))));
  await(_repository->leaveGroup(kGroup));
  EXPECT_EQ(operationSummary().size(), 2);
  // Both remaining operations, the reaction on s2 and the delete of s1, belong to this chat and go
  // with it.
  await(_repository->deleteChat(kIrvaChat));
  EXPECT_TRUE(operationSummary().isEmpty());
  // The restart shows that both removals were committed and that no seeded chat returns from the
  // baseline.
  open();
  EXPECT_EQ(await(_repository->loadChats()).size(), 0);
  EXPECT_TRUE(operationSummary().isEmpty());
}

TEST_F(StoredChatRepositoryTest, AssetReferencesCoverStoredMessagesAndKeptOperationMessages) {
  QSet<QString> seen;
  int calls = 0;
  // Counts its calls as well as keeping the set, because a call with an empty set must be told
  // apart from no call.
  auto collect = [&](QSet<QString> ids) -> QCoro::Task<void> {
    ++calls;
    seen = ids;
    co_return;
  };
  // Before any restore nothing is collected: an empty set would make every asset look unused.
  await(_repository->withAssetReferences(collect));
  EXPECT_EQ(calls, 0);

  await(_repository->loadChats());
  await(_repository->editMessage(kIrvaChat, QStringLiteral("s1"), FormattedMessageText(QStringLiteral("edited"))));
  await(_repository->deleteMessage(kIrvaChat, QStringLiteral("s1")));  // its delete keeps no attachment
  await(_repository->toggleReaction(kGroup, QStringLiteral("gm"), QStringLiteral("🙂")));
  await(_repository->withAssetReferences(collect));
  EXPECT_EQ(calls, 1);
  // a1 and t1 went with the deleted s1. a2 and a4 come from s2 and q1, and g1-asset is held by
  // both gm and its reaction operation but appears once in the set.
  EXPECT_EQ(seen, (QSet<QString>{QStringLiteral("a2"), QStringLiteral("a4"), QStringLiteral("g1-asset")}));
}

// contacts() returns without awaiting anything, so it has to give an answer before the restore and
// after the close too.
TEST_F(StoredChatRepositoryTest, ContactsAnswerAtOnceFromTheEngine) {
  EXPECT_EQ(_repository->contacts().size(), 3) << "the engine's initial contacts before the first restore";
  await(_repository->loadChats());
  EXPECT_EQ(_repository->contacts().size(), 4);
  // Closing leaves the restored contacts readable from memory, while calls that need the workspace
  // fail as unavailable, reads and writes alike.
  _repository->close();
  EXPECT_EQ(_repository->contacts().size(), 4);
  EXPECT_EQ(failureOf([&] { await(_repository->loadChats()); }), ChatFailure::unavailable);
  EXPECT_EQ(failureOf([&] { await(_repository->markRead(kIrvaChat)); }), ChatFailure::unavailable);
}

TEST_F(StoredChatRepositoryTest, TheFilesAreUnreadableWithoutTheKey) {
  // The message goes through the journal and the draft through saveDrafts, so the search below
  // covers both kinds of stored text.
  await(_repository->sendText(kIrvaChat, QStringLiteral("local-1"), QStringLiteral("secret plans"), {}));
  DraftMap drafts;
  drafts.insert(kIrvaChat, FormattedMessageText(QStringLiteral("secret draft")));
  await(_repository->saveDrafts(drafts));
  await(_repository->flush());

  QDirIterator files(_fixture.root(), QDir::Files, QDirIterator::Subdirectories);
  int count = 0;
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ++count;
    // The list mixes user text, a contact name, an id and words of the storage format, so
    // structure left in the clear would be caught as well as content.
    for (const char* plain : {"secret", "Irva", "workspace", "version", "local-1"}) {
      EXPECT_FALSE(bytes.contains(plain)) << plain << " in " << file.fileName().toStdString();
    }
  }
  // Without a lower bound the loop would pass over an empty directory and prove nothing.
  EXPECT_GE(count, 4);

  // Without its key entry nothing opens, and no new key replaces it; shutdown still completes.
  await(_fixture.secretStore()->remove(_vault->keyEntryName()));
  // The reopened vault object has to find the key in the store, where its entry no longer exists.
  open();
  EXPECT_EQ(errorMessage<FormatError>([&] { await(_repository->loadChats()); }),
            QStringLiteral("Local storage key is unavailable"));
  EXPECT_EQ(errorMessage<FormatError>([&] { await(_repository->loadDrafts()); }),
            QStringLiteral("Local storage key is unavailable"));
  int calls = 0;
  // Neither call may throw when nothing could be restored, and the reference callback must not
  // run, since it would see no assets at all.
  await(_repository->flush());
  await(_repository->withAssetReferences([&calls](QSet<QString>) -> QCoro::Task<void> {
    ++calls;
    co_return;
  }));
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace velmo::chats
