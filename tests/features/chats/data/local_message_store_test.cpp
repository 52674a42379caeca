/*
 * Checks how a message store pages, searches, changes and rolls back chat histories, and how read
 * cursors are derived from those histories. A test seeds the store through restore, runs calls on
 * it and compares message ids, failures or recorded changes with literal expectations. A fake
 * clock supplies the time of sends and edits, so timestamps can be compared exactly. The
 * read-state tests add a map of chat summaries beside the store, and the cursor code works on that
 * map and on the store's histories together. The transaction tests hand the store a shared record,
 * write through the store and then inspect the record.
 */
#include "features/chats/data/local_message_store.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/errors/errors.h"
#include "core/text/text.h"
#include "engine_test_support.h"
#include "features/chats/data/local_chat_read_state.h"

using namespace velmo;
using namespace velmo::chats;
using namespace velmo::chats::test;

namespace {

const QString kChat = QStringLiteral("c");

// m0 (oldest) .. m<count-1> (newest), one minute apart, alternating incoming and outgoing; the
// messages named in `albums` carry an image of that album.
QList<ChatMessagePtr> numbered(int count, const QMap<int, QString>& albums = {}) {
  QList<ChatMessagePtr> messages;
  for (int i = 0; i < count; ++i) {
    // The second value marks a message as outgoing, so even numbers are incoming and m0 is too.
    MessageSpec spec{QStringLiteral("text %1").arg(i), i % 2 == 1};
    if (albums.contains(i)) {
      // An album message has an image and no caption. The loop number doubles as its index in the
      // album.
      spec.text.clear();
      spec.attachment = attachment(QStringLiteral("p%1.png").arg(i), albums.value(i), i);
    }
    messages.append(message(kChat, QStringLiteral("m%1").arg(i), minute(i), spec));
  }
  return messages;
}

// No unpaired surrogate anywhere.
bool wellFormed(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).isHighSurrogate()) {
      if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return false;
      // Step over the low half just checked. Otherwise the next round would meet it on its own and
      // report a correct pair as broken.
      ++i;
    } else if (text.at(i).isLowSurrogate()) {
      return false;
    }
  }
  return true;
}

// GoogleTest builds a new fixture object for each test, so no history, tombstone or open
// transaction carries over from one test to the next.
class StoreTest : public ::testing::Test {
 protected:
  // Declared before the store because members are built in declaration order and the store's
  // constructor takes the clock.
  FakeClock clock{DateTime::utc(2024, 5, 10, 12, 0)};
  // The name given here is what a sent message later reports as its sender.
  LocalMessageStore store{u(u"Я"), clock};

  // Wraps the text as typed, with outer blanks and marks such as ** still in it. The send and edit
  // tests rely on that to see what the stored message makes of them.
  FormattedMessageText text(const QString& value, QList<TextEntity> entities = {}) {
    return FormattedMessageText(value, std::move(entities));
  }
};

// --- Paging ---

struct PageCase {
  const char* name;
  // The page starts strictly below this message, which is not part of the result. No value means
  // starting from the newest.
  std::optional<QString> before;
  int limit;
  QStringList expected;
  // The id to pass as the next anchor, which is the oldest message of the page, or no value once
  // the page has reached the start of the history.
  std::optional<QString> next;
};

// The limit is a minimum when the page ends inside an album: the page grows until that album is
// complete. A tombstone still marks a place in time, so it can serve as an anchor although it
// never appears in a page.
TEST_F(StoreTest, PagesNewestFirstWithoutSplittingAlbums) {
  // m6 and m5 are one album; a tombstone lies between m3 and m2.
  store.restore(numbered(8, {{6, "a"}, {5, "a"}}),
                {DeletedMessage::create(QStringLiteral("gone"), kChat, minute(2).addSeconds(30))});
  // In the first case limit 2 takes m7 and m6. As m6 shares its album with m5, the page becomes
  // three messages long and the next anchor is m5, not m6. In the whole-history case limit 8 is
  // met exactly by eight messages, and still no next anchor is given.
  const PageCase cases[] = {
      {"album widens the first page", std::nullopt, 2, {"m7", "m6", "m5"}, QStringLiteral("m5")},
      {"next page starts after the album", QStringLiteral("m5"), 2, {"m4", "m3"}, QStringLiteral("m3")},
      {"whole history", std::nullopt, 8, idRange(7, 0), std::nullopt},
      {"oldest end", QStringLiteral("m2"), 5, {"m1", "m0"}, std::nullopt},
      {"past the oldest", QStringLiteral("m0"), 20, {}, std::nullopt},
      {"from a deleted message", QStringLiteral("gone"), 1, {"m2"}, QStringLiteral("m2")},
      {"page ending inside an album", QStringLiteral("m7"), 1, {"m6", "m5"}, QStringLiteral("m5")},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MessagePage page = store.page(kChat, c.before, c.limit);
    EXPECT_EQ(ids(page.messages), c.expected);
    EXPECT_EQ(page.nextBeforeId, c.next);
  }
}

