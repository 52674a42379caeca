// Message texts from any UTF-16 (lone surrogates included) with any entities, through what the
// conversation draws from them: link detection and segments, the display projection with every
// spoiler hidden or revealed and every quote collapsed or expanded, selections and the search
// highlight. Nothing may throw for a text that validated, segments must tile the text, links and
// blocks must lie on boundaries, and the projection's runs must tile both texts.

#include "core/errors/errors.h"
#include "features/chats/presentation/message_text/message_content_projection.h"
#include "features/chats/presentation/message_text/message_search_highlight.h"
#include "features/chats/presentation/message_text/message_text_segments.h"
#include "fuzz/replay/fuzz_check.h"
#include "fuzz/text/text_input.h"

#include <cstdint>

namespace {

namespace chats = velmo::chats;

// The variable at holds the end of the segments seen so far. Comparing it with the next start
// rules out both gaps and overlaps, and the check after the loop rules out a missing tail. An
// empty text must give no segments, since an empty segment fails.
void checkSegments(const chats::FormattedMessageText& formatted) {
  const QString& text = formatted.text();
  qsizetype at = 0;
  for (const chats::MessageTextSegment& segment : chats::buildMessageTextSegments(formatted)) {
    VELMO_FUZZ_CHECK(segment.start == at && !segment.text.isEmpty());
    VELMO_FUZZ_CHECK(text.mid(segment.start, segment.text.size()) == segment.text);
    at = segment.end();
  }
  VELMO_FUZZ_CHECK(at == text.size());
  qsizetype previous = 0;
  for (const chats::MessageLink& link : chats::detectMessageLinks(formatted)) {
    // The bound is the previous link's start, not its end, so this demands ordered starts and
    // in-range, non-empty links but lets two links overlap.
    VELMO_FUZZ_CHECK(link.start >= previous && link.start < link.end && link.end <= text.size());
    // Comparing the two flags with != is an exclusive or: a link leads to a target or to a user
    // tag, not both and not neither.
    VELMO_FUZZ_CHECK(link.target.has_value() != link.userTag.has_value());
    previous = link.start;
  }
}

// With open false the key set stays empty; with open true it holds the key of each entity,
// whatever its type, and serves for both key arguments of the projection.
void checkProjection(const chats::FormattedMessageText& source, bool open, const std::uint8_t* data, std::size_t size) {
  QSet<QString> keys;
  if (open) {
    for (const chats::TextEntity& entity : source.entities()) keys.insert(chats::messageEntityKey(entity));
  }
  // A fixed format free of locale and time zone keeps a replayed input giving the same display
  // text.
  const chats::MessageDateFormatter format = [](const chats::MessageDateTime& date) {
    return QStringLiteral("date %1").arg(date.unixSeconds());
  };
  const chats::MessageContentProjection projection = chats::projectMessageContent(source, keys, format, keys);
  const QString& display = projection.display().text();
  qsizetype sourceAt = 0;
  qsizetype displayAt = 0;
  for (const chats::MessageDisplayRun& run : projection.runs()) {
    VELMO_FUZZ_CHECK(run.sourceStart == sourceAt && run.displayStart == displayAt);
    sourceAt = run.sourceEnd;
    displayAt = run.displayEnd;
  }
  VELMO_FUZZ_CHECK(sourceAt == source.text().size() && displayAt == display.size());
  // Blocks may leave gaps between them but must not overlap or go backwards.
  qsizetype lowerBound = 0;
  for (const chats::MessageContentBlock& block : projection.blocks()) {
    VELMO_FUZZ_CHECK(block.displayStart >= lowerBound && !block.text.text().isEmpty());
    VELMO_FUZZ_CHECK(display.mid(block.displayStart, block.text.text().size()) == block.text.text());
    lowerBound = block.displayStart + block.text.text().size();
    checkSegments(block.text);
  }
  // The modulus is size + 1 so that an offset can also be the very end: with 4 display units, byte
  // 9 gives 9 % 5 = 4. Inputs too short for both bytes select from 0 to the end.
  const qsizetype a = size > 3 ? qsizetype(data[size - 3]) % (display.size() + 1) : 0;
  const qsizetype b = size > 4 ? qsizetype(data[size - 4]) % (display.size() + 1) : display.size();
  if (const auto snapshot = projection.selection(std::min(a, b), std::max(a, b))) {
    VELMO_FUZZ_CHECK(snapshot->source.has_value() == snapshot->sourceOffset.has_value());
    VELMO_FUZZ_CHECK(snapshot->text == display.mid(std::min(a, b), std::max(a, b) - std::min(a, b)));
  }
  // Near the end the query is shorter than three units, or empty, and it may split a surrogate
  // pair, so the loop checks bounds and does not demand a match.
  const QString query = display.mid(a, 3);
  for (const chats::TextRange& match : chats::messageSearchMatches(display, query)) {
    VELMO_FUZZ_CHECK(0 <= match.start && match.start < match.end && match.end <= display.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const velmo::fuzz::TextInput input = velmo::fuzz::readTextInput(data, size);
  std::optional<chats::FormattedMessageText> formatted;
  // Refusal is accepted here alone. An ArgumentError from the checks below is not caught, so it
  // ends the run as a failure.
  try {
    formatted.emplace(input.text, input.entities);
  } catch (const velmo::ArgumentError&) {
    return 0;
  }
  checkSegments(*formatted);
  checkProjection(*formatted, false, data, size);
  checkProjection(*formatted, true, data, size);
  return 0;
}
