#pragma once

// Where the in-chat search query shows in the text of one display block.

#include "core/text/case_fold.h"

#include <QList>
#include <QString>

namespace velmo::chats {

using TextRange = text::TextRange;

// The occurrences of the trimmed query in `text`, compared case-insensitively (text::
// findAllIgnoringCase, as search compares), from the start, each search going on after the end of
// the previous occurrence; none for a blank query. Offsets are the text's own.
QList<TextRange> messageSearchMatches(const QString& text, const QString& query);

}  // namespace velmo::chats
