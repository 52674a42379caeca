#include "features/chats/domain/message_markers.h"

#include "core/errors/errors.h"
#include "core/text/text.h"

#include <QStringView>

#include <algorithm>

namespace velmo::chats {
namespace {

constexpr QChar kLineBreak = QLatin1Char('\n');
constexpr QChar kBacktick = QLatin1Char('`');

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

  // Closing fences are looked up by bisection, so that many unclosed fences stay linear.
  for (qsizetype d = source.indexOf(QStringLiteral("\n```\n")); d >= 0;
       d = source.indexOf(QStringLiteral("\n```\n"), d + 1)) {
    if (!overlapsProtected(d + 1, d + 4)) _fenceLines.push_back(d + 1);
  }
}

std::optional<MessageMarkerScanner::Marker> MessageMarkerScanner::markerAt(qsizetype position) const {
  const QString& source = _text.text();
  if (position < 0 || position >= source.size()) return std::nullopt;
  const QChar c = source.at(position);
  TextEntityType type;
  switch (c.unicode()) {
    case u'*': type = TextEntityType::bold; break;
    case u'_': type = TextEntityType::italic; break;
    case u'~': type = TextEntityType::strikethrough; break;
    case u'|': type = TextEntityType::spoiler; break;
    case u'`': type = TextEntityType::code; break;
    default: return std::nullopt;
  }
  // A marker starts only at the first unit of a run.
  if (position > 0 && source.at(position - 1) == c) return std::nullopt;
  qsizetype run = 1;
  while (position + run < source.size() && source.at(position + run) == c) ++run;
  if (c == kBacktick) {
    if (run == 1) return Marker{c, 1, TextEntityType::code};
    if (run == 3) return Marker{c, 3, TextEntityType::codeBlock};
    return std::nullopt;
  }
  if (run == 2) return Marker{c, 2, type};
  return std::nullopt;
}

bool MessageMarkerScanner::isEscaped(qsizetype position) const {
  const QString& source = _text.text();
  qsizetype count = 0;
  while (position - count - 1 >= 0 && source.at(position - count - 1) == QLatin1Char('\\')) ++count;
  return count % 2 == 1;
}

qsizetype MessageMarkerScanner::protectedEndAt(qsizetype position) const {
  auto it = std::upper_bound(_protected.begin(), _protected.end(), position,
                             [](qsizetype p, const auto& range) { return p < range.first; });
  if (it == _protected.begin()) return -1;
  --it;
  return position < it->second ? it->second : -1;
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
  scanRange(0, _text.text().size(), 0);
  if (_overflow) _matches.clear();
  return _matches;
}

void MessageMarkerScanner::scanRange(qsizetype from, qsizetype to, int depth) {
  if (_overflow) return;
  if (depth >= _depthLimit) {
    _overflow = true;
    return;
  }
  qsizetype position = from;
  while (position < to) {
    if (const qsizetype end = protectedEndAt(position); end >= 0) {
      position = end;
      continue;
    }
    const std::optional<Marker> marker = markerAt(position);
    if (!marker || isEscaped(position)) {
      ++position;
      continue;
    }
    const std::optional<MessageMarkerMatch> match =
        marker->isFence() ? matchFence(position, to) : matchInline(*marker, position, to);
    if (!match) {
      // An unclosed code span or fence leaves the rest of the range literal.
      if (marker->isBacktick()) return;
      position += marker->length;
      continue;
    }
    _matches.append(*match);
    if (match->type != TextEntityType::code && match->type != TextEntityType::codeBlock) {
      scanRange(match->contentStart, match->contentEnd, depth + 1);
      if (_overflow) return;
    }
    position = match->closingEnd;
  }
}

std::optional<MessageMarkerMatch> MessageMarkerScanner::matchInline(const Marker& marker, qsizetype position,
                                                                    qsizetype rangeEnd) const {
  const qsizetype openingEnd = position + marker.length;
  if (overlapsProtected(position, openingEnd)) return std::nullopt;

  qsizetype closing = -1;
  qsizetype q = openingEnd;
  while (q < rangeEnd) {
    if (const qsizetype end = protectedEndAt(q); end >= 0) {
      q = end;
      continue;
    }
    const std::optional<Marker> candidate = markerAt(q);
    if (candidate && *candidate == marker && !isEscaped(q) && q + marker.length <= rangeEnd &&
        !overlapsProtected(q, q + marker.length)) {
      closing = q;
      break;
    }
    // A closing delimiter is never taken from inside code.
    if (!marker.isSingleBacktick() && candidate && candidate->isBacktick() && !isEscaped(q)) {
      const std::optional<MessageMarkerMatch> code =
          candidate->isFence() ? matchFence(q, rangeEnd) : matchInline(*candidate, q, rangeEnd);
      if (code) {
        q = code->closingEnd;
        continue;
      }
    }
    ++q;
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
  std::vector<bool> removed(size_t(source.size()), false);
  for (const MessageMarkerMatch& match : matches) {
    for (qsizetype i = match.openingStart; i < match.contentStart; ++i) removed[size_t(i)] = true;
    for (qsizetype i = match.closingStart; i < match.closingEnd; ++i) removed[size_t(i)] = true;
  }

  std::vector<qsizetype> newPosition(size_t(source.size()) + 1, 0);
  QString parsed;
  parsed.reserve(source.size());
  for (qsizetype k = 0; k < source.size(); ++k) {
    newPosition[size_t(k) + 1] = newPosition[size_t(k)] + (removed[size_t(k)] ? 0 : 1);
    if (!removed[size_t(k)]) parsed.append(source.at(k));
  }

  QList<TextEntity> entities;
  entities.reserve(text.entities().size() + matches.size());
  for (const TextEntity& entity : text.entities()) {
    const qsizetype start = newPosition[size_t(entity.offset())];
    const qsizetype end = newPosition[size_t(entity.end())];
    if (end > start) entities.append(entity.withRange(start, end - start));
  }
  for (const MessageMarkerMatch& match : matches) {
    const qsizetype start = newPosition[size_t(match.contentStart)];
    const qsizetype end = newPosition[size_t(match.contentEnd)];
    if (end > start) entities.append(TextEntity(match.type, start, end - start, std::nullopt, match.language));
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
