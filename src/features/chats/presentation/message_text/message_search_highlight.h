#pragma once

// Where the in-chat search query shows in the text of one display block.

#include <QList>
#include <QString>

namespace velmo::chats {

struct TextRange {
  qsizetype start = 0;
  qsizetype end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Lower-cases code point by code point with the simple (one-to-one) mapping, so the result has
// exactly the length of the input and every offset in it is an offset in the input. Full
// lower-casing changes the length ("İ" becomes two units) and would move every later match.
QString foldCaseKeepingLength(const QString& text);

// The occurrences of the trimmed query in `text`, compared case-insensitively, from the start,
// each search going on after the end of the previous occurrence; none for a blank query.
QList<TextRange> messageSearchMatches(const QString& text, const QString& query);

}  // namespace velmo::chats
