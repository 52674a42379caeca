#include "features/chats/domain/message_markers.h"

#include "core/errors/errors.h"
#include "core/text/text.h"

#include <QStringView>

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmo::chats {
namespace {

constexpr QChar kLineBreak = QLatin1Char('\n');
constexpr QChar kBacktick = QLatin1Char('`');

// "*", "_", "~", "|" or "`"; written without branches, so that a loop over a text vectorises.
constexpr bool isMarkerUnit(char16_t c) {
  return (c == u'*') | (c == u'_') | (c == u'~') | (c == u'|') | (c == u'`');
}

// The first marker unit at or after `position`, or `size`. Eight units are tested at once where the
// processor has vector compares, as most of a text is no marker at all.
qsizetype nextMarkerUnit(const char16_t* data, qsizetype position, qsizetype size) {
#if defined(__SSE2__)
  const __m128i star = _mm_set1_epi16(short(u'*'));
  const __m128i underscore = _mm_set1_epi16(short(u'_'));
  const __m128i tilde = _mm_set1_epi16(short(u'~'));
  const __m128i bar = _mm_set1_epi16(short(u'|'));
  const __m128i backtick = _mm_set1_epi16(short(u'`'));
  for (; position + 8 <= size; position += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + position));
    const __m128i found = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, star), _mm_cmpeq_epi16(units, underscore)),
                     _mm_or_si128(_mm_cmpeq_epi16(units, tilde), _mm_cmpeq_epi16(units, bar))),
        _mm_cmpeq_epi16(units, backtick));
    // Two mask bits per unit.
    const unsigned bits = unsigned(_mm_movemask_epi8(found));
    if (bits != 0) return position + std::countr_zero(bits) / 2;
  }
#endif
  while (position < size && !isMarkerUnit(data[position])) ++position;
  return position;
}

bool isFenceAt(const QString& text, qsizetype position) {
  return position >= 0 && position + 3 <= text.size() && text.at(position) == kBacktick &&
         text.at(position + 1) == kBacktick && text.at(position + 2) == kBacktick;
}

}  // namespace

MessageMarkerScanner::MessageMarkerScanner(FormattedMessageText text, int depthLimit)
    : _text(std::move(text)), _depthLimit(depthLimit) {
  const QString& source = _text.text();
  const QList<TextEntity>& entities = _text.entities();

  // Entities come sorted by offset, so the protected ranges fuse in one pass.
  for (const TextEntity& entity : entities) {
    switch (entity.type()) {
      case TextEntityType::code:
      case TextEntityType::codeBlock:
      case TextEntityType::link:
      case TextEntityType::dateTime:
        if (!_protected.empty() && entity.offset() <= _protected.back().second) {
          _protected.back().second = std::max(_protected.back().second, entity.end());
        } else {
          _protected.emplace_back(entity.offset(), entity.end());
        }
        break;
      default:
        break;
    }
  }

  _largestEnds.reserve(size_t(entities.size()));
  for (const TextEntity& entity : entities) {
    _largestEnds.push_back(_largestEnds.empty() ? entity.end() : std::max(_largestEnds.back(), entity.end()));
  }

  // One pass finds the delimiter candidates and the closing fence lines. A marker starts only at
  // the first unit of a run, and only a run of the right length counts: two of "*", "_", "~" or
  // "|", one or three backticks. Inside a protected range nothing does. A closing fence line
  // holds exactly "```" between two line breaks; closing fences are looked up by bisection, so
  // that many unclosed fences stay linear.
  const QChar* data = source.constData();
  const qsizetype size = source.size();
  qsizetype markerUnits = 0;
  for (qsizetype position = 0; position < size; ++position) markerUnits += isMarkerUnit(data[position].unicode());
  // A run takes one unit at least; pages of the reserve that no run reaches are never touched.
  _runs.reserve(size_t(markerUnits));
  size_t nextProtected = 0;
  const char16_t* const units = reinterpret_cast<const char16_t*>(data);
  for (qsizetype position = nextMarkerUnit(units, 0, size); position < size;
       position = nextMarkerUnit(units, position, size)) {
    const char16_t c = units[position];
    qsizetype run = 1;
    while (position + run < size && data[position + run].unicode() == c) ++run;
    std::optional<Marker> marker;
    switch (c) {
      case u'`':
        if (run == 1) marker = Marker{data[position], 1, TextEntityType::code};
        if (run == 3) {
          marker = Marker{data[position], 3, TextEntityType::codeBlock};
          if (position > 0 && data[position - 1] == kLineBreak && position + 3 < size &&
              data[position + 3] == kLineBreak && !overlapsProtected(position, position + 3)) {
            _fenceLines.push_back(position);
          }
        }
        break;
      case u'*': if (run == 2) marker = Marker{data[position], 2, TextEntityType::bold}; break;
      case u'_': if (run == 2) marker = Marker{data[position], 2, TextEntityType::italic}; break;
      case u'~': if (run == 2) marker = Marker{data[position], 2, TextEntityType::strikethrough}; break;
      default: if (run == 2) marker = Marker{data[position], 2, TextEntityType::spoiler}; break;
    }
    if (marker) {
      while (nextProtected < _protected.size() && _protected[nextProtected].second <= position) ++nextProtected;
      const bool isProtected = nextProtected < _protected.size() && _protected[nextProtected].first <= position;
      if (!isProtected) _runs.push_back({position, *marker, isEscaped(position)});
    }
    position += run;
  }
}

