/*
 * Works on QString text by UTF-16 unit while keeping surrogate pairs together. The boundary
 * functions move an offset out of the middle of a pair; trimming, the blank test and splitting all
 * rest on isWhitespace. initials chains the helpers: trim, split, first code point of each piece,
 * upper-case. No state is kept, and offsets out of range are clamped or refused, not read.
 */
#include "core/text/text.h"

namespace velmo::text {

bool isUtf16Boundary(const QString& text, qsizetype offset) noexcept {
  if (offset < 0 || offset > text.size()) return false;
  if (offset == 0 || offset == text.size()) return true;
  return !(text.at(offset - 1).isHighSurrogate() && text.at(offset).isLowSurrogate());
}

qsizetype floorBoundary(const QString& text, qsizetype offset) noexcept {
  if (offset <= 0) return 0;
  if (offset >= text.size()) return text.size();
  // One step back is enough: the unit at offset - 1 is then a high surrogate, so no pair can span
  // that place.
  return isUtf16Boundary(text, offset) ? offset : offset - 1;
}

qsizetype ceilBoundary(const QString& text, qsizetype offset) noexcept {
  if (offset <= 0) return 0;
  if (offset >= text.size()) return text.size();
  return isUtf16Boundary(text, offset) ? offset : offset + 1;
}

qsizetype codePointCount(const QString& text, qsizetype from, qsizetype to) noexcept {
  from = std::max<qsizetype>(0, from);
  to = std::min<qsizetype>(text.size(), to);
  qsizetype count = 0;
  for (qsizetype i = from; i < to; ++i) {
    // A pair cut by `to` still counts as one: a single emoji counted over [0, 1) gives 1.
    if (text.at(i).isHighSurrogate() && i + 1 < to && text.at(i + 1).isLowSurrogate()) ++i;
    ++count;
  }
  return count;
}

qsizetype codePointCount(const QString& text) noexcept { return codePointCount(text, 0, text.size()); }

qsizetype leadingWhitespace(const QString& text) noexcept {
  qsizetype i = 0;
  while (i < text.size() && isWhitespace(text.at(i))) ++i;
  return i;
}

qsizetype endWithoutTrailingWhitespace(const QString& text) noexcept {
  qsizetype e = text.size();
  while (e > 0 && isWhitespace(text.at(e - 1))) --e;
  return e;
}

QString trimmed(const QString& text) {
  const qsizetype s = leadingWhitespace(text);
  // Blank text ends here, so below this line s < e holds.
  if (s == text.size()) return QString();
  const qsizetype e = endWithoutTrailingWhitespace(text);
  if (s == 0 && e == text.size()) return text;
  return text.mid(s, e - s);
}

bool isBlank(const QString& text) noexcept { return leadingWhitespace(text) == text.size(); }

QStringList splitAtWhitespace(const QString& text) {
  QStringList pieces;
  qsizetype start = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    if (isWhitespace(text.at(i))) {
      // Leading whitespace gives an empty first piece and trailing whitespace an empty last one: "
      // a  b " becomes "", "a", "b", "". An empty text gives one empty piece.
      pieces.append(text.mid(start, i - start));
      while (i < text.size() && isWhitespace(text.at(i))) ++i;
      start = i;
    } else {
      ++i;
    }
  }
  pieces.append(text.mid(start));
  return pieces;
}

QString firstCodePoint(const QString& text) {
  if (text.isEmpty()) return QString();
  if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()) return text.left(2);
  return text.left(1);
}

QString initials(const QString& name) {
  const QString t = trimmed(name);
  if (t.isEmpty()) return QString();
  const QStringList pieces = splitAtWhitespace(t).mid(0, 2);
  QString result;
  for (const QString& piece : pieces) {
    if (!piece.isEmpty()) result += firstCodePoint(piece);
  }
  // Upper-casing can lengthen the result: "ß" becomes "SS".
  return result.toUpper();
}

}  // namespace velmo::text
