/*
 * Turns message dates into localized text for a QML object, taking language, time zone and clock
 * from the object's engine and its provider scope. One function returns a formatter to call for
 * date after date, the other builds the details string at once. Without an engine both use English
 * and the system time zone.
 */
#include "features/chats/presentation/message_date_atoms.h"

#include "core/platform/platform_providers.h"
#include "core/platform/time_zone.h"
#include "core/services/qml_scope.h"
#include "core/time/date_time.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/presentation/editor/message_date_text.h"
#include "l10n/date_labels.h"
#include "l10n/localization.h"

#include <QQmlEngine>

#include <memory>

namespace velmo::chats {
namespace {

// The division drops what is below a millisecond, the finest step QDateTime holds: 1234567
// microseconds become 1234 ms.
QDateTime toQt(DateTime instant) { return QDateTime::fromMSecsSinceEpoch(instant.microsecondsSinceEpoch() / 1000, QTimeZone::utc()); }

}  // namespace

MessageDateFormatter messageDateFormatterFor(const QObject* object) {
  const l10n::AppLocalizations* catalogue = nullptr;
  std::shared_ptr<const Clock> clock;
  QTimeZone zone = QTimeZone::systemTimeZone();
  if (QQmlEngine* engine = object ? qmlEngine(object) : nullptr) {
    catalogue = &l10n::Localization::of(engine)->catalogue();
    if (state::ProviderScope* scope = services::providerScopeOf(engine)) {
      clock = scope->read(chatClockProvider);
      zone = scope->read(platform::timeZoneProvider)->zone();
    }
  }
  // Without an engine (a designer preview) the English catalogue, owned by the formatter.
  std::shared_ptr<const l10n::AppLocalizations> owned;
  if (!catalogue) {
    owned = l10n::lookupAppLocalizations(QStringLiteral("en"));
    catalogue = owned.get();
  }
  // Catalogue and zone are fixed here, while the current time is read on each call, so a kept
  // formatter still follows the clock. Capturing `owned` keeps the fallback catalogue alive behind
  // the raw pointer; an engine's catalogue is only pointed to and must outlive the formatter.
  return [catalogue, owned, clock, zone](const MessageDateTime& date) -> QString {
    const DateTime now = clock ? clock->now() : SystemClock::instance().now();
    return formatMessageDateTime(*catalogue, date, toQt(now), zone);
  };
}

QString messageDateDetailsFor(const QObject* object, qint64 unixSeconds) {
  QString localeName = QStringLiteral("en");
  QTimeZone zone = QTimeZone::systemTimeZone();
  if (QQmlEngine* engine = object ? qmlEngine(object) : nullptr) {
    localeName = l10n::Localization::of(engine)->localeName();
    if (state::ProviderScope* scope = services::providerScopeOf(engine)) zone = scope->read(platform::timeZoneProvider)->zone();
  }
  const QDateTime instant = QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc());
  const bool russian = localeName == QLatin1String("ru");
  // Asked for at the instant itself, since a zone's name can differ between summer and winter
  // time; if it is empty, the zone's id stands in.
  const QString zoneName = zone.displayName(instant, QTimeZone::LongName, QLocale(localeName));
  return l10n::formatSkeleton(QStringLiteral("yMMMMEEEEd"), localeName, instant, zone) + u' ' +
         l10n::formatSkeleton(QStringLiteral("Hms"), localeName, instant, zone) + u'\n' +
         (russian ? QStringLiteral("Часовой пояс: ") : QStringLiteral("Time zone: ")) +
         (zoneName.isEmpty() ? QString::fromUtf8(zone.id()) : zoneName);
}

}  // namespace velmo::chats
