#include "features/chats/presentation/conversation/conversation_layout.h"

namespace velmo::chats {

QString ConversationRules::highlightSnippet(const QString& snippet, const QString& query, const QString& color) const {
  const QString needle = query.trimmed().toLower();
  if (needle.isEmpty()) return snippet.toHtmlEscaped();
  // Unit by unit, so that offsets in the lower-cased copy are offsets in the snippet.
  QString lower = snippet;
  for (QChar& unit : lower) unit = unit.toLower();
  QString out;
  qsizetype from = 0;
  while (true) {
    const qsizetype at = lower.indexOf(needle, from);
    if (at < 0) break;
    out += snippet.mid(from, at - from).toHtmlEscaped();
    out += QStringLiteral("<b><font color=\"%1\">").arg(color);
    out += snippet.mid(at, needle.size()).toHtmlEscaped();
    out += QStringLiteral("</font></b>");
    from = at + needle.size();
  }
  out += snippet.mid(from).toHtmlEscaped();
  return out;
}

}  // namespace velmo::chats

#include "moc_conversation_layout.cpp"