bool MessageMarkerScanner::isEscaped(qsizetype position) const {
  const QString& source = _text.text();
  qsizetype count = 0;
  while (position - count - 1 >= 0 && source.at(position - count - 1) == QLatin1Char('\\')) ++count;
  return count % 2 == 1;
}

bool MessageMarkerScanner::overlapsProtected(qsizetype start, qsizetype end) const {
  // The fused ranges are disjoint and sorted, so the last one starting before `end` reaches
  // furthest among the candidates.
  auto it = std::lower_bound(_protected.begin(), _protected.end(), end,
                             [](const auto& range, qsizetype e) { return range.first < e; });
  if (it == _protected.begin()) return false;
  --it;
  return it->second > start;
}

bool MessageMarkerScanner::isStyleSafe(qsizetype start, qsizetype end, qsizetype pairStart,
                                       qsizetype pairEnd) const {
  const QList<TextEntity>& entities = _text.entities();
  auto first = std::lower_bound(entities.cbegin(), entities.cend(), end,
                                [](const TextEntity& e, qsizetype value) { return e.offset() < value; });
  for (qsizetype i = qsizetype(first - entities.cbegin()) - 1; i >= 0 && _largestEnds[size_t(i)] > start; --i) {
    const TextEntity& entity = entities.at(i);
    if (entity.end() > start && (entity.offset() > pairStart || entity.end() < pairEnd)) return false;
  }
  return true;
}

bool MessageMarkerScanner::delimitersAreSafe(const MessageMarkerMatch& match) const {
  return !overlapsProtected(match.openingStart, match.contentStart) &&
         !overlapsProtected(match.closingStart, match.closingEnd) &&
         isStyleSafe(match.openingStart, match.contentStart, match.openingStart, match.closingEnd) &&
         isStyleSafe(match.closingStart, match.closingEnd, match.openingStart, match.closingEnd);
}

bool MessageMarkerScanner::endsLine(qsizetype position, qsizetype rangeEnd) const {
  return position == rangeEnd || (position < rangeEnd && _text.text().at(position) == kLineBreak);
}

QList<MessageMarkerMatch> MessageMarkerScanner::scan() {
  _matches.clear();
  _overflow = false;
  // Every pair takes two runs.
  _matches.reserve(qsizetype(_runs.size() / 2));
  scanRange(0, 0, _text.text().size(), 0);
  if (_overflow) _matches.clear();
  return _matches;
}

void MessageMarkerScanner::scanRange(size_t firstRun, qsizetype from, qsizetype to, int depth) {
  if (_overflow) return;
  if (depth >= _depthLimit) {
    _overflow = true;
    return;
  }
  qsizetype position = from;
  for (size_t i = firstRun; i < _runs.size() && _runs[i].position < to; ++i) {
    const MarkerRun& run = _runs[i];
    // Passed over by a pair or a failed opener before it.
    if (run.position < position) continue;
    if (run.escaped) continue;
    position = run.position;
    const std::optional<MessageMarkerMatch> match = run.marker.isFence() ? matchFence(position, to) : matchInline(i, to);
    if (!match) {
      // An unclosed code span or fence leaves the rest of the range literal.
      if (run.marker.isBacktick()) return;
      position += run.marker.length;
      continue;
    }
    _matches.append(*match);
    if (match->type != TextEntityType::code && match->type != TextEntityType::codeBlock) {
      // The content starts right after the opening run, so its first run is the next one.
      scanRange(i + 1, match->contentStart, match->contentEnd, depth + 1);
      if (_overflow) return;
    }
    position = match->closingEnd;
  }
}

