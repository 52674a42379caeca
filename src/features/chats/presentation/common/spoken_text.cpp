#include "features/chats/presentation/common/spoken_text.h"

namespace velmo::chats {
namespace {

bool endsSentence(const QString& text) {
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    const QChar unit = text.at(i);
    if (unit.isSpace()) continue;
    switch (unit.unicode()) {
      case u'.':
      case u'!':
      case u'?':
      case u'\u2026':  // …
      case u'\u3002':  // 。
      case u'\uFF01':  // ！
      case u'\uFF1F':  // ？
        return true;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace

QString joinSpokenSentences(const QStringList& parts) {
  QString joined;
  for (const QString& part : parts) {
    if (part.isEmpty()) continue;
    if (!joined.isEmpty()) joined += endsSentence(joined) ? QStringLiteral(" ") : QStringLiteral(". ");
    joined += part;
  }
  return joined;
}

}  // namespace velmo::chats