TEST_F(StoreTest, PagingRefusesUnknownAnchorsAndLimitsBelowOne) {
  store.restore(numbered(3), {});
  EXPECT_EQ(syncFailureOf([&] { store.page(kChat, QStringLiteral("never"), 5); }), ChatFailure::notFound);
  // A message id of another chat is not an anchor of this one.
  store.restore(numbered(3) + QList{message("other", "x", minute(1))}, {});
  EXPECT_EQ(syncFailureOf([&] { store.page(kChat, QStringLiteral("x"), 5); }), ChatFailure::notFound);
  // A search with an unknown anchor fails as well, even though the query would match these
  // messages.
  EXPECT_EQ(syncFailureOf([&] { store.search(kChat, QStringLiteral("never"), 5, "text"); }), ChatFailure::notFound);
  for (int limit : {0, -1}) {
    // Caught by hand instead of with EXPECT_THROW, because the name of the refused argument is
    // compared too. If nothing is thrown, control reaches ADD_FAILURE.
    try {
      store.page(kChat, std::nullopt, limit);
      ADD_FAILURE() << "limit " << limit << " accepted";
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.name(), "limit");
    }
    EXPECT_THROW(store.search(kChat, std::nullopt, limit, "text"), ArgumentError);
  }
  // A chat without any history pages empty.
  EXPECT_TRUE(store.page("empty", std::nullopt, 5).messages.isEmpty());
}

// Shared by the around and after tests. Pages run from newest to oldest in both, so a continuation
// towards older messages starts at the last id and one towards newer messages at the first.
struct WindowCase {
  const char* name;
  QString id;
  QStringList expected;
  // No value when the page holds the oldest message, and also when the page is empty.
  std::optional<QString> nextBefore;
  // No value when nothing newer than the page is left.
  std::optional<QString> nextAfter;
};

// The limits count the messages on either side of the one asked for, so a window without albums or
// history ends holds 20 + 1 + 20 messages. A side that runs short is not made up for on the other.
TEST_F(StoreTest, AroundKeepsTwentyOnEachSideAndWholeAlbums) {
  // Albums x (m46..m44) and y (m5, m4) straddle the edges of the window around m25.
  store.restore(numbered(50, {{46, "x"}, {45, "x"}, {44, "x"}, {5, "y"}, {4, "y"}}), {});
  // Around m25 the plain window is m45 to m5. m45 pulls in m46 from album x and m5 pulls in m4
  // from album y, giving m46 to m4. Around m40 there are just nine newer messages, yet the older
  // side still stops after 20, at m20.
  const WindowCase cases[] = {
      {"newest", "m49", idRange(49, 29), QStringLiteral("m29"), std::nullopt},
      {"oldest", "m0", idRange(20, 0), std::nullopt, QStringLiteral("m20")},
      {"middle with albums at both edges", "m25", idRange(46, 4), QStringLiteral("m4"), QStringLiteral("m46")},
      {"near the newest end", "m40", idRange(49, 20), QStringLiteral("m20"), std::nullopt},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<MessageContextPage> page = store.around(kChat, c.id, 20, 20);
    // The lines below dereference the optional, so a missing page has to end the test here.
    ASSERT_TRUE(page);
    EXPECT_EQ(ids(page->messages), c.expected);
    EXPECT_EQ(page->nextBeforeId, c.nextBefore);
    EXPECT_EQ(page->nextAfterId, c.nextAfter);
  }
  // An unknown id gives an empty result here, whereas page and after raise notFound for it.
  EXPECT_FALSE(store.around(kChat, "never", 20, 20));
  // m25 exists, but in a different chat, so the lookup has to take the chat into account.
  EXPECT_FALSE(store.around("other", "m25", 20, 20));
}

TEST_F(StoreTest, AfterPagesNewerMessagesFromAMessageOrWhereADeletedOneWas) {
  store.restore(numbered(50, {{46, "x"}, {45, "x"}, {44, "x"}}),
                {DeletedMessage::create(QStringLiteral("gone"), kChat, minute(9).addSeconds(30))});
  // After m25 the 20 next messages are m26 to m45, and album x stretches that to m46. The
  // tombstone lies half a minute after m9, so its page begins at m10 and ends at m29. After m49
  // the page is empty and both continuations are missing, although older messages exist.
  const WindowCase cases[] = {
      {"widened to the whole album", "m25", idRange(46, 26), QStringLiteral("m26"), QStringLiteral("m46")},
      {"newest has nothing after it", "m49", {}, std::nullopt, std::nullopt},
      {"just below the newest", "m47", {"m49", "m48"}, QStringLiteral("m48"), std::nullopt},
      {"from a deleted message", "gone", idRange(29, 10), QStringLiteral("m10"), QStringLiteral("m29")},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MessageContextPage page = store.after(kChat, c.id, 20);
    EXPECT_EQ(ids(page.messages), c.expected);
    EXPECT_EQ(page.nextBeforeId, c.nextBefore);
    EXPECT_EQ(page.nextAfterId, c.nextAfter);
  }
  EXPECT_EQ(syncFailureOf([&] { store.after(kChat, "never", 20); }), ChatFailure::notFound);
}

// --- Search ---

