/*
 * Drives the chat composition controller through replies, edits, clearing and chat deletion, and
 * checks the composition it holds afterwards. The fixture seeds alpha with five messages that
 * differ in how they may be quoted or edited, and leaves gamma without messages so that it can
 * serve as the wrong chat. Tests look a message up in the engine by id and hand it to the
 * controller, which accepts or refuses it. The scope has to be built and settled first, since the
 * seed runs while it is being built.
 */
#include "chat_state_test_support.h"

namespace velmo::chats::app_test {
namespace {


class ChatCompositionControllerTest : public ChatStateTest {
 protected:
  void SetUp() override {
    // Has to be assigned before makeScope, which builds the repository and calls the seed at that
    // point. It replaces the default seed, so the long default history is absent here.
    seed = [](MockChatRepository& engine) {
      WorkspaceArchive archive = engine.exportArchive();
      archive.chats = {chat({.id = kAlpha, .name = QStringLiteral("Alpha")}),
                       chat({.id = QStringLiteral("gamma"), .name = QStringLiteral("Gamma")})};
      // The sender name on the outgoing message differs from the signed-in profile name, so a
      // quote that copied it would fail the test.
      archive.messages = {
          message(kAlpha, QStringLiteral("in"), minutesAgo(5),
                  MessageShape{QString::fromUtf16(u"Hello \U0001F600 world"), false, ChatMessageStatus::read}),
          message(kAlpha, QStringLiteral("from-ann"), minutesAgo(4),
                  MessageShape{QStringLiteral("Ann speaks"), false, ChatMessageStatus::read, nullptr, QStringLiteral("Ann")}),
          message(kAlpha, QStringLiteral("mine"), minutesAgo(3),
                  MessageShape{QStringLiteral("My words"), true, ChatMessageStatus::sent, nullptr, QStringLiteral("Вы")}),
          message(kAlpha, QStringLiteral("photo"), minutesAgo(2),
                  MessageShape{QString(), false, ChatMessageStatus::read, fileAttachment(QStringLiteral("photo.jpg"))}),
          message(kAlpha, QStringLiteral("pending"), minutesAgo(1),
                  MessageShape{QStringLiteral("Pending"), true, ChatMessageStatus::sending}),
      };
      engine.restoreArchive(archive);
    };
  }
  ChatMessagePtr find(const QString& id) {
    // Asks the engine itself, so the lookup is neither recorded in the repository's calls nor
    // stopped by a gate or a scripted failure. The limit of 20 covers the five seeded messages in
    // one page.
    const MessagePage page = await(repository().engine().loadMessages(kAlpha, std::nullopt, 20));
    for (const ChatMessagePtr& m : page.messages) {
      if (m->id() == id) return m;
    }
    return nullptr;
  }
  ChatComposition composition(const QString& chatId = kAlpha) { return compositions()->read(chatId); }
};

TEST_F(ChatCompositionControllerTest, RepliesQuoteTheWholeMessageOrAMatchingSelection) {
  makeScope();
  signIn(QStringLiteral("Mira Sol"));
  settle();
  struct Case {
    const char* name;
    QString messageId;
    // Counted in UTF-16 units, as QString does. Without an offset the selection has to be searched
    // for in the text.
    std::optional<qsizetype> offset;
    std::optional<QString> selection;
    std::optional<QString> author;  // none: no quote
    QString text;
    std::optional<qsizetype> quoteOffset;
  };
  // In UTF-16 units "Hello " takes 0 to 5, the emoji is a surrogate pair at 6 and 7, a space is at
  // 8, and "world" starts at 9. One unit taken from 6 is therefore half of the emoji, and "world"
  // does not stand at 2.
  const QString greeting = QString::fromUtf16(u"Hello \U0001F600 world");
  const Case cases[] = {
      {"whole message, author is the chat", QStringLiteral("in"), {}, {}, QStringLiteral("Alpha"), greeting, {}},
      {"selection at its offset", QStringLiteral("in"), 9, QStringLiteral("world"), QStringLiteral("Alpha"),
       QStringLiteral("world"), 9},
      {"selection found without offset", QStringLiteral("in"), {}, QStringLiteral("Hello"), QStringLiteral("Alpha"),
       QStringLiteral("Hello"), 0},
      {"selection splitting a surrogate pair", QStringLiteral("in"), 6, greeting.mid(6, 1), {}, {}, {}},
      {"selection no longer at the offset", QStringLiteral("in"), 2, QStringLiteral("world"), {}, {}, {}},
      {"sender name", QStringLiteral("from-ann"), {}, {}, QStringLiteral("Ann"), QStringLiteral("Ann speaks"), {}},
      {"own message quotes the profile name", QStringLiteral("mine"), {}, {}, QStringLiteral("Mira Sol"),
       QStringLiteral("My words"), {}},
      {"attachment only", QStringLiteral("photo"), {}, {}, QStringLiteral("Alpha"), QStringLiteral("photo.jpg"), {}},
      {"a message being sent cannot be replied to", QStringLiteral("pending"), {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The controller keeps a reply between cases. Without this, a refused case would still see the
    // quote of the case before it and fail its check.
    compositions()->cancelContext(kAlpha);
    const bool started = compositions()->startReply(kAlpha, find(c.messageId), c.offset, c.selection);
    EXPECT_EQ(started, c.author.has_value());
    if (!c.author) {
      EXPECT_FALSE(composition().replyTo);
      continue;
    }
    ASSERT_TRUE(composition().replyTo);
    const MessageQuote quote = *composition().replyTo;  // a copy: composition() is a temporary
    EXPECT_EQ(quote.sourceMessageId(), c.messageId);
    EXPECT_EQ(quote.author(), *c.author);
    EXPECT_EQ(quote.text(), c.text);
    EXPECT_EQ(quote.offset(), c.quoteOffset);
    // A partial quote carries a range, such as 5 units from 9 for "world". A quote of the whole
    // message has neither offset nor length.
    EXPECT_EQ(quote.length(), c.quoteOffset ? std::optional<qsizetype>(c.text.size()) : std::nullopt);
  }
  EXPECT_FALSE(compositions()->startReply(QStringLiteral("gamma"), find(QStringLiteral("in"))));
}

TEST_F(ChatCompositionControllerTest, AnEditStashesTheDraftWithItsReplyAndGivesItBack) {
  makeScope();
  settle();
  compositions()->updateFormatted(kAlpha, plain(QStringLiteral("my draft")));
  ASSERT_TRUE(compositions()->startReply(kAlpha, find(QStringLiteral("in"))));
  const ChatComposition draft = composition();

  ASSERT_TRUE(compositions()->startEdit(kAlpha, find(QStringLiteral("mine"))));
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("My words"));
  EXPECT_EQ(composition().editingMessageId, QStringLiteral("mine"));
  EXPECT_FALSE(composition().replyTo);
  // While editing, the chat's draft is the edited text, the stored draft the one from before.
  EXPECT_EQ(scope->read(chatDraftsProvider).value(kAlpha)->text(), QStringLiteral("My words"));

  compositions()->cancelContext(kAlpha);
  EXPECT_EQ(composition().formatted, draft.formatted);
  EXPECT_EQ(composition().replyTo, draft.replyTo);
  // Text and reply come back, but the revision still moves on. A send that remembered the revision
  // from before the edit therefore can't match the restored draft in clearIfUnchanged.
  EXPECT_GT(composition().revision, draft.revision);

  // A reply while editing ends the edit first and goes onto the restored draft.
  ASSERT_TRUE(compositions()->startEdit(kAlpha, find(QStringLiteral("mine"))));
  ASSERT_TRUE(compositions()->startReply(kAlpha, find(QStringLiteral("from-ann"))));
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("my draft"));
  EXPECT_EQ(composition().replyTo->sourceMessageId(), QStringLiteral("from-ann"));
  EXPECT_FALSE(composition().editingMessageId);

  // Only messages of the chat that allow it.
  EXPECT_FALSE(compositions()->startEdit(kAlpha, find(QStringLiteral("in"))));
  EXPECT_FALSE(compositions()->startEdit(QStringLiteral("gamma"), find(QStringLiteral("mine"))));
}

TEST_F(ChatCompositionControllerTest, ClearingHappensOnlyForTheRevisionThatWasSent) {
  makeScope();
  settle();
  compositions()->updateFormatted(kAlpha, plain(QStringLiteral("draft")));
  // The revision a send would remember when it starts. The update after it makes the number stale,
  // so the longer text survives the first clear.
  const int sent = composition().revision;
  compositions()->updateFormatted(kAlpha, plain(QStringLiteral("draft, more")));
  compositions()->clearIfUnchanged(kAlpha, sent);
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("draft, more"));
  compositions()->clearIfUnchanged(kAlpha, composition().revision);
  EXPECT_EQ(composition().formatted.text(), QString());
  // A cleared draft leaves the map altogether instead of staying as an empty text.
  EXPECT_FALSE(scope->read(chatDraftsProvider).contains(kAlpha));

  // After an edit, clearing brings the earlier draft back.
  compositions()->updateFormatted(kAlpha, plain(QStringLiteral("before edit")));
  ASSERT_TRUE(compositions()->startEdit(kAlpha, find(QStringLiteral("mine"))));
  // The revision is read after startEdit, so it matches and the clear goes through. What it
  // removes is the edited text, not the stashed draft.
  compositions()->clearIfUnchanged(kAlpha, composition().revision);
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("before edit"));
  EXPECT_FALSE(composition().editingMessageId);
}

TEST_F(ChatCompositionControllerTest, AChatWhoseConversationStartsOverLosesItsComposition) {
  makeScope();
  settle();
  compositions()->updateFormatted(QStringLiteral("gamma"), plain(QStringLiteral("for gamma")));
  compositions()->updateFormatted(kAlpha, plain(QStringLiteral("for alpha")));
  EXPECT_TRUE(await(catalog()->deleteChat(QStringLiteral("gamma"))));
  settle();
  EXPECT_FALSE(compositions()->state().contains(QStringLiteral("gamma")));
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("for alpha"));
}

}  // namespace
}  // namespace velmo::chats::app_test
