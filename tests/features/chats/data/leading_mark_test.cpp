// A message text may start with U+FEFF (inside code it is kept as typed, and a file pasted into a
// code block often starts with one). Its UTF-8 form is the byte-order mark EF BB BF, which a
// careless decoder drops: the text comes back shorter, its entities no longer fit, and the record
// is refused on every later start. Every record that holds texts keeps the mark.
#include "core/async/timers.h"
#include "features/chats/data/draft_store.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/stored_chat_repository.h"
#include "features/chats/data/workspace_journal.h"
#include "workspace_test_support.h"

#include <gtest/gtest.h>

namespace velmo::chats {
namespace {

using namespace workspace_test;

const QString kChat = QStringLiteral("irva");

// `marks` times U+FEFF, then code, as one code block, and a bold word on the next line: with a
// unit lost at the start, the entities move off their text or past its end.
FormattedMessageText markedText(int marks) {
  const QString code = QString(marks, QChar(0xFEFF)) + QStringLiteral("let x = 1;");
  return FormattedMessageText(code + QStringLiteral("\nbold"),
                              {TextEntity::codeBlock(0, code.size(), QStringLiteral("rust")),
                               TextEntity(TextEntityType::bold, code.size() + 1, 4)});
}

ChatMessagePtr markedMessage(int marks) {
  ChatMessage::Fields fields;
  fields.id = QStringLiteral("m") + QString::number(marks);
  fields.chatId = kChat;
  fields.createdAt = at(marks);
  fields.outgoing = true;
  fields.status = ChatMessageStatus::sent;
  const FormattedMessageText text = markedText(marks);
  fields.text = text.text();
  fields.entities = text.entities();
  fields.senderName = QString(marks, QChar(0xFEFF)) + QStringLiteral("Ana");
  fields.replyTo = MessageQuote(QStringLiteral("m0"), QString(marks, QChar(0xFEFF)) + QStringLiteral("Irva"),
                                text.text(), 0, text.text().size(), text);
  return ChatMessage::create(std::move(fields));
}

void expectMarkedMessage(const ChatMessage& message, int marks) {
  EXPECT_EQ(message.formattedText(), markedText(marks));
  EXPECT_EQ(message.senderName(), QString(marks, QChar(0xFEFF)) + QStringLiteral("Ana"));
  ASSERT_TRUE(message.replyTo());
  EXPECT_EQ(message.replyTo()->author(), QString(marks, QChar(0xFEFF)) + QStringLiteral("Irva"));
  EXPECT_EQ(message.replyTo()->formattedText(), markedText(marks));
}

TEST(LeadingMarkTest, CheckpointsAndTransactionsKeepIt) {
  for (const int marks : {1, 2}) {
    SCOPED_TRACE(marks);
    WorkspaceArchive archive;
    archive.chats = {chat(kChat)};
    archive.messages = {markedMessage(marks)};
    const WorkspaceArchive checkpoint = WorkspaceCodec::decodeArchive(WorkspaceCodec::encodeArchive(archive));
    ASSERT_EQ(checkpoint.messages.size(), 1);
    expectMarkedMessage(*checkpoint.messages.first(), marks);

    WorkspaceDelta delta;
    delta.messages.insert(messageRecordKey(kChat, markedMessage(marks)->id()), markedMessage(marks));
    const WorkspaceDelta transaction = WorkspaceCodec::decodeDelta(WorkspaceCodec::encodeDelta(delta));
    ASSERT_EQ(transaction.messages.size(), 1);
    expectMarkedMessage(*transaction.messages.entries().front().second, marks);
  }
}

TEST(LeadingMarkTest, DraftsKeepIt) {
  VaultFixture fixture;
  DraftMap drafts;
  drafts.insert(QStringLiteral("one"), markedText(1));
  drafts.insert(QStringLiteral("two"), markedText(2));
  drafts.insert(QStringLiteral("only"), FormattedMessageText(QString(2, QChar(0xFEFF))));
  {
    LocalDraftStore store(VaultFixture::pending(fixture.vault()));
    await(store.save(drafts));
  }
  LocalDraftStore reopened(VaultFixture::pending(fixture.vault()));
  EXPECT_EQ(await(reopened.load()), drafts);
}

// The user's road: a code message sent, a draft left, the application quit and started again.
TEST(LeadingMarkTest, ARestartRestoresMessagesAndDraftsThatStartWithIt) {
  VaultFixture fixture;
  FakeClock clock(DateTime::utc(2024, 5, 10, 12, 0));
  auto timers = std::make_shared<async::FakeTimers>();
  {
    WorkspaceArchive seed;
    seed.chats = {chat(kChat)};
    WorkspaceJournal journal(fixture.vault());
    await(journal.createBaseline(seed));
  }
  const auto open = [&] {
    auto engine = std::make_shared<MockChatRepository>(QStringLiteral("Ana"), false, clock);
    return std::make_unique<StoredChatRepository>(engine, VaultFixture::pending(fixture.vault()), timers, clock);
  };
  DraftMap drafts;
  drafts.insert(kChat, markedText(2));
  {
    const auto repository = open();
    for (const int marks : {1, 2}) {
      const FormattedMessageText text = markedText(marks);
      const auto sent = await(repository->sendText(kChat, QStringLiteral("local-") + QString::number(marks),
                                                   text.text(), text.entities()));
      ASSERT_EQ(sent->formattedText(), text) << "the code keeps its marks when it is sent";
    }
    await(repository->saveDrafts(drafts));
    await(repository->flush());
    repository->close();
  }

  const auto restarted = open();
  QList<FormattedMessageText> texts;
  for (const auto& message : await(restarted->loadMessages(kChat)).messages) texts.append(message->formattedText());
  EXPECT_EQ(texts, (QList<FormattedMessageText>{markedText(2), markedText(1)}));
  EXPECT_EQ(await(restarted->loadDrafts()), drafts);
  restarted->close();
}

}  // namespace
}  // namespace velmo::chats
