/*
 * Joins a prefix, a microsecond stamp and a number into ids; the two process-wide makers each draw
 * from their own atomic counter, so calls on different threads get different numbers.
 */
#include "features/chats/application/media/staging/attachment_ids.h"

#include <atomic>

namespace velmo::chats {

QString microsecondId(const QString& prefix, const Clock& clock, quint64 number) {
  return prefix + QLatin1Char('-') + QString::number(nextMicrosecondId(clock)) + QLatin1Char('-') +
         QString::number(number);
}

QString nextStagedAttachmentId(const Clock& clock) {
  static std::atomic<quint64> counter{0};
  return microsecondId(QStringLiteral("media"), clock, ++counter);
}

QString nextAlbumId(const Clock& clock) {
  static std::atomic<quint64> counter{0};
  return microsecondId(QStringLiteral("album"), clock, ++counter);
}

}  // namespace velmo::chats
