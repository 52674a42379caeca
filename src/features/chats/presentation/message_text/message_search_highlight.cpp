/*
 * Passes the text on untouched and trims only the query, so offsets need no correction.
 */
#include "features/chats/presentation/message_text/message_search_highlight.h"

#include "core/text/text.h"

namespace velmo::chats {

QList<TextRange> messageSearchMatches(const QString& text, const QString& query) {
  return text::findAllIgnoringCase(text, text::trimmed(query));
}

}  // namespace velmo::chats