TEST_F(StoreTest, SearchCountsEveryMatchAndPagesTheResults) {
  // m0, m3, m6 and m9 contain the greeting. Together with the attachment added below, that makes
  // the five matches the cases count.
  QList<ChatMessagePtr> messages;
  for (int i = 0; i < 10; ++i) {
    messages.append(message(kChat, QStringLiteral("m%1").arg(i), minute(i),
                            {i % 3 == 0 ? QStringLiteral("Привет, мир %1").arg(i) : QStringLiteral("пока %1").arg(i)}));
  }
  // This message has no text, so it can be found by its attachment name alone. Minute 20 makes it
  // the newest match.
  messages.append(message(kChat, "file", minute(20), {QString(), true, attachment("ПРИВЕТ-report.pdf")}));
  store.restore(messages, {});

  struct Case {
    const char* name;
    QString query;
    std::optional<QString> before;
    int limit;
    QStringList expected;
    // Counts the matches in the whole chat, whatever the anchor and limit. With m9 as anchor the
    // page holds m6 and m3, while the total stays 5.
    int total;
    // Missing when no older match is left, even if the page is full: below m9 there are three
    // matches, and limit 3 takes them all without offering another page.
    std::optional<QString> next;
  } const cases[] = {
      {"case-insensitive, text and attachment names",
       "  привет ",
       std::nullopt,
       2,
       {"file", "m9"},
       5,
       QStringLiteral("m9")},
      {"next page still counts the newer matches",
       "ПРИВЕТ",
       QStringLiteral("m9"),
       2,
       {"m6", "m3"},
       5,
       QStringLiteral("m3")},
      {"last page", "привет", QStringLiteral("m3"), 2, {"m0"}, 5, std::nullopt},
      {"exactly the limit left", "привет", QStringLiteral("m9"), 3, {"m6", "m3", "m0"}, 5, std::nullopt},
      {"blank query", " \u3000 ", std::nullopt, 5, {}, 0, std::nullopt},
      {"no match", "nothing", std::nullopt, 5, {}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MessageSearchPage page = store.search(kChat, c.before, c.limit, c.query);
    QStringList found;
    for (const MessageSearchResult& r : page.results) found.append(r.message->id());
    EXPECT_EQ(found, c.expected);
    EXPECT_EQ(page.totalMatches, c.total);
    EXPECT_EQ(page.nextBeforeId, c.next);
  }
}

// Search compares with a lower-cased form made when a message is stored: it must follow every
// change of the text, and a change of anything else must keep the message findable.
TEST_F(StoreTest, SearchFollowsEditsReactionsAndStatusChanges) {
  store.restore({message(kChat, "mine", minute(1), {"Old Lighthouse", true}),
                 message(kChat, "theirs", minute(2), {"Маяк у Моря"})},
                {});
  // Joins id and snippet, so a case checks both that the message is found and which text is shown.
  // The snippet keeps the capitals of the stored text whatever the case of the query.
  const auto found = [&](const QString& query) {
    QStringList ids;
    for (const MessageSearchResult& r : store.search(kChat, std::nullopt, 10, query).results) {
      ids.append(r.message->id() + ": " + r.snippet);
    }
    return ids;
  };
  // The edit comes before the status change on the same message, so the later write has to carry
  // the new text's search form along. The reaction goes to the other message, whose text stays as
  // restored.
  store.edit(kChat, "mine", text("New HARBOUR"));
  store.toggleReaction(kChat, "theirs", u(u"👍"));
  store.setStatus(kChat, "mine");
  struct Case {
    QString query;
    QStringList expected;
  } const cases[] = {
      {"lighthouse", {}},
      {"harbour", {"mine: New HARBOUR"}},
      {"МОРЯ", {"theirs: Маяк у Моря"}},
      {"new harbour", {"mine: New HARBOUR"}},
  };
  // The first case proves that the old wording of the edited message is gone, the others that the
  // current wording is found.
  for (const Case& c : cases) EXPECT_EQ(found(c.query), c.expected) << c.query.toStdString();
}

// A long text is shown from 45 UTF-16 units before the hit to 65 units after it, with an ellipsis
// at an end that was cut. A cut that would fall inside a surrogate pair moves outwards by one
// unit.
TEST_F(StoreTest, SearchSnippetsCutAroundTheHitAtCodePointBoundaries) {
  const QString emoji = u(u"😀");
  const QString sixty = QString(60, QLatin1Char('a'));
  // In the second case the hit starts at 60 and ends at 66 in a text of 146 units. The snippet
  // therefore runs from 15 to 131, which leaves 45 letters before the hit and 65 after it. The
  // spoiler case matches the hidden digits but shows a bullet for each of the four.
  struct Case {
    const char* name;
    QString text;
    QList<TextEntity> entities;
    QString query;
    QString expected;
  } const cases[] = {
      {"short text shown whole", "Meet at the Lighthouse", {}, "lighthouse", "Meet at the Lighthouse"},
      {"cut on both sides",
       sixty + "needle" + QString(80, 'a'),
       {},
       "needle",
       u(u"…") + QString(45, 'a') + "needle" + QString(65, 'a') + u(u"…")},
      // 60 units of emoji before the hit: the cut at 15 would split a pair, so it starts at 14;
      // after it the cut at 128 would too, so it ends at 129.
      {"surrogate pairs at both cuts",
       emoji.repeated(30) + "pin" + emoji.repeated(40),
       {},
       "pin",
       u(u"…") + emoji.repeated(23) + "pin" + emoji.repeated(33) + u(u"…")},
      {"hit inside a spoiler shows bullets",
       "the code is 4711 ok",
       {TextEntity(TextEntityType::spoiler, 12, 4)},
       "4711",
       u(u"the code is •••• ok")},
  };
  // All texts go into one chat, so a query also has to pass over the texts of the other cases.
  QList<ChatMessagePtr> messages;
  for (int i = 0; i < 4; ++i) {
    messages.append(message(kChat, QStringLiteral("m%1").arg(i), minute(i),
                            {cases[i].text, false, nullptr, ChatMessageStatus::local, cases[i].entities}));
  }
  // The hit in this name starts at 50, so the cut falls at 5 and 45 letters remain in front. The
  // name ends well within 65 units after the hit, so no ellipsis follows it.
  messages.append(
      message(kChat, "att", minute(9), {QString(), false, attachment(QString(50, 'b') + "Report-2024.pdf")}));
  store.restore(messages, {});
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].name);
    const MessageSearchPage page = store.search(kChat, std::nullopt, 10, cases[i].query);
    // Guards the access to the first result below and shows that the query hit a single message.
    ASSERT_EQ(page.results.size(), 1);
    EXPECT_EQ(page.results[0].snippet, cases[i].expected);
    EXPECT_TRUE(wellFormed(page.results[0].snippet));
  }
  const MessageSearchPage byName = store.search(kChat, std::nullopt, 10, "report");
  ASSERT_EQ(byName.results.size(), 1);
  EXPECT_EQ(byName.results[0].snippet, u(u"…") + QString(45, 'b') + "Report-2024.pdf");
}

