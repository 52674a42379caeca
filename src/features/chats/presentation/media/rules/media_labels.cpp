/*
 * Formats byte counts and durations as short texts and maps an attachment kind to its icon, with
 * no state of its own.
 */
#include "features/chats/presentation/media/rules/media_labels.h"

#include <algorithm>
#include <cmath>

namespace velmo::chats::media {

namespace {

constexpr qint64 kKibibyte = 1024;
constexpr qint64 kMebibyte = 1024 * 1024;
constexpr double kLongestDuration = 86400;

}  // namespace

QString mediaSizeLabel(qint64 bytes) {
  if (bytes < kKibibyte) return QString::number(bytes) + QStringLiteral(" B");
  // QString::number is locale-independent: the point is always ".".
  if (bytes < kMebibyte) return QString::number(double(bytes) / double(kKibibyte), 'f', 1) + QStringLiteral(" KiB");
  return QString::number(double(bytes) / double(kMebibyte), 'f', 1) + QStringLiteral(" MiB");
}

QString mediaDurationLabel(double seconds) {
  // `std::clamp` would let a NaN through, so it is replaced first. The clamp then has to come
  // before the cast, because converting an out-of-range double to an integer is undefined. For
  // example, 3725.9 becomes 3725 and reads "62:05".
  const double truncated = std::isnan(seconds) ? 0 : std::trunc(seconds);
  const auto whole = qint64(std::clamp(truncated, 0.0, kLongestDuration));
  const qint64 remainder = whole % 60;
  return QString::number(whole / 60) + QLatin1Char(':') + (remainder < 10 ? QStringLiteral("0") : QString()) +
         QString::number(remainder);
}

VelmoIconName mediaIcon(MessageAttachmentKind kind) {
  switch (kind) {
    case MessageAttachmentKind::image:
      return VelmoIconName::image;
    case MessageAttachmentKind::video:
      return VelmoIconName::video;
    case MessageAttachmentKind::audio:
    case MessageAttachmentKind::voice:
      return VelmoIconName::mic;
    case MessageAttachmentKind::file:
      break;
  }
  // Reached for `file` and for a value outside the enumerators.
  return VelmoIconName::file;
}

}  // namespace velmo::chats::media
