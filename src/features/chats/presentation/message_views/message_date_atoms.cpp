/*
 * Makes the localized date texts of a message: a formatter for the date atoms within it, and a
 * longer description of a single instant with its time zone. Both work from the object passed in,
 * through which the language and zone are found.
 */
#include "features/chats/presentation/message_views/message_date_atoms.h"

#include "core/platform/platform_providers.h"
#include "core/platform/time_zone.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "core/time/date_time.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/presentation/common/chat_date_texts.h"
#include "l10n/date_labels.h"
#include "l10n/localization.h"

#include <QQmlEngine>

#include <memory>

namespace velmo::chats {
MessageDateFormatter messageDateFormatterFor(const QObject* object) {
  // The texts are looked up once, when the formatter is made, and reused for each date it formats.
  return [texts = ChatDateTexts::forObject(object)](const MessageDateTime& date) { return texts.dateAtom(date); };
}

QString messageDateDetailsFor(const QObject* object, qint64 unixSeconds) {
  // English and the system's zone serve an object without a QML engine.
  QString localeName = QStringLiteral("en");
  QTimeZone zone = QTimeZone::systemTimeZone();
  if (QQmlEngine* engine = object ? qmlEngine(object) : nullptr) {
    localeName = l10n::Localization::of(engine)->localeName();
    if (state::ProviderScope* scope = services::providerScopeOf(engine)) zone = scope->read(platform::timeZoneProvider)->zone();
  }
  const QDateTime instant = QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc());
  const bool russian = localeName == QLatin1String("ru");
  // The name is asked for this instant, so it can follow daylight saving time; when it is empty,
  // the zone's id is shown.
  const QString zoneName = zone.displayName(instant, QTimeZone::LongName, QLocale(localeName));
  return l10n::formatSkeleton(QStringLiteral("yMMMMEEEEd"), localeName, instant, zone) + u' ' +
         l10n::formatSkeleton(QStringLiteral("Hms"), localeName, instant, zone) + u'\n' +
         (russian ? QStringLiteral("Часовой пояс: ") : QStringLiteral("Time zone: ")) +
         (zoneName.isEmpty() ? QString::fromUtf8(zone.id()) : zoneName);
}

}  // namespace velmo::chats