// --- Message operations ---

TEST_F(StoreTest, SendStoresAnOutgoingLocalMessageAndIsIdempotentById) {
  // Differs from the fixture's start time, so the creation time checked below must have been read
  // when the message was sent.
  clock.set(minute(30));
  const auto sent = store.send(kChat, "s1", text("  **hi** there "), nullptr, "Chat", std::nullopt);
  ASSERT_TRUE(sent.inserted);
  const ChatMessage& m = *sent.message;
  EXPECT_EQ(m.text(), "hi there");
  // The offsets refer to the cleaned text: with the leading blanks and the ** marks gone, the bold
  // word starts at 0 and is two units long.
  EXPECT_EQ(m.formattedText().entities(), QList{TextEntity(TextEntityType::bold, 0, 2)});
  EXPECT_TRUE(m.outgoing());
  EXPECT_EQ(m.senderName(), u(u"Я"));
  EXPECT_EQ(m.status(), ChatMessageStatus::local);
  EXPECT_EQ(m.createdAt(), minute(30));
  EXPECT_EQ(store.find(kChat, "s1"), sent.message);

  // A repeated id gives back the message already stored. The new text is dropped rather than
  // applied, so a send can be repeated without making a second message.
  const auto again = store.send(kChat, "s1", text("other"), nullptr, "Chat", std::nullopt);
  EXPECT_FALSE(again.inserted);
  EXPECT_EQ(again.message, sent.message);
  EXPECT_EQ(store.histories().find(kChat)->size(), 1);
}

// Where one input breaks several rules, the failure reported depends on the order of the checks. A
// deleted id with a blank text gives notFound, so the id comes before the text. An empty text with
// a missing quote gives invalidMessage, so the text comes before the quote.
TEST_F(StoreTest, SendChecksIdTextAndQuoteInOrder) {
  // The quote of the second message repeats its text exactly, so its refusal comes from the
  // sending status and not from a mismatch.
  store.restore({message(kChat, "src", minute(1), {"Hello world"}),
                 message(kChat, "busy", minute(2), {"Sending", true, nullptr, ChatMessageStatus::sending})},
                {DeletedMessage::create("gone", kChat, minute(0))});
  // This is 8000 UTF-16 units but 4000 code points. It must be accepted, which shows that the
  // limit is counted in code points.
  const QString maxText = u(u"😀").repeated(4000);
  struct Case {
    const char* name;
    QString id;
    QString text;
    MessageAttachmentPtr attachment;
    std::optional<MessageQuote> quote;
    // No value means that the send must succeed.
    std::optional<ChatFailure> expected;
  } const cases[] = {
      {"empty id before a blank text", "", " ", nullptr, std::nullopt, ChatFailure::invalidMessage},
      {"deleted id before a blank text", "gone", " ", nullptr, std::nullopt, ChatFailure::notFound},
      {"blank without attachment", "n1", " \t\uFEFF", nullptr, std::nullopt, ChatFailure::invalidMessage},
      {"blank with attachment", "n2", " ", attachment("a.png"), std::nullopt, std::nullopt},
      {"4000 code points", "n3", maxText, nullptr, std::nullopt, std::nullopt},
      {"4001 code points", "n4", maxText + "x", nullptr, std::nullopt, ChatFailure::invalidMessage},
      {"text checked before the quote", "n5", "", nullptr, MessageQuote("missing", "", "x"),
       ChatFailure::invalidMessage},
      {"quoted message missing", "n6", "re", nullptr, MessageQuote("missing", "", "x"), ChatFailure::notFound},
      {"quote of a message being sent", "n7", "re", nullptr, MessageQuote("busy", "", "Sending"),
       ChatFailure::forbidden},
      {"quote text differs", "n8", "re", nullptr, MessageQuote("src", "", "Hello"), ChatFailure::invalidQuote},
      {"quote of a part", "n9", "re", nullptr, MessageQuote("src", "", "world", 6, 5), std::nullopt},
  };
  // A quote without a position has to match the whole source text, so "Hello" is refused for
  // "Hello world". With offset 6 and length 5 the part "world" is accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(syncFailureOf([&] { store.send(kChat, c.id, text(c.text), c.attachment, "Chat", c.quote); }), c.expected);
    if (c.expected) {
      EXPECT_FALSE(store.find(kChat, c.id)) << "a refused send stored a message";
    }
  }
  // Stored by the last case of the loop above.
  const ChatMessagePtr quoted = store.find(kChat, "n9");
  ASSERT_TRUE(quoted && quoted->replyTo());
  EXPECT_EQ(quoted->replyTo()->author(), "Chat");  // incoming source without sender: the chat's name
  EXPECT_EQ(quoted->replyTo()->offset(), 6);
}

