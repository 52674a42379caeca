/*
 * Drives the formatted-text operations with seeded random input and checks after every step that
 * the result still validates. TextFuzzer makes the texts, the entities and the raw numbers,
 * isValid rebuilds a result from its own text and entities, and the test takes each text from a
 * wild entity list through a grown valid one to scanning, parsing, normalizing, slicing and
 * quoting. One generator serves all draws, so adding, dropping or reordering a draw changes every
 * input after it.
 */
#include "features/chats/domain/chat_failure.h"
#include "features/chats/domain/message_context_factory.h"
#include "features/chats/domain/message_markers.h"

#include "core/errors/errors.h"
#include "domain_test_support.h"
#include "support/sanitizer_scale.h"

#include <random>

namespace velmo::chats {
namespace {

using namespace Qt::StringLiterals;

// Random texts mixing markers, escapes, line breaks, whitespace of the whole set, surrogate pairs
// and lone surrogates, with random entity lists. Nothing may crash or throw anything but the
// documented errors, and every text that comes out validates again unchanged.
class TextFuzzer {
 public:
  explicit TextFuzzer(quint64 seed) : _random(seed) {}

  QString text() {
    static const QStringList pieces = {
        u"a"_s, u"b"_s, u"xy"_s, u" "_s, u"  "_s, u"\n"_s, u"\r\n"_s, u"\t"_s, u"\u00A0"_s, u"\u3000"_s,
        u"\uFEFF"_s, u"\u200B"_s, u"*"_s, u"**"_s, u"***"_s, u"_"_s, u"__"_s, u"~~"_s, u"||"_s, u"|"_s,
        u"`"_s, u"``"_s, u"```"_s, u"````"_s, u"\\"_s, u"\\\\"_s, u"```cpp\n"_s, u"\n```\n"_s, u"\n```"_s,
        u"\U0001F600"_s, u"\u00E9"_s, u"12:00"_s,
        QString(QChar(0xD83D)), QString(QChar(0xDE00)),  // lone surrogates
    };
    QString out;
    // A count of 0 is possible, so the empty text takes part in all the checks too.
    const int count = pick(0, 24);
    for (int i = 0; i < count; ++i) out += pieces.at(pick(0, int(pieces.size()) - 1));
    // Often wrap a part in a marker pair, so that pairs are common rather than lucky.
    static const QStringList pairs = {u"**"_s, u"__"_s, u"~~"_s, u"||"_s, u"`"_s, u"```"_s, u"```\n"_s};
    for (int i = pick(0, 2); i > 0; --i) {
      const QString& marker = pairs.at(pick(0, int(pairs.size()) - 1));
      const qsizetype first = pick(0, int(out.size()));
      const qsizetype second = pick(int(first), int(out.size()));
      // The later position goes first, because inserting at first would shift second. With "abc",
      // first 1, second 2 and "**" the steps give "ab**c", then "a**b**c". Equal positions give a
      // pair with nothing inside.
      out.insert(second, marker == u"```\n"_s ? u"\n```"_s : marker);
      out.insert(first, marker);
    }
    return out;
  }

  // Mostly plausible ranges, now and then wild ones.
  TextEntity entity(const QString& text) {
    // The type is drawn by number, so an enumerator above 9 would not be tried until this range
    // grows.
    const auto type = static_cast<TextEntityType>(pick(0, 9));
    const qsizetype size = text.size();
    qsizetype offset = pick(0, int(size));
    qsizetype length = pick(0, int(size - offset));
    // Up to here offset + length stays within the text. Each redraw, one in ten, ignores the other
    // value, so ranges can be negative or run past the end.
    if (chance(10)) offset = pick(-2, int(size) + 2);
    if (chance(10)) length = pick(-2, int(size) + 2);
    if (chance(3)) offset = text::floorBoundary(text, offset);
    // The bounds test matters: Qt counts a negative search position from the end. For the same
    // reason offset 0 is handled apart, as offset - 1 would start the search at the last
    // character.
    if (isBlockEntityType(type) && chance(2) && offset >= 0 && offset <= size) {
      // Snap to whole lines.
      const qsizetype lineStart = offset == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), offset - 1) + 1;
      // In "ab\ncd\nef" offset 4 and length 1 give lineStart 3 and lineEnd 5, hence offset 3 and
      // length 2, the line "cd". With no further line break the last line runs to size.
      const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), std::min(size, lineStart + std::max<qsizetype>(length, 0)));
      offset = lineStart;
      length = (lineEnd < 0 ? size : lineEnd) - lineStart;
    }
    std::optional<QString> url;
    std::optional<QString> language;
    bool expandable = false;
    std::optional<MessageDateTime> date;
    // This and the next attributes are now and then given to types they were not meant for, so
    // mismatched combinations are tried as well.
    if (type == TextEntityType::link || chance(20)) url = chance(8) ? QStringLiteral(" ") : QStringLiteral("https://x");
    if (type == TextEntityType::codeBlock && chance(2)) language = chance(8) ? QStringLiteral("c pp") : QStringLiteral("cpp");
    if (type == TextEntityType::blockquote || chance(30)) expandable = chance(2);
    if (type == TextEntityType::dateTime || chance(30)) date = MessageDateTime(pick(-5, 5), MessageDateFormat::date);
    return TextEntity(type, offset, length, url, language, expandable, date);
  }

  // Both ends are included and low must not exceed high. The distribution's mapping is left to the
  // standard library, so one seed may give other texts on another platform.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }
  bool chance(int oneIn) { return pick(1, oneIn) == 1; }

 private:
  std::mt19937_64 _random;
};

