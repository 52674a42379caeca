#include "features/chats/presentation/editor/message_date_text.h"

#include "l10n/date_labels.h"

namespace velmo::chats {

namespace {

constexpr qint64 kMicrosPerMinute = 60'000'000LL;
constexpr qint64 kMicrosPerHour = 3'600'000'000LL;
constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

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
  // Both sides stay within about 2^53 microseconds, so the difference cannot overflow.
  const qint64 atMicros = date.unixSeconds() * 1'000'000LL;
  const qint64 nowMicros = now.toMSecsSinceEpoch() * 1000LL;
  return formatRelativeMessageTime(catalogue, atMicros - nowMicros);
}

}  // namespace velmo::chats