// The forward takes over text and attachment, but gets its own id, chat, creation time and
// direction. The place in an album is left behind, since the other images of that album do not
// come along.
TEST_F(StoreTest, ForwardCopiesTheSourceAsANewStandaloneMessage) {
  const ChatMessagePtr album =
      message("src", "a1", minute(1), {"caption **raw**", false, attachment("p.png", "alb", 2)});
  store.restore({album, message("src", "busy", minute(2), {"x", true, nullptr, ChatMessageStatus::sending})}, {});
  clock.set(minute(10));
  const auto forwarded = store.forward(kChat, "f1", "a1", "src", "Source chat");
  ASSERT_TRUE(forwarded.inserted);
  const ChatMessage& f = *forwarded.message;
  EXPECT_EQ(f.chatId(), kChat);
  // A send would have turned the marks into a bold entity. Here they belong to text that is
  // already stored and must stay as they are.
  EXPECT_EQ(f.text(), "caption **raw**") << "forwarded text is not normalised again";
  EXPECT_TRUE(f.outgoing());
  EXPECT_EQ(f.createdAt(), minute(10));
  ASSERT_TRUE(f.forwardedFrom());
  EXPECT_EQ(*f.forwardedFrom(), (MessageOrigin{"src", "a1", "Source chat"}));
  ASSERT_TRUE(f.attachment());
  EXPECT_EQ(f.attachment()->name(), "p.png");
  EXPECT_FALSE(f.attachment()->albumId());
  EXPECT_FALSE(f.attachment()->albumIndex());

  // A forward of the forward keeps the first origin.
  const auto second = store.forward("third", "f2", "f1", kChat, "Mine");
  EXPECT_EQ(*second.message->forwardedFrom(), (MessageOrigin{"src", "a1", "Source chat"}));

  // The refused forwards name an id that has not been used, so the check for an existing id cannot
  // answer first.
  EXPECT_EQ(syncFailureOf([&] { store.forward(kChat, "f3", "missing", "src", "S"); }), ChatFailure::notFound);
  EXPECT_EQ(syncFailureOf([&] { store.forward(kChat, "f3", "busy", "src", "S"); }), ChatFailure::forbidden);
  EXPECT_EQ(syncFailureOf([&] { store.forward(kChat, "", "a1", "src", "S"); }), ChatFailure::invalidMessage);
  EXPECT_FALSE(store.forward(kChat, "f1", "busy", "src", "S").inserted) << "existing id wins over the source check";
}

TEST_F(StoreTest, EditDeleteAndStatusFollowTheCapabilities) {
  // One message for each situation: own, incoming, still being sent, and own with an attachment.
  store.restore({message(kChat, "mine", minute(1), {"old", true}), message(kChat, "theirs", minute(2), {"hey"}),
                 message(kChat, "busy", minute(3), {"x", true, nullptr, ChatMessageStatus::sending}),
                 message(kChat, "pic", minute(4), {"caption", true, attachment("p.png")})},
                {});
  // Set apart from the creation times, so that the edit time and the untouched creation time can
  // be told apart.
  clock.set(minute(20));
  const ChatMessagePtr edited = store.edit(kChat, "mine", text(" new **text** "));
  EXPECT_EQ(edited->text(), "new text");
  EXPECT_EQ(edited->editedAt(), minute(20));
  EXPECT_EQ(edited->createdAt(), minute(1));
  // An edit puts a new message in place of the stored one, and a lookup must return that new one.
  EXPECT_EQ(store.find(kChat, "mine"), edited);
  // An attachment makes an empty caption acceptable.
  EXPECT_EQ(store.edit(kChat, "pic", text(" "))->text(), "");

  EXPECT_EQ(syncFailureOf([&] { store.edit(kChat, "missing", text("x")); }), ChatFailure::notFound);
  // An incoming message cannot be edited, although it can be deleted further down.
  EXPECT_EQ(syncFailureOf([&] { store.edit(kChat, "theirs", text("x")); }), ChatFailure::forbidden);
  EXPECT_EQ(syncFailureOf([&] { store.edit(kChat, "mine", text("  ")); }), ChatFailure::invalidMessage);

  // Existing is not enough for a delete: a message that is still being sent is refused.
  EXPECT_EQ(syncFailureOf([&] { store.deleteMessage(kChat, "busy"); }), ChatFailure::forbidden);
  EXPECT_EQ(syncFailureOf([&] { store.deleteMessage(kChat, "missing"); }), ChatFailure::notFound);
  EXPECT_TRUE(store.deleteMessage(kChat, "theirs"));
  // The tombstone left by the first delete is what separates this from the unknown id above, which
  // raises notFound.
  EXPECT_FALSE(store.deleteMessage(kChat, "theirs")) << "deleting twice succeeds and does nothing";
  EXPECT_FALSE(store.find(kChat, "theirs"));
  const DeletedMessagePtr tombstone = store.tombstone(kChat, "theirs");
  ASSERT_TRUE(tombstone);
  // The tombstone keeps the time of the message, not of the deletion. That keeps its place in the
  // history, so paging from it below continues with the message from minute 1.
  EXPECT_EQ(tombstone->createdAt(), minute(2));
  // An id with a tombstone cannot be used again, so a late send does not bring a deleted message
  // back.
  EXPECT_EQ(syncFailureOf([&] { store.send(kChat, "theirs", text("again"), nullptr, "C", std::nullopt); }),
            ChatFailure::notFound);
  EXPECT_EQ(ids(store.page(kChat, QStringLiteral("theirs"), 5).messages), QStringList{"mine"});

  // Called without a status, setStatus puts the message into the queued state.
  const ChatMessagePtr queued = store.setStatus(kChat, "mine");
  EXPECT_EQ(queued->status(), ChatMessageStatus::queued);
  EXPECT_EQ(queued->text(), "new text");
  EXPECT_EQ(syncFailureOf([&] { store.setStatus(kChat, "theirs"); }), ChatFailure::notFound);
}

