/*
 * Checks the value types of the chat domain: messages, quotes, attachments, voice waveforms, chat
 * summaries, directory records and failures. Small builders make objects around one fixed instant,
 * and the tests then copy, compare, quote or project them and look at the result. Objects are not
 * edited in place: a changed message or summary comes from copyWith, and a summary is refreshed
 * from a message history by projectChatSummary. Rules with many cases are written as tables of
 * inputs and expected values, walked in a loop with a trace naming the row. The tests share
 * constants and builders but no mutable state, so they can run in any order.
 */
#include "features/chats/domain/chat_failure.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/domain/directory_records.h"
#include "features/chats/domain/message_context_factory.h"

#include "core/errors/errors.h"
#include "core/text/case_fold.h"
#include "domain_test_support.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace velmo::chats {
namespace {

using namespace velmo::chats::test;
using S = ChatMessageStatus;

// Times in these tests are offsets from this fixed UTC instant, so ordering does not depend on the
// clock. Passing it through toLocal() gives the same instant in local form, which is how the
// conversion to UTC is tested.
const DateTime kBase = DateTime::utc(2024, 5, 1, 12);

// Builds a message whose chat id is fixed to "chat"; the forwarding tests rely on that value in
// their expected origins. A test that needs another chat, a sender name or an edit time calls
// ChatMessage::create itself.
ChatMessagePtr message(QString id, S status = S::local, bool outgoing = true, QString text = QStringLiteral("hi"),
                       qint64 secondsAfterBase = 0, MessageAttachmentPtr attachment = nullptr,
                       QList<TextEntity> entities = {}) {
  // Designated initializers must follow the declaration order of the fields, and fields left out
  // keep their defaults. Reordering the struct therefore breaks these calls at compile time
  // instead of silently swapping values.
  return ChatMessage::create({.id = std::move(id),
                              .chatId = QStringLiteral("chat"),
                              .text = std::move(text),
                              .createdAt = kBase.addSeconds(secondsAfterBase),
                              .outgoing = outgoing,
                              .status = status,
                              .entities = std::move(entities),
                              .attachment = std::move(attachment)});
}

// Pictures made here share the local id "asset-1", so they differ only in name and album
// placement. Each call makes a separate object, so tests that expect the same attachment back keep
// the pointer.
MessageAttachmentPtr picture(QString name, std::optional<QString> albumId = std::nullopt,
                             std::optional<int> albumIndex = std::nullopt) {
  return MessageAttachment::create({.kind = MessageAttachmentKind::image,
                                    .name = std::move(name),
                                    .localId = QStringLiteral("asset-1"),
                                    .albumId = std::move(albumId),
                                    .albumIndex = albumIndex});
}

TEST(ChatMessage, ValidatesEntitiesAndStoresTimesInUtc) {
  // The range starts at unit 1 and runs for 5 units, to 6, while "ab" has only 2, so creation must
  // throw.
  EXPECT_THROW(message("m", S::local, true, "ab", 0, nullptr, {bold(1, 5)}), ArgumentError);

  // Both times are given in local form and the two bold ranges touch: units 0 to 2 and 2 to 5. The
  // status is left out to check its default.
  const ChatMessagePtr m = ChatMessage::create({.id = "m",
                                                .chatId = "c",
                                                .text = "hello",
                                                .createdAt = kBase.toLocal(),
                                                .entities = {bold(0, 2), bold(2, 3)},
                                                .editedAt = kBase.addSeconds(5).toLocal()});
  EXPECT_TRUE(m->createdAt().isUtc());
  EXPECT_TRUE(m->editedAt()->isUtc());
  EXPECT_EQ(m->createdAt(), kBase);
  // Touching ranges of the same style are joined, so (0, 2) and (2, 3) come back as the single
  // range (0, 5). Two messages with the same visible formatting thus compare equal however their
  // ranges were cut.
  EXPECT_EQ(m->formattedText(), FormattedMessageText("hello", {bold(0, 5)}));
  EXPECT_EQ(m->status(), S::local);

  // The copy replaces text and entities together through the formatted text, so ranges made for
  // "hello" cannot stay behind on "bye".
  const ChatMessagePtr edited =
      m->copyWith({.formattedText = FormattedMessageText("bye"), .status = S::sent});
  EXPECT_NE(edited, m);
  EXPECT_EQ(edited->text(), "bye");
  EXPECT_EQ(edited->status(), S::sent);
  EXPECT_EQ(edited->editedAt(), m->editedAt());  // not given, so kept
  EXPECT_EQ(edited->id(), "m");
  // copyWith must convert times too; a conversion done only in create would let a local edit time
  // in through a copy.
  EXPECT_TRUE(m->copyWith({.editedAt = kBase.addSeconds(9).toLocal()})->editedAt()->isUtc());
}

// Search compares case-folded texts; a message keeps a folded copy only when it needs one.
// Whatever it keeps, the answers are those of folding the whole text.
TEST(ChatMessage, FoldedTextAnswersAsTheFoldedText) {
  // The mix covers lower-case ASCII, ASCII with capitals, other scripts with and without capitals,
  // and no text at all. U+212A is the Kelvin sign, which folds to a plain "k", so a text outside
  // ASCII can still match an ASCII search.
  const QList<QString> texts = {
      QStringLiteral("plain lower text"),
      QStringLiteral("Message number 12 with Words"),
      QString::fromUtf16(u"Встречаемся у Маяка"),
      QString::fromUtf16(u"встречаемся у маяка"),
      QString::fromUtf16(u"Best wishes, Kelvin \u212A and \u0130stanbul"),
      QString::fromUtf16(u"Grüße aus Köln, ΟΔΟΣ"),
      QString(),
  };
  // Some needles are themselves outside ASCII but fold into it, so the needle has to be folded
  // before it is compared, even against a plain text.
  const QList<QString> needles = {QStringLiteral("words"), QStringLiteral("message"), QStringLiteral("s"),
                                  QString::fromUtf16(u"маяка"), QString::fromUtf16(u"\u017F") /* long s: folds to "s" */,
                                  QStringLiteral("k"), QStringLiteral("istanbul"), QString::fromUtf16(u"grüsse"),
                                  QString::fromUtf16(u"οδος"), QStringLiteral("xyz")};
  for (const QString& text : texts) {
    const ChatMessagePtr m = message(QStringLiteral("m"), S::local, true, text);
    const QString folded = velmo::text::foldCase(text);
    // The expected value is computed with foldCase instead of being written out, so the test holds
    // a message to the shared folding rules without repeating them.
    EXPECT_EQ(m->foldedText(), folded) << text.toStdString();
    for (const QString& needle : needles) {
      const QString foldedNeedle = velmo::text::foldCase(needle);
      // foldedTextContains gets a needle that is already folded. A caller passing raw input such
      // as "Words" would be searching for a capital that folded text does not contain.
      EXPECT_EQ(m->foldedTextContains(foldedNeedle), folded.contains(foldedNeedle))
          << text.toStdString() << " / " << needle.toStdString();
    }
    // An edit folds the new text.
    const ChatMessagePtr edited = m->copyWith({.formattedText = FormattedMessageText(QStringLiteral("NEW Words"))});
    // A folded copy carried over from the source message would still answer for the old text, and
    // this search would then fail for the texts that lack "words".
    EXPECT_TRUE(edited->foldedTextContains(QStringLiteral("words")));
    EXPECT_EQ(edited->foldedText(), QStringLiteral("new words"));
  }
}

// Rare fields live out of line; copies keep the ones they do not change, and equal chat ids are
// one kept string.
TEST(ChatMessage, CopiesKeepTheirRareFieldsAndShareChatIds) {
  const ChatMessagePtr plain = message(QStringLiteral("a"));
  // A message without rare fields must still answer for them, with empty values.
  EXPECT_FALSE(plain->senderName());
  EXPECT_FALSE(plain->editedAt());
  EXPECT_TRUE(plain->reactions().isEmpty());
  EXPECT_EQ(plain->attachment(), nullptr);
  EXPECT_FALSE(plain->replyTo());

  const MessageAttachmentPtr file = picture(QStringLiteral("sea.png"));
  const ChatMessagePtr full = ChatMessage::create({.id = QStringLiteral("b"),
                                                   .chatId = QString(QStringLiteral("chat")),
                                                   .text = QStringLiteral("look"),
                                                   .createdAt = kBase,
                                                   .senderName = QStringLiteral("Ana"),
                                                   .replyTo = MessageQuote(QStringLiteral("a"), QStringLiteral("Ana"),
                                                                           QStringLiteral("hi")),
                                                   .reactions = {MessageReaction{QStringLiteral("👍"), true, 2}},
                                                   .attachment = file});
  // This compares addresses, not contents: the two messages were built separately, yet both return
  // a reference to the same stored string. Returning the chat id by value would break the check.
  EXPECT_EQ(&full->chatId(), &plain->chatId());
  EXPECT_EQ(full->chatId(), QStringLiteral("chat"));
  // The sender name is a separately built string equal to the one in the message before, so
  // sharing has to come from the value and not from a common source object.
  const ChatMessagePtr second = ChatMessage::create({.id = QStringLiteral("c"),
                                                     .chatId = QStringLiteral("other"),
                                                     .senderName = QString(QStringLiteral("Ana")),
                                                     .attachment = file});
  EXPECT_EQ(second->chatId(), QStringLiteral("other"));
  EXPECT_EQ(second->senderName(), QStringLiteral("Ana"));
  // Again an address comparison: equal sender names are kept once, even across different chats.
  EXPECT_EQ(&second->senderName(), &full->senderName());

  const DateTime edit = kBase.addSeconds(60);
  // An empty list that is given clears the reactions, whereas a field left out keeps its old
  // value. The type is spelled out so that the argument counts as given.
  const ChatMessagePtr reacted =
      full->copyWith({.status = S::read, .editedAt = edit, .reactions = QList<MessageReaction>{}});
  EXPECT_EQ(reacted->status(), S::read);
  EXPECT_EQ(reacted->editedAt(), edit);
  EXPECT_TRUE(reacted->reactions().isEmpty());
  EXPECT_EQ(reacted->senderName(), QStringLiteral("Ana"));
  EXPECT_EQ(reacted->attachment(), file);
  ASSERT_TRUE(reacted->replyTo());
  EXPECT_EQ(reacted->replyTo()->text(), QStringLiteral("hi"));
  // The original is untouched.
  EXPECT_EQ(full->reactions().size(), 1);
  EXPECT_FALSE(full->editedAt());
}

TEST(MessageCapabilities, FollowStatusDirectionAndText) {
  struct Case {
    S status;
    bool outgoing;
    const char* text;
    MessageCapabilities expected;
  };
  using C = MessageCapabilities;
  // Flags not named in a row are false. The two rows without names depend on the declaration order
  // of the eight flags, so a flag inserted in the middle shifts their meaning. Those two differ
  // only in the first flag, which is true for "hi" and false for the empty text.
  const Case cases[] = {
      {S::sending, true, "hi", C{.copy = true}},
      {S::sending, true, "", C{}},
      {S::queued, true, "hi", C{.copy = true, .delete_ = true, .cancel = true}},
      {S::queued, false, "hi", C{.copy = true, .delete_ = true}},
      {S::local, true, "hi", C{true, true, true, true, true, false, true, false}},
      {S::sent, true, "", C{false, true, true, true, true, false, true, false}},
      {S::read, false, "hi", C{.copy = true, .reply = true, .forward = true, .react = true, .delete_ = true}},
      {S::failed, true, "hi", C{.copy = true, .retry = true, .delete_ = true}},
      {S::failed, false, "hi", C{.copy = true, .delete_ = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(enumName(c.status).toStdString() + (c.outgoing ? " outgoing " : " incoming ") + c.text);
    EXPECT_EQ(MessageCapabilities::of(*message("m", c.status, c.outgoing, c.text)), c.expected);
  }
}

TEST(MessageOrder, NewestFirstThenLargerIdByCodeUnits) {
  struct Case {
    qint64 secondsA;
    QString idA;
    qint64 secondsB;
    QString idB;
    int expected;
  };
  // A negative result puts the first message ahead. In the first row second 10 beats second 5
  // although "a" is the smaller id, so ids count only at equal times, where "b" comes before "a".
  const Case cases[] = {
      {10, "a", 5, "z", -1},
      {5, "z", 10, "a", 1},
      {7, "b", 7, "a", -1},
      {7, "a", 7, "b", 1},
      {7, "same", 7, "same", 0},
      // U+FFFF is one unit above the high surrogate of U+1F600, though a smaller code point.
      {7, u(u"\uFFFF"), 7, u(u"\U0001F600"), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.idA.toStdString() + " vs " + c.idB.toStdString());
    const int result = compareMessageOrder(kBase.addSeconds(c.secondsA), c.idA, kBase.addSeconds(c.secondsB), c.idB);
    // Only the sign of the comparison is promised, so the result is reduced to -1, 0 or 1 before
    // it is compared.
    EXPECT_EQ((result > 0) - (result < 0), c.expected);
  }
  // Microseconds count.
  EXPECT_LT(compareMessageOrder(kBase.addMicroseconds(1), "a", kBase, "b"), 0);
}

TEST(MessageOrder, AggregateStatusOfAGroup) {
  struct Case {
    QList<S> statuses;
    S expected;
  };
  // The status needing the most attention wins, whatever its position: sending over queued, queued
  // over local, and local or sent over read. One failed item marks a group of otherwise read ones
  // as failed, and a group is read only when all its items are. An empty group counts as local.
  const Case cases[] = {
      {{}, S::local},
      {{S::read, S::sent}, S::sent},
      {{S::read, S::failed, S::read}, S::failed},
      {{S::read, S::read}, S::read},
      {{S::sent, S::queued, S::sending}, S::sending},
      {{S::sent, S::local, S::queued}, S::queued},
      {{S::read, S::local}, S::local},
  };
  for (const auto& c : cases) {
    QList<ChatMessagePtr> group;
    // The growing size gives the items the ids "0", "1", "2" and so on, so they stay distinct
    // within a group.
    for (S status : c.statuses) group.append(message(QString::number(group.size()), status));
    EXPECT_EQ(aggregateMessageStatus(group), c.expected) << "expected " << enumName(c.expected).toStdString();
  }
}

TEST(MessageContextFactory, BuildsReplyQuotesThatMatchTheirSource) {
  // "Me" is the name used as author when the quoted or forwarded message is outgoing.
  const MessageContextFactory factory("Me");
  // "Hello 😀 world": "world" starts at unit 9; the emoji covers units 6 and 7.
  const ChatMessagePtr source =
      message("src", S::sent, false, u(u"Hello \U0001F600 world"), 0, nullptr, {bold(9, 5), spoiler(0, 5)});
  // The text is 14 UTF-16 units long: 6 before the emoji, 2 for the emoji and 6 after it. Offsets
  // and lengths below count these units, not characters.
  const QString whole = source->text();

  struct Good {
    const char* name;
    MessageQuote requested;
    MessageQuote expected;
  };
  // The id and author in a request are ignored; the source and the given chat name supply them.
  // Entities are cut to the quoted part and shifted to its start: bold (9, 5) becomes (0, 5) for
  // "world", and for "lo" at 3 the spoiler over units 0 to 5 leaves (0, 2). Offset and length come
  // back as requested, so an omitted length stays omitted.
  const Good good[] = {
      {"the whole message without a range",
       MessageQuote("ignored", "ignored", whole),
       MessageQuote("src", "Chat", whole, std::nullopt, std::nullopt, source->formattedText())},
      {"a part with its offset", MessageQuote("x", "y", "world", 9),
       MessageQuote("src", "Chat", "world", 9, std::nullopt, FormattedMessageText("world", {bold(0, 5)}))},
      {"a part with offset and length", MessageQuote("x", "y", "lo", 3, 2),
       MessageQuote("src", "Chat", "lo", 3, 2, FormattedMessageText("lo", {spoiler(0, 2)}))},
      {"the emoji whole", MessageQuote("x", "y", u(u"\U0001F600"), 6, 2),
       MessageQuote("src", "Chat", u(u"\U0001F600"), 6, 2, FormattedMessageText(u(u"\U0001F600")))},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.name);
    const MessageQuote quote = factory.replyQuote(*source, c.requested, "Chat");
    EXPECT_EQ(quote, c.expected);
    // A quote of message text carries a formatted slice even when, as with the emoji, no entity
    // falls inside it.
    EXPECT_EQ(quote.formatted().has_value(), true);
  }

  // Offset 12 plus 5 units gives 17, beyond the 14 available. With the largest offset that same
  // sum would overflow, so a bounds check must not depend on adding the two. The last two rows do
  // match the source unit for unit and are refused only because they split the emoji.
  const MessageQuote bad[] = {
      MessageQuote("x", "y", "Hello"),                     // a part without an offset
      MessageQuote("x", "y", whole + " "),                 // not the whole text
      MessageQuote("x", "y", ""),                          // empty
      MessageQuote("x", "y", "world", 8),                  // text differs at that offset
      MessageQuote("x", "y", "world", 9, 4),               // length differs from the text
      MessageQuote("x", "y", "world", -1),                 // negative offset
      MessageQuote("x", "y", "world", 12),                 // past the end
      MessageQuote("x", "y", "world", std::numeric_limits<qsizetype>::max()),
      MessageQuote("x", "y", whole.mid(6, 1), 6),          // ends inside the surrogate pair
      MessageQuote("x", "y", whole.mid(7, 2), 7),          // starts inside it
  };
  for (const auto& requested : bad) {
    // In the trace -99 means that no offset was given; -1 would be confused with the row that
    // really uses it.
    SCOPED_TRACE(requested.text().toStdString() + " @" + std::to_string(requested.offset().value_or(-99)));
    try {
      factory.replyQuote(*source, requested, "Chat");
      // Reaching this line means that no exception was thrown. An exception of another type is not
      // caught below and fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const ChatFailureError& error) {
      EXPECT_EQ(error.failure(), ChatFailure::invalidQuote);
    }
  }

  // A quote may not cut a date in two.
  const ChatMessagePtr dated = message("d", S::sent, true, "at noon", 0, nullptr,
                                       {TextEntity::dateTime(3, 4, MessageDateTime(0, MessageDateFormat::time))});
  try {
    // The date covers units 3 to 7 and the request ends at 5. Bold and spoiler ranges are
    // shortened in such a case, but a part of a date would no longer show the whole value it
    // stands for.
    factory.replyQuote(*dated, MessageQuote("x", "y", "at no", 0), "Chat");
    ADD_FAILURE() << "accepted a partial date";
  } catch (const ChatFailureError& error) {
    EXPECT_EQ(error.failure(), ChatFailure::invalidQuote);
  }
  // The whole text, date included, is accepted. The author is "Me" and not the chat name passed
  // in, because the message is outgoing.
  EXPECT_EQ(factory.replyQuote(*dated, MessageQuote("x", "y", "at noon"), "Chat").author(), "Me");
}

TEST(MessageContextFactory, QuotesAttachmentsByNameAndRefusesUnrepliableSources) {
  const MessageContextFactory factory("Me");
  // The message has no text of its own, so the attachment's name is what a reply can quote.
  const ChatMessagePtr photo = message("p", S::read, false, "", 0, picture("cat.png"));
  const MessageQuote quote = factory.replyQuote(*photo, MessageQuote("x", "y", "cat.png"), "Anna");
  EXPECT_EQ(quote, MessageQuote("p", "Anna", "cat.png"));
  // A file name is not message text, so the quote has no formatted slice; formattedText() then
  // builds one from the plain name.
  EXPECT_FALSE(quote.formatted().has_value());
  EXPECT_EQ(quote.formattedText(), FormattedMessageText("cat.png"));

  // Offset 0 and length 7 would fit "cat.png" exactly and are still refused: a name can be quoted
  // only as a whole and without a range.
  const MessageQuote bad[] = {MessageQuote("x", "y", "dog.png"), MessageQuote("x", "y", "cat.png", 0),
                              MessageQuote("x", "y", "cat.png", std::nullopt, 7)};
  for (const auto& requested : bad) {
    EXPECT_THROW(
        {
          try {
            factory.replyQuote(*photo, requested, "Anna");
          } catch (const ChatFailureError& e) {
            EXPECT_EQ(e.failure(), ChatFailure::invalidQuote);
            // Rethrown so that the outer macro sees the exception. The inner handler checks the
            // reason, the macro checks that something was thrown and its type.
            throw;
          }
        },
        ChatFailureError);
  }

  // The request matches the text "hi", so the status alone causes the refusal, and the reason is
  // forbidden instead of invalidQuote. These are the statuses whose rows in the capability table
  // above do not allow a reply.
  for (S status : {S::sending, S::queued, S::failed}) {
    try {
      factory.replyQuote(*message("m", status), MessageQuote("x", "y", "hi"), "Anna");
      ADD_FAILURE() << enumName(status).toStdString();
    } catch (const ChatFailureError& error) {
      EXPECT_EQ(error.failure(), ChatFailure::forbidden);
    }
  }
}

TEST(MessageContextFactory, NamesAuthorsAndKeepsTheFirstForwardOrigin) {
  const MessageContextFactory factory("Me");
  const ChatMessagePtr own = message("o", S::sent, true);
  const ChatMessagePtr incoming = message("i", S::sent, false);
  const ChatMessagePtr signedIncoming = ChatMessage::create(
      {.id = "s", .chatId = "group", .text = "hi", .createdAt = kBase, .senderName = QStringLiteral("Boris")});

  // The author is chosen in steps: "Me" for an outgoing message, the message's own sender name if
  // it has one, and otherwise the name passed in. "Boris" therefore wins over "Team", while the
  // unsigned message gets "Anna".
  EXPECT_EQ(factory.forwardingOrigin(*own, "Anna"), (MessageOrigin{"chat", "o", "Me"}));
  EXPECT_EQ(factory.forwardingOrigin(*incoming, "Anna"), (MessageOrigin{"chat", "i", "Anna"}));
  EXPECT_EQ(factory.forwardingOrigin(*signedIncoming, "Team"), (MessageOrigin{"group", "s", "Boris"}));

  const ChatMessagePtr forwarded = ChatMessage::create({.id = "f",
                                                        .chatId = "other",
                                                        .text = "hi",
                                                        .createdAt = kBase,
                                                        .outgoing = true,
                                                        .forwardedFrom = MessageOrigin{"first", "m0", "Vera"}});
  // Forwarding a forwarded message passes on its stored origin unchanged. The message is outgoing,
  // yet neither "Me" nor its own chat and id appear.
  EXPECT_EQ(factory.forwardingOrigin(*forwarded, "Other"), (MessageOrigin{"first", "m0", "Vera"}));
}

TEST(MessageQuote, ComparesByValueIncludingItsFormattedText) {
  const MessageQuote a("m", "A", "hi", 0, 2, FormattedMessageText("hi", {bold(0, 2)}));
  // The two bold pieces join into (0, 2), so this quote equals the one above and must also hash
  // alike, or hashed containers would hold both.
  const MessageQuote b("m", "A", "hi", 0, 2, FormattedMessageText("hi", {bold(0, 1), bold(1, 1)}));
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_NE(a, MessageQuote("m", "A", "hi", 0, 2));
  // An absent offset is not the same as offset 0, even though both would point at the start of the
  // text.
  EXPECT_NE(a, MessageQuote("m", "A", "hi", std::nullopt, 2, FormattedMessageText("hi", {bold(0, 2)})));
  // Without a formatted slice the plain text stands in.
  EXPECT_EQ(MessageQuote("m", "A", "hi"), MessageQuote("m", "A", "hi", std::nullopt, std::nullopt, FormattedMessageText("hi")));
}

TEST(VoiceWaveform, RefusesOutOfRangeMetadataNamingTheArgument) {
  struct Case {
    QList<double> samples;
    double duration;
    const char* argument;
    QString value;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Together with the accepted values at the end, these rows fix the limits: 2 to 240 samples,
  // each from 0 to 1 inclusive, and a finite duration above 0. NaN needs its own rows because
  // every ordered comparison with it is false, so a test for "below 0 or above 1" would let it
  // pass.
  const Case cases[] = {
      {{0.5}, 1.0, "samples.length", "1"},
      {QList<double>(241, 0.5), 1.0, "samples.length", "241"},
      {{0.2, 1.5}, 1.0, "samples", "[0.2, 1.5]"},
      {{0.2, -0.1}, 1.0, "samples", "[0.2, -0.1]"},
      {{0.2, nan}, 1.0, "samples", "[0.2, nan]"},
      {{0.2, 0.3}, 0.0, "durationSeconds", "0"},
      {{0.2, 0.3}, -2.0, "durationSeconds", "-2"},
      {{0.2, 0.3}, std::numeric_limits<double>::infinity(), "durationSeconds", "inf"},
      {{0.5}, nan, "durationSeconds", "nan"},  // the duration is checked first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    try {
      VoiceWaveform(c.samples, c.duration);
      ADD_FAILURE() << "accepted";
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.name(), QString::fromLatin1(c.argument));
      // The error reports the refused value as text; for a bad sample that is the whole list, not
      // just the offending number.
      EXPECT_EQ(error.value(), c.value);
    }
  }
  EXPECT_NO_THROW(VoiceWaveform({0.0, 1.0}, 0.1));
  // The parentheses matter: they ask for 240 copies of 1.0, while braces would make a list of the
  // two numbers 240 and 1.
  EXPECT_NO_THROW(VoiceWaveform(QList<double>(240, 1.0), 3600));
}

TEST(MessageAttachment, CopiesAlbumPlacement) {
  const MessageAttachmentPtr original = picture("a.png", QStringLiteral("album"), 2);
  // Changing the index alone keeps the album id, so an item can be moved within its album.
  const MessageAttachmentPtr moved = original->copyWith({.albumIndex = 5});
  EXPECT_NE(moved, original);
  EXPECT_EQ(moved->albumId(), QStringLiteral("album"));
  EXPECT_EQ(moved->albumIndex(), 5);
  EXPECT_EQ(moved->localId(), original->localId());

  // The clear flag wins over an album id given in the same call, and it removes the index along
  // with the id.
  const MessageAttachmentPtr alone = original->copyWith({.albumId = "ignored", .asFile = true, .clearAlbum = true});
  EXPECT_FALSE(alone->albumId().has_value());
  EXPECT_FALSE(alone->albumIndex().has_value());
  EXPECT_TRUE(alone->asFile());
  EXPECT_EQ(alone->name(), "a.png");
}

// The unread count of 2 and the unread mark are deliberately not zero or false, so the projection
// tests can tell a kept value from a reset one.
ChatSummaryPtr chat(QString id, qint64 secondsAfterBase = 0, bool pinned = false, QString preview = QString()) {
  return ChatSummary::create({.id = std::move(id),
                              .name = QStringLiteral("Anna"),
                              .initials = QStringLiteral("A"),
                              .preview = std::move(preview),
                              .updatedAt = kBase.addSeconds(secondsAfterBase),
                              .unread = 2,
                              .markedUnread = true,
                              .pinned = pinned});
}

TEST(ChatSummary, CopiesWithClearFlagsAndKeepsFixedFields) {
  const ChatSummaryPtr summary = ChatSummary::create({.id = "c",
                                                      .name = "Anna",
                                                      .previewAttachment = picture("a.png"),
                                                      .previewAttachments = {picture("a.png"), picture("b.png")},
                                                      .latestMessageId = QStringLiteral("m"),
                                                      .latestMessageOutgoing = true,
                                                      .latestMessageStatus = S::read,
                                                      .updatedAt = kBase.toLocal(),
                                                      .kind = ChatKind::group,
                                                      .work = true,
                                                      .username = QStringLiteral("anna")});
  EXPECT_TRUE(summary->updatedAt().isUtc());
  EXPECT_EQ(summary->previewAttachmentCount(), 2);

  // Values are given next to the flags that clear them, to show that the flags win. Clearing the
  // latest message drops its id, direction and status together, so no status is left without its
  // message.
  const ChatSummaryPtr cleared = summary->copyWith({.previewAttachment = picture("x.png"),
                                                    .latestMessageId = QStringLiteral("ignored"),
                                                    .updatedAt = kBase.addSeconds(1).toLocal(),
                                                    .pinned = true,
                                                    .clearPreviewAttachment = true,
                                                    .clearLatestMessage = true});
  EXPECT_EQ(cleared->previewAttachment(), nullptr);
  EXPECT_TRUE(cleared->previewAttachments().isEmpty());
  EXPECT_EQ(cleared->previewAttachmentCount(), 0);
  EXPECT_FALSE(cleared->latestMessageId() || cleared->latestMessageOutgoing() || cleared->latestMessageStatus());
  EXPECT_TRUE(cleared->updatedAt().isUtc());
  EXPECT_TRUE(cleared->pinned());
  EXPECT_EQ(cleared->kind(), ChatKind::group);
  EXPECT_TRUE(cleared->work());
  EXPECT_EQ(cleared->username(), QStringLiteral("anna"));

  // With no list of attachments the count falls back to the single one, giving 1 where the cleared
  // summary gave 0.
  const ChatSummaryPtr single = cleared->copyWith({.previewAttachment = picture("y.png")});
  EXPECT_EQ(single->previewAttachmentCount(), 1);
  EXPECT_EQ(single->name(), "Anna");
}

TEST(ChatSummary, OrdersByPinThenActivityThenId) {
  const ChatSummaryPtr pinnedOld = chat("z", 0, true);
  const ChatSummaryPtr fresh = chat("b", 100);
  const ChatSummaryPtr sameTimeA = chat("a", 50);
  const ChatSummaryPtr sameTimeB = chat("b2", 50);
  QList<ChatSummaryPtr> list = {sameTimeB, fresh, sameTimeA, pinnedOld};
  std::sort(list.begin(), list.end(),
            [](const auto& a, const auto& b) { return ChatSummary::compareByActivity(*a, *b) < 0; });
  // The pinned chat comes first although it is the oldest. At equal times the smaller id leads,
  // "a" before "b2", which is the reverse of the order used for messages.
  EXPECT_EQ(list, (QList<ChatSummaryPtr>{pinnedOld, fresh, sameTimeA, sameTimeB}));
  EXPECT_EQ(ChatSummary::compareByActivity(*fresh, *fresh), 0);
}

TEST(ChatSummary, ProjectsTheLatestAlbumWithItsSingleCaption) {
  // An older text, then an album of three whose second item carries the caption. Times do not
  // follow the album order, to show that attachments are listed by album index.
  const MessageAttachmentPtr a0 = picture("0.png", QStringLiteral("al"), 0);
  const MessageAttachmentPtr a1 = picture("1.png", QStringLiteral("al"), 1);
  const MessageAttachmentPtr a2 = picture("2.png", QStringLiteral("al"), 2);
  // The spoiler starts at unit 4 and covers 8 units, the whole of "||this||" with its bars, so
  // eight bullets are expected after "see ".
  const QList<ChatMessagePtr> history = {
      message("m3", S::read, true, "", 30, a0),
      message("m2", S::sent, true, "see ||this||", 20, a1, {spoiler(4, 8)}),
      message("m1", S::read, true, "", 10, a2),
      message("old", S::read, false, "older text", 1),
  };
  const QString bullets = QString(QChar(0x2022)).repeated(8);
  // The chat starts out older than the whole history, so a later time in the projection can only
  // come from a message.
  const ChatSummaryPtr summary = chat("c", -100, false, "previous");

  const ChatSummaryPtr projected = projectChatSummary(*summary, history);
  // The caption belongs to m2 although m3 is the latest item: an album with exactly one caption
  // shows that caption.
  EXPECT_EQ(projected->preview(), "see " + bullets);
  EXPECT_EQ(projected->previewAttachment(), a0);
  EXPECT_EQ(projected->previewAttachments(), (QList<MessageAttachmentPtr>{a0, a1, a2}));
  EXPECT_EQ(projected->latestMessageId(), QStringLiteral("m3"));
  EXPECT_EQ(projected->latestMessageOutgoing(), true);
  // The id and direction come from the latest item, but the status sums up the album: read, sent
  // and read give sent, as aggregateMessageStatus does.
  EXPECT_EQ(projected->latestMessageStatus(), S::sent);
  EXPECT_EQ(projected->updatedAt(), kBase.addSeconds(30));
  EXPECT_EQ(projected->unread(), 2);
  EXPECT_TRUE(projected->markedUnread());

  // Without activity the chat keeps its place; without preview it keeps its text...
  const ChatSummaryPtr quiet = projectChatSummary(*summary, history, false, false);
  EXPECT_EQ(quiet->preview(), "previous");
  EXPECT_EQ(quiet->updatedAt(), summary->updatedAt());
  // Keeping the old text and time does not freeze the rest: the attachments still follow the
  // history.
  EXPECT_EQ(quiet->previewAttachments().size(), 3);
  // ...unless it has none yet: a single album caption is then shown anyway.
  EXPECT_EQ(projectChatSummary(*chat("c", 0, false, " \n"), history, false, false)->preview(), "see " + bullets);

  // Two captions: the latest item's own (empty) text is the preview.
  QList<ChatMessagePtr> twoCaptions = history;
  twoCaptions[0] = message("m3", S::read, true, "first", 30, a0);
  twoCaptions[2] = message("m1", S::read, true, "third", 10, a2);
  // Now that more than one item has a text, the preview no longer looks for a lone caption and
  // uses the text of the latest item, m3.
  EXPECT_EQ(projectChatSummary(*summary, twoCaptions)->preview(), "first");
}

TEST(ChatSummary, ProjectsPlainMessagesAndEmptyHistories) {
  const ChatSummaryPtr summary =
      chat("c", 0)->copyWith({.previewAttachment = picture("stale.png"), .latestMessageId = QStringLiteral("gone")});
  // Order of the input does not matter; equal times fall back to the id.
  const QList<ChatMessagePtr> history = {message("a", S::read, false, "first", 40),
                                         message("b", S::failed, true, "||x||", 40, nullptr, {spoiler(2, 1)}),
                                         message("z", S::read, false, "older", 5)};
  const ChatSummaryPtr projected = projectChatSummary(*summary, history);
  // Messages "a" and "b" share second 40, so the larger id makes "b" the latest. Its spoiler
  // covers only the "x" at unit 2, so the bars stay readable here, unlike in the album caption
  // above.
  EXPECT_EQ(projected->preview(), "||" + QString(QChar(0x2022)) + "||");
  // The old attachment has to go, because the new latest message has none.
  EXPECT_EQ(projected->previewAttachment(), nullptr);
  EXPECT_TRUE(projected->previewAttachments().isEmpty());
  EXPECT_EQ(projected->latestMessageId(), QStringLiteral("b"));
  EXPECT_EQ(projected->latestMessageStatus(), S::failed);

  const ChatSummaryPtr emptied = projectChatSummary(*projected, {});
  EXPECT_EQ(emptied->preview(), "");
  EXPECT_FALSE(emptied->latestMessageId().has_value());
  EXPECT_FALSE(emptied->latestMessageStatus().has_value());
  // An empty history offers no time to take over, so the chat keeps its last activity and its
  // place in the list.
  EXPECT_EQ(emptied->updatedAt(), projected->updatedAt());
  EXPECT_EQ(emptied->unread(), 2);
  EXPECT_EQ(projectChatSummary(*projected, {}, false)->preview(), projected->preview());
}

TEST(Directory, InitialsRolesAndNames) {
  struct Case {
    QString name;
    QString initials;
  };
  // Initials are the upper-cased first characters of at most two words, so "lee" is ignored. The
  // emoji is taken as a whole surrogate pair, and the ideographic and no-break spaces separate
  // words like a plain space.
  const Case cases[] = {
      {"anna", "A"},
      {"  anna   maria lee ", "AM"},
      {u(u"\U0001F600 smile"), u(u"\U0001F600S")},
      {u(u"\u3000boris\u00A0petrov"), "BP"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContactProfile::create({.id = "x", .name = c.name})->initials(), c.initials) << c.name.toStdString();
  }

  // "ann" is listed twice with different roles; the first entry decides, so she is a member and
  // not an administrator.
  const ChatGroupPtr group = ChatGroup::create(
      "g", "Team", "", {{kSelfMemberId, GroupRole::owner}, {"ann", GroupRole::member}, {"ann", GroupRole::administrator}});
  EXPECT_EQ(group->roleOf("self"), GroupRole::owner);
  EXPECT_EQ(group->roleOf("ann"), GroupRole::member);
  EXPECT_FALSE(group->roleOf("bob").has_value());

  // The trailing underscore exists because delete is a C++ keyword; it does not appear in the
  // name, which converts both ways without it.
  EXPECT_EQ(enumName(MessageOperationKind::delete_), "delete");
  EXPECT_EQ(enumFromName<MessageOperationKind>(u"delete"), MessageOperationKind::delete_);
  EXPECT_EQ(enumFromName<TextEntityType>(u"codeBlock"), TextEntityType::codeBlock);
  // Names are matched with their exact case, and an unknown one gives no value instead of a
  // default.
  EXPECT_EQ(enumFromName<ChatMessageStatus>(u"Read"), std::nullopt);
  for (ChatKind kind : enumValues<ChatKind>()) EXPECT_EQ(enumFromName<ChatKind>(enumName(kind)), kind);
  for (GroupRole role : enumValues<GroupRole>()) EXPECT_EQ(enumFromName<GroupRole>(enumName(role)), role);
}

TEST(ChatFailure, AnyOtherErrorIsUnavailable) {
  // The exception is taken by value with its own static type, so the same helper can wrap library
  // errors, standard ones and even a plain int.
  const auto of = [](auto exception) { return chatFailureOf(std::make_exception_ptr(exception)); };
  EXPECT_EQ(of(ChatFailureError(ChatFailure::notFound)), ChatFailure::notFound);
  EXPECT_EQ(of(ChatFailureError(ChatFailure::invalidQuote)), ChatFailure::invalidQuote);
  EXPECT_EQ(of(StateError("closed")), ChatFailure::unavailable);
  EXPECT_EQ(of(std::runtime_error("disk")), ChatFailure::unavailable);
  EXPECT_EQ(of(42), ChatFailure::unavailable);
  // Rethrowing a null exception_ptr is undefined behavior, so this case must be answered without a
  // rethrow.
  EXPECT_EQ(chatFailureOf(std::exception_ptr()), ChatFailure::unavailable);
  EXPECT_EQ(chatFailureOf(ChatFailureError(ChatFailure::forbidden)), ChatFailure::forbidden);
  const ChatFailureError error(ChatFailure::offline);
  EXPECT_FALSE(error.message().isEmpty());
  // The cast shows that the failure is also a VelmoError, so a handler for the base type catches
  // it too.
  EXPECT_NE(dynamic_cast<const VelmoError*>(&error), nullptr);
}

}  // namespace
}  // namespace velmo::chats
