/*
 * Marks search matches in a snippet for rich text display, copying the snippet piece by piece.
 */
#include "features/chats/presentation/conversation/conversation_layout.h"

#include "core/text/case_fold.h"
#include "core/text/text.h"

namespace velmo::chats {

QString ConversationRules::highlightSnippet(const QString& snippet, const QString& query, const QString& color) const {
  // Compared as search compares, so the snippet of every message search found shows its match.
  const QList<text::TextRange> matches = text::findAllIgnoringCase(snippet, text::trimmed(query));
  QString out;
  qsizetype from = 0;
  for (const text::TextRange& match : matches) {
    // Match ranges refer to the raw snippet, so each piece is cut first and escaped afterwards.
    // Escaping first would shift them: "a<b" grows from 3 to 6 characters.
    out += QStringView(snippet).sliced(from, match.start - from).toString().toHtmlEscaped();
    out += QStringLiteral("<b><font color=\"%1\">").arg(color);
    out += QStringView(snippet).sliced(match.start, match.end - match.start).toString().toHtmlEscaped();
    out += QStringLiteral("</font></b>");
    from = match.end;
  }
  out += QStringView(snippet).sliced(from).toString().toHtmlEscaped();
  return out;
}

}  // namespace velmo::chats

#include "moc_conversation_layout.cpp"