std::optional<MessageMarkerMatch> MessageMarkerScanner::matchInline(size_t opening, qsizetype rangeEnd) const {
  const Marker& marker = _runs[opening].marker;
  const qsizetype position = _runs[opening].position;
  const qsizetype openingEnd = position + marker.length;
  if (overlapsProtected(position, openingEnd)) return std::nullopt;

  qsizetype closing = -1;
  qsizetype q = openingEnd;
  for (size_t i = opening + 1; i < _runs.size() && _runs[i].position < rangeEnd; ++i) {
    const MarkerRun& candidate = _runs[i];
    // Inside a code span passed over below.
    if (candidate.position < q) continue;
    q = candidate.position;
    if (candidate.marker == marker && !candidate.escaped && q + marker.length <= rangeEnd &&
        !overlapsProtected(q, q + marker.length)) {
      closing = q;
      break;
    }
    // A closing delimiter is never taken from inside code.
    if (!marker.isSingleBacktick() && candidate.marker.isBacktick() && !candidate.escaped) {
      const std::optional<MessageMarkerMatch> code =
          candidate.marker.isFence() ? matchFence(q, rangeEnd) : matchInline(i, rangeEnd);
      if (code) q = code->closingEnd;
    }
  }
  if (closing < 0 || closing == openingEnd) return std::nullopt;

  MessageMarkerMatch match{position, openingEnd, closing, closing, closing + marker.length, marker.type,
                           std::nullopt};
  if (!isStyleSafe(match.openingStart, match.contentStart, match.openingStart, match.closingEnd) ||
      !isStyleSafe(match.closingStart, match.closingEnd, match.openingStart, match.closingEnd)) {
    return std::nullopt;
  }
  return match;
}

qsizetype MessageMarkerScanner::closingFenceLine(qsizetype from, qsizetype rangeEnd) const {
  // A fence line followed by a line break inside the range...
  auto it = std::lower_bound(_fenceLines.begin(), _fenceLines.end(), from);
  if (it != _fenceLines.end() && *it + 3 < rangeEnd) return *it;
  // ...or one that ends exactly where the range ends.
  const QString& source = _text.text();
  const qsizetype last = rangeEnd - 3;
  if (last >= from && last >= 1 && source.at(last - 1) == kLineBreak && isFenceAt(source, last) &&
      !overlapsProtected(last, rangeEnd)) {
    return last;
  }
  return -1;
}

std::optional<MessageMarkerMatch> MessageMarkerScanner::matchFence(qsizetype position, qsizetype rangeEnd) const {
  const QString& source = _text.text();
  if (overlapsProtected(position, position + 3)) return std::nullopt;
  if (position > 0 && source.at(position - 1) != kLineBreak) return std::nullopt;

  const qsizetype lineBreak = source.indexOf(kLineBreak, position + 3);
  const qsizetype lineEnd = lineBreak >= 0 ? lineBreak : source.size();
  const qsizetype inLine = QStringView(source).sliced(position + 3, lineEnd - position - 3).indexOf(u"```");

  MessageMarkerMatch match;
  if (inLine >= 0) {
    // One-line fence: "```code```" alone on its line.
    const qsizetype f = position + 3 + inLine;
    if (isEscaped(f) || f == position + 3 || !endsLine(f + 3, rangeEnd)) return std::nullopt;
    match = {position, position + 3, f, f, f + 3, TextEntityType::codeBlock, std::nullopt};
  } else {
    if (lineBreak < 0 || lineBreak >= rangeEnd) return std::nullopt;
    const QString language = text::trimmed(source.mid(position + 3, lineBreak - position - 3));
    if (!language.isEmpty() && !isValidCodeLanguage(language)) return std::nullopt;
    const qsizetype closing = closingFenceLine(lineBreak + 1, rangeEnd);
    if (closing < 0 || closing - 1 <= lineBreak + 1) return std::nullopt;
    match = {position,
             lineBreak + 1,
             closing - 1,
             closing,
             closing + 3,
             TextEntityType::codeBlock,
             language.isEmpty() ? std::nullopt : std::optional<QString>(language)};
  }
  if (!delimitersAreSafe(match)) return std::nullopt;
  return match;
}