// The total includes the user's own reaction. Toggling adds one and sets the mark, or takes one
// away and clears it, and an entry whose count reaches zero is removed.
TEST_F(StoreTest, ToggleReactionCountsTheUsersOwnReaction) {
  ChatMessage::Fields fields;
  fields.id = "r";
  fields.chatId = kChat;
  fields.text = "nice";
  fields.createdAt = minute(1);
  // Each entry holds the emoji, whether the user is among those who reacted, and the total count.
  fields.reactions = {{u(u"👍"), false, 2}, {u(u"❤️"), true, 1}};
  store.restore(
      {ChatMessage::create(fields), message(kChat, "busy", minute(2), {"x", true, nullptr, ChatMessageStatus::failed})},
      {});
  // Writes an entry as emoji and count, with a star if the user's own reaction is in it.
  const auto reactions = [&] {
    QStringList out;
    for (const MessageReaction& r : store.find(kChat, "r")->reactions()) {
      out.append(r.emoji + QString::number(r.count) + (r.mine ? "*" : ""));
    }
    return out;
  };
  struct Case {
    QString emoji;
    QStringList expected;
  } const steps[] = {
      {u(u"👍"), {u(u"👍3*"), u(u"❤️1*")}},
      {u(u"❤️"), {u(u"👍3*")}},        // a reaction the user added alone disappears
      {u(u"🔥"), {u(u"👍3*"), u(u"🔥1*")}},  // a new one is appended
      {u(u"👍"), {u(u"👍2"), u(u"🔥1*")}},
      {u(u"🔥"), {u(u"👍2")}},
  };
  // The steps build on one another and must run in this order. The thumb goes from 2 to 3 with the
  // user's reaction and later back to 2, where the other two people's reactions keep it alive.
  for (const Case& step : steps) {
    store.toggleReaction(kChat, "r", step.emoji);
    EXPECT_EQ(reactions(), step.expected) << step.emoji.toStdString();
  }
  // 16 emoji take 32 UTF-16 units and are accepted, so this limit too counts code points.
  const QString sixteen = u(u"😀").repeated(16);
  EXPECT_NO_THROW(store.toggleReaction(kChat, "r", sixteen));
  struct Failure {
    const char* name;
    QString id;
    QString emoji;
    ChatFailure expected;
  } const failures[] = {
      {"blank emoji before a missing message", "missing", " ", ChatFailure::invalidMessage},
      {"17 code points", "r", sixteen + "x", ChatFailure::invalidMessage},
      {"missing message", "missing", u(u"👍"), ChatFailure::notFound},
      {"failed message takes no reactions", "busy", u(u"👍"), ChatFailure::forbidden},
  };
  // A blank emoji for a missing message reports the emoji, which shows that it is checked before
  // the message is looked up.
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(syncFailureOf([&] { store.toggleReaction(kChat, f.id, f.emoji); }), f.expected);
  }
}

// --- Read state ---

class ReadStateTest : public StoreTest {
 protected:
  // Declared before the reader below, which is built from it. The tests look into this map to see
  // the unread counts and marks the reader writes.
  OrderedMap<QString, ChatSummaryPtr> chats;
  LocalChatReadState reads{chats, store.histories()};

  // Tests call this again with an id already in use to put that chat's summary into another state,
  // for example marked as unread.
  void addChat(const QString& id, int unread, bool markedUnread = false) {
    ChatSummary::Fields fields;
    fields.id = id;
    fields.name = id;
    fields.unread = unread;
    fields.markedUnread = markedUnread;
    chats.insert(id, ChatSummary::create(fields));
  }
};

// A saved unread count is turned into a cursor by walking back over the incoming messages and
// stopping just before the oldest unread one. For a count of 3 these are i5, i3 and i1, so the
// cursor lands on i0. For 1 it lands on o4, since an outgoing message can hold the cursor but is
// not counted.
TEST_F(ReadStateTest, SeededCursorsLeaveExactlyTheStoredUnreadCount) {
  // Newest first: in5, out4, in3, out2, in1, in0 (each chat gets the same history).
  struct Case {
    const char* name;
    int unread;
    // The history holds four incoming messages, so a saved count of 9 comes down to 4.
    int expectedUnread;
    // Empty when all incoming messages are unread, because no message is left for the cursor to
    // rest on.
    QString cursor;
    std::optional<QString> firstUnread;
  } const cases[] = {
      {"three of four incoming", 3, 3, "i0", QStringLiteral("i1")},
      {"more than the incoming messages", 9, 4, "", QStringLiteral("i0")},
      {"nothing unread", 0, 0, "i5", std::nullopt},
      {"only the newest", 1, 1, "o4", QStringLiteral("i5")},
  };
  QList<ChatMessagePtr> messages;
  for (int c = 0; c < 4; ++c) {
    const QString chatId = QString::number(c);
    addChat(chatId, cases[c].unread);
    for (int i = 0; i < 6; ++i) {
      const bool outgoing = i == 2 || i == 4;
      messages.append(message(chatId, (outgoing ? "o" : "i") + QString::number(i), minute(i), {"x", outgoing}));
    }
  }
  // With no message to place a cursor at, this chat gets none, and its saved count of 5 drops to
  // 0.
  addChat("no-messages", 5);
  store.restore(messages, {});
  // Has to follow restore and addChat, since the cursors are worked out from the histories and the
  // saved counts.
  reads.restoreMissingCursors();
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(cases[c].name);
    const QString chatId = QString::number(c);
    EXPECT_EQ((*chats.find(chatId))->unread(), cases[c].expectedUnread);
    const ChatReadPosition position = reads.position(chatId);
    EXPECT_EQ(position.unreadCount, cases[c].expectedUnread);
    EXPECT_EQ(position.firstUnreadMessageId, cases[c].firstUnread);
    ASSERT_TRUE(reads.cursors().contains(chatId));
    EXPECT_EQ((*reads.cursors().find(chatId))->messageId(), cases[c].cursor);
  }
  // The cursor before the oldest message sits one microsecond before it.
  EXPECT_EQ((*reads.cursors().find("1"))->createdAt(), minute(0).addMicroseconds(-1));
  // That cursor names no message, so the position reports none as read.
  EXPECT_FALSE(reads.position("1").readMessageId);
  EXPECT_FALSE(reads.cursors().contains("no-messages"));
  EXPECT_EQ((*chats.find("no-messages"))->unread(), 0);
}