::testing::AssertionResult isValid(const FormattedMessageText& formatted) {
  try {
    // Built from the public parts alone, so a value that only its producer could have made shows
    // up here.
    const FormattedMessageText again(formatted.text(), formatted.entities());
    if (again != formatted) return ::testing::AssertionFailure() << "changed on revalidation";
  } catch (const ArgumentError& error) {
    return ::testing::AssertionFailure() << "does not validate: " << error.message().toStdString();
  }
  return ::testing::AssertionSuccess();
}

TEST(TextFuzz, RandomTextsAndEntitiesNeverBreakTheInvariant) {
  TextFuzzer fuzz(20240501);
  const MessageContextFactory factory(QStringLiteral("Me"));
  const QString partialDate = QStringLiteral("A date entity cannot be partially selected");

  // Sized to run in a second or two: deeper searches are the text fuzz target's (tests/fuzz/text).
  const int iterations = velmo::test::sanitizerScale(8000, 2000);
  for (int iteration = 0; iteration < iterations; ++iteration) {
    const QString text = fuzz.text();
    SCOPED_TRACE(::testing::Message() << "iteration " << iteration << " text " << ::testing::PrintToString(text));

    // Arbitrary lists either validate or fail with an argument error.
    QList<TextEntity> wild;
    for (int i = fuzz.pick(0, 4); i > 0; --i) wild.append(fuzz.entity(text));
    try {
      // Only the construction may fail quietly. isValid catches the error of its own rebuild, so a
      // value that was built but does not validate again still fails the test.
      ASSERT_TRUE(isValid(FormattedMessageText(text, wild)));
    } catch (const ArgumentError&) {
    }

    // Grow a valid list one entity at a time, so that rich combinations survive.
    FormattedMessageText formatted(text);
    for (int i = fuzz.pick(0, 8); i > 0; --i) {
      QList<TextEntity> grown = formatted.entities();
      grown.append(fuzz.entity(text));
      try {
        // When the constructor throws, the assignment does not happen and formatted keeps the last
        // valid list.
        formatted = FormattedMessageText(text, grown);
      } catch (const ArgumentError&) {
      }
    }
    ASSERT_TRUE(isValid(formatted));
    // Masking has to keep the UTF-16 length, or entity offsets would no longer fit the masked
    // text.
    ASSERT_EQ(maskSpoilers(formatted).size(), text.size());

    MessageMarkerScanner scanner(formatted);
    for (const MessageMarkerMatch& m : scanner.scan()) {
      // Markers and content are never empty, while contentEnd may lie before closingStart.
      ASSERT_TRUE(m.openingStart < m.contentStart && m.contentStart < m.contentEnd && m.contentEnd <= m.closingStart &&
                  m.closingStart < m.closingEnd && m.closingEnd <= text.size());
    }
    const FormattedMessageText parsed = parseMessageMarkers(formatted);
    ASSERT_TRUE(isValid(parsed));
    // A parse that returns another object must have removed markers, so its text is strictly
    // shorter.
    ASSERT_TRUE(parsed.isSameObject(formatted) || parsed.text().size() < text.size());
    const FormattedMessageText normalized = normalizeMessageInput(formatted);
    ASSERT_TRUE(isValid(normalized));
    ASSERT_TRUE(isValid(formatted.trimmed()));
    ASSERT_EQ(normalized.trimmed(), normalized);

    // The ends are drawn independently, one step beyond the text on either side, so reversed and
    // outside ranges occur.
    const qsizetype start = fuzz.pick(-1, int(text.size()) + 1);
    const qsizetype end = fuzz.pick(-1, int(text.size()) + 1);
    try {
      ASSERT_TRUE(isValid(formatted.sliced(start, end)));
    } catch (const ArgumentError& error) {
      // A reversed range or a bad boundary must be reported as such. With good boundaries a cut
      // date entity is the one accepted reason.
      const bool boundaryError = end < start || !isUtf16Boundary(text, start) || !isUtf16Boundary(text, end);
      ASSERT_EQ(error.message(), boundaryError ? QStringLiteral("Slice must use valid UTF-16 boundaries") : partialDate);
    }

    // Reply quotes over random ranges either match or fail with invalidQuote.
    const ChatMessagePtr source = ChatMessage::create(
        {.id = "m", .chatId = "c", .text = text, .entities = formatted.entities()});
    // Turns the two ends into a forward range: start 5 and end 2 give position 2 and length 3.
    // With start -1 and end 3 the length is 4 from position 0, and mid() stops at the end of the
    // text.
    const qsizetype quoteStart = std::max<qsizetype>(0, std::min(start, end));
    const qsizetype quoteLength = std::abs(end - start);
    try {
      const MessageQuote quote = factory.replyQuote(
          *source, MessageQuote("x", "y", text.mid(quoteStart, quoteLength), quoteStart), QStringLiteral("Chat"));
      ASSERT_TRUE(isValid(quote.formattedText()));
      ASSERT_EQ(quote.formattedText().text(), quote.text());
    } catch (const ChatFailureError& error) {
      ASSERT_EQ(error.failure(), ChatFailure::invalidQuote);
    }
  }
}

}  // namespace
}  // namespace velmo::chats
