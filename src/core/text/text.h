#pragma once

#include <QString>
#include <QStringList>

// Text helpers over QString. Offsets are UTF-16 code units, as everywhere in Velmo; the
// whitespace set is Velmo's own (it includes U+0085 and U+FEFF, unlike QChar::isSpace).
namespace velmo::text {

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000, U+FEFF. All of them lie in the basic multilingual plane.
constexpr bool isWhitespace(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}
inline bool isWhitespace(QChar c) noexcept { return isWhitespace(char32_t(c.unicode())); }

// True when `offset` lies within [0, size] and does not split a surrogate pair.
bool isUtf16Boundary(const QString& text, qsizetype offset) noexcept;
// The nearest boundary at or before / at or after `offset` (clamped to [0, size]).
qsizetype floorBoundary(const QString& text, qsizetype offset) noexcept;
qsizetype ceilBoundary(const QString& text, qsizetype offset) noexcept;

// Number of Unicode code points; an unpaired surrogate counts as one.
qsizetype codePointCount(const QString& text) noexcept;
// Number of code points in [from, to).
qsizetype codePointCount(const QString& text, qsizetype from, qsizetype to) noexcept;

// Units of leading whitespace, and the length without trailing whitespace.
qsizetype leadingWhitespace(const QString& text) noexcept;
qsizetype endWithoutTrailingWhitespace(const QString& text) noexcept;
QString trimmed(const QString& text);
bool isBlank(const QString& text) noexcept;

// Splits at every run of whitespace; empty pieces (leading/trailing) are kept as Qt does with
// KeepEmptyParts so callers can apply their own rule.
QStringList splitAtWhitespace(const QString& text);

// The first code point of `text` as a string (one or two units), or empty.
QString firstCodePoint(const QString& text);

// Initials of a display name: the first code points of the first two whitespace-separated words
// of the trimmed name, upper-cased; empty for an empty name.
QString initials(const QString& name);

}  // namespace velmo::text
