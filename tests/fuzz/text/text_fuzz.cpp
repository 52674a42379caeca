// Message texts from any UTF-16, lone surrogates included, through the functions that take text
// from users and peers: entity validation, slicing and trimming, marker parsing, normalisation,
// spoiler masking, case-insensitive matching and link parsing. Only ArgumentError may escape them, and whatever they return
// is a formatted text that validates again as it stands.

#include "core/errors/errors.h"
#include "core/navigation/external_links.h"
#include "core/text/case_fold.h"
#include "core/text/text.h"
#include "features/chats/domain/message_markers.h"
#include "fuzz/replay/fuzz_check.h"
#include "text_input.h"

#include <QUrl>

#include <cstdint>

namespace {

using velmo::ArgumentError;
using velmo::chats::FormattedMessageText;
namespace chats = velmo::chats;
namespace text = velmo::text;

// A result stands as a formatted text of its own: its entities are a fixed point of validation.
void checkValid(const FormattedMessageText& formatted) {
  const QList<chats::TextEntity> again = chats::validatedTextEntities(formatted.text(), formatted.entities());
  VELMO_FUZZ_CHECK(again == formatted.entities());
  for (const chats::TextEntity& entity : formatted.entities()) {
    VELMO_FUZZ_CHECK(entity.offset() >= 0 && entity.length() > 0 && entity.end() <= formatted.text().size());
    VELMO_FUZZ_CHECK(text::isUtf16Boundary(formatted.text(), entity.offset()));
    VELMO_FUZZ_CHECK(text::isUtf16Boundary(formatted.text(), entity.end()));
  }
}

// A link the application accepts must still pass the check made when it is opened, which sees it
// in the form it leaves the application in.
void checkLink(const QString& candidate) {
  const std::optional<QUrl> link = velmo::navigation::parseExternalLink(candidate);
  if (!link) return;
  const QString scheme = link->scheme().toLower();
  VELMO_FUZZ_CHECK(scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel");
  VELMO_FUZZ_CHECK(velmo::navigation::parseExternalLink(link->toString(QUrl::FullyEncoded)).has_value());
}

void checkMarkers(const FormattedMessageText& formatted) {
  chats::MessageMarkerScanner scanner(formatted);
  const qsizetype size = formatted.text().size();
  for (const chats::MessageMarkerMatch& match : scanner.scan()) {
    VELMO_FUZZ_CHECK(0 <= match.openingStart && match.openingStart < match.contentStart);
    VELMO_FUZZ_CHECK(match.contentStart <= match.contentEnd && match.contentEnd <= match.closingStart);
    VELMO_FUZZ_CHECK(match.closingStart < match.closingEnd && match.closingEnd <= size);
  }
  const FormattedMessageText parsed = chats::parseMessageMarkers(formatted);
  checkValid(parsed);
  VELMO_FUZZ_CHECK(parsed.text().size() <= size);
  const FormattedMessageText normalized = chats::normalizeMessageInput(formatted);
  checkValid(normalized);
  VELMO_FUZZ_CHECK(chats::normalizeMessageInput(normalized).text().size() <= normalized.text().size());
}

void checkSlices(const FormattedMessageText& formatted, const std::uint8_t* data, std::size_t size) {
  const qsizetype length = formatted.text().size();
  const qsizetype a = size > 1 ? qsizetype(data[size - 1]) % (length + 1) : 0;
  const qsizetype b = size > 2 ? qsizetype(data[size - 2]) % (length + 1) : length;
  const qsizetype start = text::floorBoundary(formatted.text(), std::min(a, b));
  const qsizetype end = text::ceilBoundary(formatted.text(), std::max(a, b));
  try {
    const FormattedMessageText slice = formatted.sliced(start, end);
    VELMO_FUZZ_CHECK(slice.text() == formatted.text().mid(start, end - start));
    checkValid(slice);
  } catch (const ArgumentError&) {
    // A date entity cut by the bounds.
  }
  const FormattedMessageText trimmed = formatted.trimmed();
  checkValid(trimmed);
  VELMO_FUZZ_CHECK(trimmed.text().size() <= length);
  VELMO_FUZZ_CHECK(chats::maskSpoilers(formatted).size() == length);
}

// Every match is a run of whole characters of the text, in order, that holds the needle once both
// are folded; the folded text is the same whichever way it is made.
void checkMatches(const QString& plain, const std::uint8_t* data, std::size_t size) {
  const qsizetype at = size > 3 ? qsizetype(data[size - 3]) % (plain.size() + 1) : 0;
  const QString needle = plain.mid(at, size > 4 ? 1 + data[size - 4] % 4 : 2);
  const QString foldedNeedle = text::foldCase(needle);
  VELMO_FUZZ_CHECK(text::FoldedText(plain).folded() == text::foldCase(plain));
  qsizetype previousEnd = 0;
  for (const text::TextRange& match : text::findAllIgnoringCase(plain, needle)) {
    VELMO_FUZZ_CHECK(previousEnd <= match.start && match.start < match.end && match.end <= plain.size());
    VELMO_FUZZ_CHECK(text::isUtf16Boundary(plain, match.start) && text::isUtf16Boundary(plain, match.end));
    VELMO_FUZZ_CHECK(text::foldCase(plain.mid(match.start, match.end - match.start)).contains(foldedNeedle));
    previousEnd = match.end;
  }
  // A needle of whole characters taken from the text is always found.
  const qsizetype end = std::min(plain.size(), at + needle.size());
  if (!needle.isEmpty() && text::isUtf16Boundary(plain, at) && text::isUtf16Boundary(plain, end)) {
    VELMO_FUZZ_CHECK(text::findIgnoringCase(plain, needle).has_value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const velmo::fuzz::TextInput input = velmo::fuzz::readTextInput(data, size);
  const QString& plain = input.text;

  VELMO_FUZZ_CHECK(text::codePointCount(plain) <= plain.size());
  for (qsizetype offset : {qsizetype(-1), qsizetype(0), plain.size() / 2, plain.size(), plain.size() + 1}) {
    VELMO_FUZZ_CHECK(text::isUtf16Boundary(plain, text::floorBoundary(plain, offset)));
    VELMO_FUZZ_CHECK(text::isUtf16Boundary(plain, text::ceilBoundary(plain, offset)));
  }
  checkLink(plain);
  checkMatches(plain, data, size);

  FormattedMessageText formatted;
  try {
    formatted = FormattedMessageText(plain, input.entities);
  } catch (const ArgumentError&) {
    formatted = FormattedMessageText(plain);
  }
  checkValid(formatted);
  for (const chats::TextEntity& entity : formatted.entities()) {
    if (entity.url()) checkLink(*entity.url());
  }
  checkMarkers(formatted);
  checkSlices(formatted, data, size);
  return 0;
}