// Marking through a message older than the cursor is ignored. Marking through the cursor's own
// message leaves the count alone but still clears the user's unread mark.
TEST_F(ReadStateTest, CursorOnlyMovesForwardAndReadingItsMessageClearsTheMark) {
  addChat(kChat, 0);
  QList<ChatMessagePtr> messages;
  for (int i = 0; i < 5; ++i) messages.append(message(kChat, QStringLiteral("m%1").arg(i), minute(i), {"x"}));
  store.restore(messages, {});
  const auto at = [&](int i) { return store.find(kChat, QStringLiteral("m%1").arg(i)); };

  EXPECT_EQ(reads.position(kChat).unreadCount, 5) << "without a cursor every incoming message is unread";
  // Messages up to and including m2 become read, which leaves m3 and m4.
  reads.markThrough(kChat, *at(2));
  EXPECT_EQ(reads.position(kChat).unreadCount, 2);
  EXPECT_EQ(reads.position(kChat).firstUnreadMessageId, "m3");
  EXPECT_EQ((*chats.find(kChat))->unread(), 2);

  addChat(kChat, 2, true);  // the user marked the chat unread
  // Kept to compare the summary object itself afterwards: an ignored call must not even replace it
  // with an equal one.
  const ChatSummaryPtr marked = *chats.find(kChat);
  reads.markThrough(kChat, *at(1));
  EXPECT_EQ(*chats.find(kChat), marked) << "an older message changes nothing";
  EXPECT_EQ(reads.position(kChat).readMessageId, "m2");
  reads.markThrough(kChat, *at(2));
  EXPECT_FALSE((*chats.find(kChat))->markedUnread()) << "reading through the cursor's own message clears the mark";
  EXPECT_EQ((*chats.find(kChat))->unread(), 2);

  // The mark is set once more, to see that moving the cursor forward clears it as well.
  addChat(kChat, 2, true);
  reads.markThrough(kChat, *at(4));
  EXPECT_FALSE((*chats.find(kChat))->markedUnread());
  EXPECT_EQ((*chats.find(kChat))->unread(), 0);
  EXPECT_EQ(reads.position(kChat).readMessageId, "m4");
  EXPECT_FALSE(reads.position(kChat).firstUnreadMessageId);

  EXPECT_EQ(syncFailureOf([&] { reads.markThrough("nowhere", *at(4)); }), ChatFailure::notFound);
}

// --- Transactions ---