FormattedMessageText parseMessageMarkers(const FormattedMessageText& text) {
  MessageMarkerScanner scanner(text);
  const QList<MessageMarkerMatch> matches = scanner.scan();
  if (matches.isEmpty()) return text;

  const QString& source = text.text();
  qsizetype removedTotal = 0;
  for (const MessageMarkerMatch& match : matches) {
    removedTotal += (match.contentStart - match.openingStart) + (match.closingEnd - match.closingStart);
  }
  QString parsed(source.size() - removedTotal, Qt::Uninitialized);

  // One walk over the delimiters in text order copies the text between them and finds where each
  // pair's content lands. The pairs come enclosing pair first and never overlap each other's
  // delimiters, so a closing delimiter is due once the pairs inside it are done. Existing
  // entities need any position mapped: then the delimiters are kept, each with the units removed
  // up to its end, for bisection.
  struct Cut {
    qsizetype start;
    qsizetype end;
    qsizetype removedToEnd;
  };
  const bool mapsEntities = !text.entities().isEmpty();
  std::vector<Cut> cuts;
  if (mapsEntities) cuts.reserve(size_t(matches.size()) * 2);
  std::vector<std::pair<qsizetype, qsizetype>> contents(size_t(matches.size()));
  const QChar* const in = source.constData();
  QChar* out = parsed.data();
  qsizetype copied = 0;
  qsizetype removed = 0;
  const auto cut = [&](qsizetype start, qsizetype end) {
    out = std::copy(in + copied, in + start, out);
    copied = end;
    removed += end - start;
    if (mapsEntities) cuts.push_back({start, end, removed});
  };
  std::vector<qsizetype> open;
  const auto closeInnermost = [&] {
    const MessageMarkerMatch& match = matches.at(open.back());
    // The content ends at the closing delimiter, or at the line break before a closing fence,
    // which no delimiter holds.
    contents[size_t(open.back())].second = match.contentEnd - removed;
    cut(match.closingStart, match.closingEnd);
    open.pop_back();
  };
  for (qsizetype k = 0; k < matches.size(); ++k) {
    const MessageMarkerMatch& match = matches.at(k);
    while (!open.empty() && matches.at(open.back()).closingStart < match.openingStart) closeInnermost();
    cut(match.openingStart, match.contentStart);
    contents[size_t(k)].first = match.contentStart - removed;
    open.push_back(k);
  }
  while (!open.empty()) closeInnermost();
  std::copy(in + copied, in + source.size(), out);

  // A position inside a delimiter lands where the delimiter was.
  const auto parsedPosition = [&cuts](qsizetype position) {
    auto it = std::upper_bound(cuts.begin(), cuts.end(), position,
                               [](qsizetype p, const Cut& cut) { return p < cut.start; });
    if (it == cuts.begin()) return position;
    --it;
    const qsizetype before = it->removedToEnd - (it->end - it->start);
    return position >= it->end ? position - it->removedToEnd : it->start - before;
  };

  // The existing entities, then one per pair; validation sorts and merges them as always, and an
  // ordered list takes its quick path there.
  QList<TextEntity> entities;
  entities.reserve(text.entities().size() + matches.size());
  for (const TextEntity& entity : text.entities()) {
    const qsizetype start = parsedPosition(entity.offset());
    const qsizetype end = parsedPosition(entity.end());
    if (end > start) entities.append(entity.withRange(start, end - start));
  }
  for (qsizetype k = 0; k < matches.size(); ++k) {
    const auto [start, end] = contents[size_t(k)];
    if (end > start) entities.append(TextEntity(matches.at(k).type, start, end - start, std::nullopt, matches.at(k).language));
  }
  if (!std::is_sorted(entities.cbegin(), entities.cend(), isOrderedBefore)) {
    std::stable_sort(entities.begin(), entities.end(), isOrderedBefore);
  }

  try {
    return FormattedMessageText(std::move(parsed), std::move(entities));
  } catch (const ArgumentError&) {
    return text;
  }
}

FormattedMessageText normalizeMessageInput(const FormattedMessageText& text) {
  return parseMessageMarkers(text).trimmed();
}

}  // namespace velmo::chats
