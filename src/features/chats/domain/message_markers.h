#pragma once

#include "features/chats/domain/formatted_message_text.h"

#include <QList>

#include <optional>
#include <utility>
#include <vector>

namespace velmo::chats {

// Nested marker pairs beyond this depth make the scanner give up on the whole text.
constexpr int kMessageMarkerDepthLimit = 32;

// One found marker pair. Offsets are UTF-16 units of the scanned text. For inline pairs the content
// ends where the closing delimiter starts; for a multi-line fence the line break before the closing
// fence belongs to neither and stays in the text.
struct MessageMarkerMatch {
  qsizetype openingStart = 0;
  qsizetype contentStart = 0;
  qsizetype contentEnd = 0;
  qsizetype closingStart = 0;
  qsizetype closingEnd = 0;
  TextEntityType type = TextEntityType::bold;
  std::optional<QString> language{};

  friend bool operator==(const MessageMarkerMatch&, const MessageMarkerMatch&) = default;
};

// Finds the well-formed marker pairs of a formatted text: "**" bold, "__" italic, "~~"
// strike-through, "||" spoiler, "`" code and "```" code blocks with an optional language. Markers
// never act inside existing code, code block, link or date ranges, and a pair is refused where
// removing its delimiters would cut through an existing styled range.
class MessageMarkerScanner {
 public:
  // `depthLimit` exists so that the give-up path can be exercised; callers use the default.
  explicit MessageMarkerScanner(FormattedMessageText text, int depthLimit = kMessageMarkerDepthLimit);

  // The pairs in discovery order: an enclosing pair before the pairs inside it, and left to right
  // within one range. Empty when nesting reached the depth limit.
  QList<MessageMarkerMatch> scan();

  const FormattedMessageText& text() const { return _text; }
  bool overflowed() const { return _overflow; }

 private:
  struct Marker {
    QChar character;
    qint8 length = 0;
    TextEntityType type = TextEntityType::bold;
    bool isFence() const { return length == 3; }
    bool isBacktick() const { return character == QLatin1Char('`'); }
    bool isSingleBacktick() const { return isBacktick() && length == 1; }
    friend bool operator==(const Marker&, const Marker&) = default;
  };

  // A run of one marker character that can act as a delimiter: a valid length, starting outside
  // every protected range.
  struct MarkerRun {
    qsizetype position = 0;
    Marker marker;
    bool escaped = false;
  };

  bool isEscaped(qsizetype position) const;
  bool overlapsProtected(qsizetype start, qsizetype end) const;
  // Every entity that overlaps [start, end) covers the whole pair.
  bool isStyleSafe(qsizetype start, qsizetype end, qsizetype pairStart, qsizetype pairEnd) const;
  bool delimitersAreSafe(const MessageMarkerMatch& match) const;
  bool endsLine(qsizetype position, qsizetype rangeEnd) const;

  // Scans [from, to), whose first run is `firstRun`.
  void scanRange(size_t firstRun, qsizetype from, qsizetype to, int depth);
  // The pair that the run `opening` opens within the range.
  std::optional<MessageMarkerMatch> matchInline(size_t opening, qsizetype rangeEnd) const;
  std::optional<MessageMarkerMatch> matchFence(qsizetype position, qsizetype rangeEnd) const;
  // The first line at or after `from` (and before `rangeEnd`) that consists of a closing fence.
  qsizetype closingFenceLine(qsizetype from, qsizetype rangeEnd) const;

  FormattedMessageText _text;
  int _depthLimit;
  QList<MessageMarkerMatch> _matches;
  std::vector<std::pair<qsizetype, qsizetype>> _protected;
  // For each entity in order, the largest end among it and the entities before it.
  std::vector<qsizetype> _largestEnds;
  // Starts of lines that hold exactly "```" followed by a line break, outside protected ranges.
  std::vector<qsizetype> _fenceLines;
  // Every delimiter candidate of the text in order, found in one pass: the scans step from one to
  // the next instead of looking at every character again.
  std::vector<MarkerRun> _runs;
  bool _overflow = false;
};

// Applies the marker pairs: removes their delimiters, carries the existing entities over and adds
// one entity per pair. Returns the input object itself when nothing was found or when the result
// would not be a valid formatted text.
FormattedMessageText parseMessageMarkers(const FormattedMessageText& text);

// What every composed text goes through before it is sent, retried, edited or stored: markers
// parsed, surrounding whitespace trimmed.
FormattedMessageText normalizeMessageInput(const FormattedMessageText& text);

}  // namespace velmo::chats
