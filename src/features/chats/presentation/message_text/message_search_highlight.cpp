#include "features/chats/presentation/message_text/message_search_highlight.h"

#include "core/text/text.h"

#include <unicode/uchar.h>

namespace velmo::chats {

QString foldCaseKeepingLength(const QString& text) {
  QString folded = text;
  QChar* units = folded.data();
  const qsizetype size = folded.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar unit = units[i];
    if (unit.isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
      const char32_t lower = char32_t(u_tolower(UChar32(QChar::surrogateToUcs4(unit, units[i + 1]))));
      if (QChar::requiresSurrogates(lower)) {
        units[i] = QChar(QChar::highSurrogate(lower));
        units[i + 1] = QChar(QChar::lowSurrogate(lower));
      }
      ++i;
      continue;
    }
    // ICU's simple mapping: "İ" becomes "i" (Qt leaves characters with special casing alone).
    const char32_t lower = char32_t(u_tolower(UChar32(unit.unicode())));
    if (!QChar::requiresSurrogates(lower)) units[i] = QChar(char16_t(lower));
  }
  return folded;
}

QList<TextRange> messageSearchMatches(const QString& text, const QString& query) {
  QList<TextRange> matches;
  const QString needle = foldCaseKeepingLength(velmo::text::trimmed(query));
  if (needle.isEmpty()) return matches;
  const QString haystack = foldCaseKeepingLength(text);
  qsizetype at = haystack.indexOf(needle, 0, Qt::CaseSensitive);
  while (at >= 0) {
    matches.append({at, at + needle.size()});
    at = haystack.indexOf(needle, at + needle.size(), Qt::CaseSensitive);
  }
  return matches;
}

}  // namespace velmo::chats
