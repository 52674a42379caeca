// Message search, its snippet, the search results' highlight and the in-chat highlight compare
// text the same way: what search finds, the snippet shows and both highlights mark.

#include "core/time/date_time.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/conversation/conversation_layout.h"
#include "features/chats/presentation/message_text/message_search_highlight.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmo::chats {
namespace {

using namespace Qt::StringLiterals;

const QString kChat = u"c"_s;
const QString kOpen = u"<b><font color=\"#f00\">"_s;
const QString kClose = u"</font></b>"_s;

// The one message of a fresh chat, found by `query`: its snippet.
std::optional<MessageSearchResult> searchOne(const QString& text, const QString& query) {
  FakeClock clock(DateTime::utc(2030, 1, 1));
  MockChatRepository engine(u"Я"_s, false, clock);
  WorkspaceArchive archive;
  ChatSummary::Fields chat;
  chat.id = kChat;
  chat.name = u"Chat"_s;
  chat.updatedAt = clock.now();
  archive.chats.append(ChatSummary::create(chat));
  ChatMessage::Fields message;
  message.id = u"m"_s;
  message.chatId = kChat;
  message.text = text;
  message.createdAt = clock.now();
  archive.messages.append(ChatMessage::create(std::move(message)));
  engine.restoreArchive(archive);
  const MessageSearchPage page = test::await(engine.searchMessages(kChat, query));
  if (page.results.isEmpty()) return std::nullopt;
  EXPECT_EQ(page.totalMatches, 1);
  return page.results.front();
}

TEST(SearchAgreement, SearchSnippetAndBothHighlightsAgree) {
  const QString sixtyDotted(60, QChar(0x130));
  const QString sixtySharp(60, QChar(0xDF));
  struct Case {
    QString text;
    QString query;
    QString marked;  // the part of the text that is the first match
  };
  for (const Case& c : {
           Case{u"Встреча в İstanbul завтра"_s, u"istanbul"_s, u"İstanbul"_s},
           Case{u"Kahve İSTANBUL'da"_s, u"İstanbul"_s, u"İSTANBUL"_s},
           Case{u"Η ΟΔΟΣ ΑΘΗΝΑΣ"_s, u"οδος"_s, u"ΟΔΟΣ"_s},
           Case{u"μια οδος εδώ"_s, u" ΟΔΟΣ "_s, u"οδος"_s},
           Case{u"Ёлка в холле"_s, u"ёлка"_s, u"Ёлка"_s},
           Case{u"ещё ёлка"_s, u"ЁЛКА"_s, u"ёлка"_s},
           Case{u"Deseret \U00010400\U00010401 letters"_s, u"\U00010428\U00010429"_s, u"\U00010400\U00010401"_s},
           Case{u"Deseret \U00010428\U00010429 letters"_s, u"\U00010400\U00010401"_s, u"\U00010428\U00010429"_s},
           Case{sixtyDotted + u" the match is here"_s, u"MATCH"_s, u"match"_s},
           Case{sixtySharp + u" the match is here"_s, u"MATCH"_s, u"match"_s},
           Case{u"Grüße aus der Straße"_s, u"STRASSE"_s, u"Straße"_s},
       }) {
    SCOPED_TRACE(c.text.toStdString() + " / " + c.query.toStdString());
    const std::optional<MessageSearchResult> found = searchOne(c.text, c.query);
    if (!found) {
      ADD_FAILURE() << "search did not find it";
      continue;
    }

    // The snippet shows the match, and the results' highlight marks it.
    EXPECT_TRUE(found->snippet.contains(c.marked)) << found->snippet.toStdString();
    const QString html = ConversationRules().highlightSnippet(found->snippet, c.query, u"#f00"_s);
    EXPECT_TRUE(html.contains(kOpen + c.marked + kClose)) << html.toStdString();

    // The in-chat highlight marks the same characters in the message text.
    const QList<TextRange> inChat = messageSearchMatches(c.text, c.query);
    if (inChat.isEmpty()) {
      ADD_FAILURE() << "the in-chat highlight marks nothing";
      continue;
    }
    EXPECT_EQ(c.text.mid(inChat.front().start, inChat.front().end - inChat.front().start), c.marked);
  }
}

// A text that does not hold the query: search passes it by and neither highlight marks anything.
TEST(SearchAgreement, WhatSearchPassesByNoHighlightMarks) {
  for (const auto& [text, query] : {std::pair{u"Straße"_s, u"strase"_s}, std::pair{u"Ёлка"_s, u"елка"_s},
                                    std::pair{u"ΟΔΟΣ"_s, u"οδοι"_s}}) {
    SCOPED_TRACE(text.toStdString() + " / " + query.toStdString());
    EXPECT_FALSE(searchOne(text, query).has_value());
    EXPECT_TRUE(messageSearchMatches(text, query).isEmpty());
    EXPECT_FALSE(ConversationRules().highlightSnippet(text, query, u"#f00"_s).contains(kOpen));
  }
}

}  // namespace
}  // namespace velmo::chats
