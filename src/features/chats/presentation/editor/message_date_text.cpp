#include "features/chats/presentation/editor/message_date_text.h"

#include "l10n/date_labels.h"

#include <algorithm>
#include <limits>

namespace velmo::chats {

namespace {

constexpr qint64 kMicrosPerMinute = 60'000'000LL;
constexpr qint64 kMicrosPerHour = 3'600'000'000LL;
constexpr qint64 kMicrosPerDay = 86'400'000'000LL;
constexpr qint64 kMicrosPerMilli = 1000LL;
constexpr qint64 kMicrosPerSecond = 1'000'000LL;

// `atSeconds` - `nowMillis` in microseconds, worked out in 128 bits and clamped to 64: a stored
// date may lie 8.64e18 microseconds from the epoch and the clock read anything QDateTime holds, so
// the exact difference can lie beyond 64 bits, and it must not wrap round to the other side.
qint64 saturatingDifferenceMicros(qint64 atSeconds, qint64 nowMillis) {
  __extension__ using Wide = __int128;
  const Wide difference = Wide(atSeconds) * kMicrosPerSecond - Wide(nowMillis) * kMicrosPerMilli;
  return qint64(std::clamp<Wide>(difference, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
}

}  // namespace

QString formatRelativeMessageTime(const l10n::AppLocalizations& catalogue, qint64 differenceMicros) {
  using Unit = l10n::AppLocalizations::TimeUnit;
  const bool future = differenceMicros >= 0;
  // Division truncates toward zero for either sign, so the magnitude is taken after dividing:
  // negating first could overflow at the type's minimum.
  const auto magnitude = [differenceMicros](qint64 unit) {
    const qint64 whole = differenceMicros / unit;
    return whole < 0 ? -whole : whole;
  };
  const qint64 minutes = magnitude(kMicrosPerMinute);
  if (minutes == 0) return catalogue.text(QStringLiteral("Now"), QStringLiteral("Сейчас"));
  if (minutes < 60) return catalogue.relativeTime(Unit::minutes, minutes, future);
  const qint64 hours = magnitude(kMicrosPerHour);
  if (hours < 24) return catalogue.relativeTime(Unit::hours, hours, future);
  return catalogue.relativeTime(Unit::days, magnitude(kMicrosPerDay), future);
}

QString formatMessageDateTime(const l10n::AppLocalizations& catalogue, const MessageDateTime& date,
                              const QDateTime& now, const QTimeZone& zone) {
  const QDateTime instant = QDateTime::fromSecsSinceEpoch(date.unixSeconds(), QTimeZone::utc());
  const QString& locale = catalogue.localeName();
  switch (date.format()) {
    case MessageDateFormat::dateTime:
      return l10n::formatSkeleton(QStringLiteral("yMMMd"), locale, instant, zone) + QLatin1Char(' ') +
             l10n::formatSkeleton(QStringLiteral("Hm"), locale, instant, zone);
    case MessageDateFormat::date:
      return l10n::formatSkeleton(QStringLiteral("yMMMd"), locale, instant, zone);
    case MessageDateFormat::time:
      return l10n::formatSkeleton(QStringLiteral("Hm"), locale, instant, zone);
    case MessageDateFormat::relative:
      break;
  }
  return formatRelativeMessageTime(catalogue, saturatingDifferenceMicros(date.unixSeconds(), now.toMSecsSinceEpoch()));
}

}  // namespace velmo::chats