TEST_F(StoreTest, TransactionRemembersBeforeImagesAndRollsBackEverything) {
  // Chat b is dropped later and lies between a and z, so a history put back at the end of the list
  // instead of in its old place would be noticed.
  store.restore({message("a", "a1", minute(1), {"a1", true}), message("a", "a2", minute(2), {"a2"}),
                 message("b", "b1", minute(3), {"b1"}), message("z", "z1", minute(4), {"z1"})},
                {DeletedMessage::create("old", "b", minute(0)), DeletedMessage::create("zz", "z", minute(0))});
  // A copy taken before the writes, used both to check the kept old message and to compare the
  // history after the rollback.
  const MessageHistory aBefore = *store.histories().find("a");
  const QStringList orderBefore = store.histories().chatIds();

  // The four maps stay empty because this test changes messages and histories only.
  auto transaction = std::make_shared<LocalWorkspaceTransaction>(
      OrderedMap<QString, ChatSummaryPtr>{}, OrderedMap<QString, ContactProfilePtr>{},
      OrderedMap<QString, ChatGroupPtr>{}, OrderedMap<QString, ChatReadCursorPtr>{});
  store.beginTransaction(transaction);
  try {
    // The refused attempt must leave the first transaction in force, since the writes below are
    // expected in its record.
    store.beginTransaction(std::make_shared<LocalWorkspaceTransaction>(*transaction));
    ADD_FAILURE() << "a second transaction began";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "A local workspace transaction is already active");
  }
  // Each of the six writes from here on leaves one undo entry. Their order is part of the
  // expectation, because the last send goes to a chat that was dropped two calls earlier.
  const auto sent = store.send("a", "a3", text("new"), nullptr, "A", std::nullopt);
  store.toggleReaction("a", "a2", u(u"👍"));
  store.deleteMessage("a", "a1");
  store.deleteChat("b");
  store.createHistory("fresh");
  store.send("b", "b9", text("after the drop"), nullptr, "B", std::nullopt);

  // The undo log holds each change of a history in order; only histories that were replaced or
  // dropped as a whole are kept, as they were.
  using Kind = HistoryUndo::Kind;
  const QList<HistoryUndo>& undo = transaction->historyUndo;
  ASSERT_EQ(undo.size(), 6);
  // The fields are the kind of change, the chat, the id of the message concerned and whether the
  // write had to create the history. The last is true for b9 alone, because b no longer had a
  // history at that point.
  const std::vector<std::tuple<Kind, QString, QString, bool>> expected = {
      {Kind::inserted, "a", "a3", false}, {Kind::replaced, "a", "a2", false}, {Kind::removed, "a", "a1", false},
      {Kind::history, "b", "", false},    {Kind::history, "fresh", "", false}, {Kind::inserted, "b", "b9", true},
  };
  for (qsizetype i = 0; i < undo.size(); ++i) {
    const auto& [kind, chatId, messageId, created] = expected.at(size_t(i));
    EXPECT_EQ(undo[i].kind, kind) << i;
    EXPECT_EQ(undo[i].chatId, chatId) << i;
    // An entry for a whole history carries no message and is compared as an empty id.
    EXPECT_EQ(undo[i].message ? undo[i].message->id() : QString(), messageId) << i;
    EXPECT_EQ(undo[i].createdHistory, created) << i;
  }
  // Histories are listed newest first, so index 0 is a2, here without the reaction added in the
  // transaction.
  EXPECT_EQ(undo[1].message, aBefore.at(0)) << "a replaced message is kept as it was";
  EXPECT_EQ(ids(undo[3].history.value()), QStringList{"b1"});
  // The chat had no history before createHistory, so there is nothing to keep and undoing means
  // removing it.
  EXPECT_FALSE(undo[4].history.has_value());
  EXPECT_EQ(ids(aBefore), (QStringList{"a2", "a1"}));
  // Holds the latest state by chat and message. b1 is not listed, because the dropped chat is
  // recorded as a whole in removedHistories.
  EXPECT_EQ(transaction->changedMessages.keys(),
            (std::vector<QString>{key("a", "a3"), key("a", "a2"), key("a", "a1"), key("b", "b9")}));
  EXPECT_EQ(transaction->changedMessages.value(key("a", "a3")).value(), sent.message);
  // A null message stands for a deletion, in contrast to a key that is not there at all.
  EXPECT_EQ(transaction->changedMessages.value(key("a", "a1")).value(), nullptr);
  // Deleting a1 added a tombstone, while dropping chat b took away the one it had. The second is
  // recorded as null.
  EXPECT_EQ(transaction->changedTombstones.keys(), (std::vector<QString>{key("a", "a1"), key("b", "old")}));
  EXPECT_EQ(transaction->changedTombstones.value(key("b", "old")).value(), nullptr);
  // Chat b stays listed although b9 has given it a new history, so the record shows both the drop
  // and the message that came after it.
  EXPECT_EQ(transaction->removedHistories, QStringList{"b"});

  const QList<DeletedMessagePtr> tombstonesBefore = {store.tombstone("b", "old"), store.tombstone("z", "zz")};
  store.rollbackTransaction(*transaction);
  EXPECT_FALSE(store.hasActiveTransaction());
  EXPECT_EQ(*store.histories().find("a"), aBefore);
  EXPECT_EQ(ids(*store.histories().find("b")), QStringList{"b1"});
  EXPECT_FALSE(store.histories().contains("fresh"));
  EXPECT_EQ(store.histories().chatIds(), orderBefore) << "a dropped history returns to its place";
  EXPECT_FALSE(store.tombstone("a", "a1"));
  // The tombstone of a1 is gone and the one of chat b is back, again ahead of the one of chat z.
  EXPECT_EQ(store.deletedMessages().size(), 2);
  EXPECT_EQ(store.deletedMessages()[0]->id(), "old");
  EXPECT_EQ(store.deletedMessages()[1]->id(), "zz");
  // The index follows the restored lists: lookups and anchors work again.
  EXPECT_TRUE(store.find("a", "a1"));
  EXPECT_FALSE(store.find("a", "a3"));
  EXPECT_EQ(ids(store.page("a", QStringLiteral("a2"), 5).messages), QStringList{"a1"});

  // Changes outside a transaction are not recorded anywhere.
  store.send("a", "a4", text("later"), nullptr, "A", std::nullopt);
  EXPECT_FALSE(transaction->changedMessages.contains(key("a", "a4")));
}

// A drop clears the changes recorded so far for that chat, but not those of other chats and not
// those made afterwards. So a2 disappears from the record, while k1 and a3 remain.
TEST_F(StoreTest, DroppingAChatInsideAWriteForgetsItsEarlierMessageChanges) {
  store.restore({message("a", "a1", minute(1), {"a1"})}, {});
  auto transaction = std::make_shared<LocalWorkspaceTransaction>(
      OrderedMap<QString, ChatSummaryPtr>{}, OrderedMap<QString, ContactProfilePtr>{},
      OrderedMap<QString, ChatGroupPtr>{}, OrderedMap<QString, ChatReadCursorPtr>{});
  store.beginTransaction(transaction);
  store.send("a", "a2", text("doomed"), nullptr, "A", std::nullopt);
  store.send("keep", "k1", text("kept"), nullptr, "K", std::nullopt);
  store.deleteChat("a");
  store.send("a", "a3", text("after the drop"), nullptr, "A", std::nullopt);
  // Ends the transaction without undoing anything. The record can still be read because the test
  // holds its own shared pointer to it.
  store.finishTransaction();
  EXPECT_EQ(transaction->changedMessages.keys(), (std::vector<QString>{key("keep", "k1"), key("a", "a3")}));
  EXPECT_EQ(transaction->removedHistories, QStringList{"a"});
}

}  // namespace
