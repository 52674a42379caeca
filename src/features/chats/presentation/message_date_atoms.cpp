#include "features/chats/presentation/message_date_atoms.h"

#include "core/platform/platform_providers.h"
#include "core/platform/time_zone.h"
#include "core/services/qml_scope.h"
#include "core/time/date_time.h"
#include "features/chats/application/chat_services.h"
#include "l10n/date_labels.h"
#include "l10n/localization.h"

#include <QQmlEngine>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <memory>

namespace velmo::chats {
namespace {

QDateTime toQt(DateTime instant) { return QDateTime::fromMSecsSinceEpoch(instant.microsecondsSinceEpoch() / 1000, QTimeZone::utc()); }

QString pluralCategory(const QString& localeName, qint64 count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(
      icu::PluralRules::forLocale(icu::Locale(localeName.toLatin1().constData()), status));
  if (U_FAILURE(status) || !rules) return count == 1 ? QStringLiteral("one") : QStringLiteral("other");
  const icu::UnicodeString keyword = rules->select(double(count));
  return QString(reinterpret_cast<const QChar*>(keyword.getBuffer()), keyword.length());
}

struct RelativeForms {
  const char16_t* enOne;
  const char16_t* enOther;
  const char16_t* ruOne;
  const char16_t* ruFew;
  const char16_t* ruMany;
};

QString relativePhrase(const QString& localeName, qint64 differenceMicros) {
  const bool future = differenceMicros >= 0;
  const qint64 magnitude = differenceMicros < 0 ? -differenceMicros : differenceMicros;
  const qint64 minutes = magnitude / 60'000'000;
  const bool russian = localeName == QLatin1String("ru");
  if (minutes == 0) return russian ? QStringLiteral("Сейчас") : QStringLiteral("Now");
  static const RelativeForms forms[] = {
      {u"in # minute", u"in # minutes", u"через # минуту", u"через # минуты", u"через # минут"},
      {u"# minute ago", u"# minutes ago", u"# минуту назад", u"# минуты назад", u"# минут назад"},
      {u"in # hour", u"in # hours", u"через # час", u"через # часа", u"через # часов"},
      {u"# hour ago", u"# hours ago", u"# час назад", u"# часа назад", u"# часов назад"},
      {u"in # day", u"in # days", u"через # день", u"через # дня", u"через # дней"},
      {u"# day ago", u"# days ago", u"# день назад", u"# дня назад", u"# дней назад"},
  };
  qint64 count = minutes;
  int unit = 0;
  if (minutes >= 60) {
    count = magnitude / 3'600'000'000LL;
    unit = 1;
    if (count >= 24) {
      count = magnitude / 86'400'000'000LL;
      unit = 2;
    }
  }
  const RelativeForms& form = forms[unit * 2 + (future ? 0 : 1)];
  const QString category = pluralCategory(russian ? QStringLiteral("ru") : QStringLiteral("en"), count);
  const char16_t* pattern = nullptr;
  if (russian) {
    pattern = category == u"one" ? form.ruOne : category == u"many" ? form.ruMany : form.ruFew;
  } else {
    pattern = category == u"one" ? form.enOne : form.enOther;
  }
  return QString::fromUtf16(pattern).replace(u'#', QString::number(count));
}

}  // namespace

MessageDateFormatter messageDateFormatterFor(const QObject* object) {
  QString localeName = QStringLiteral("en");
  std::shared_ptr<const Clock> clock;
  QTimeZone zone = QTimeZone::systemTimeZone();
  if (QQmlEngine* engine = object ? qmlEngine(object) : nullptr) {
    localeName = l10n::Localization::of(engine)->localeName();
    if (state::ProviderScope* scope = services::providerScopeOf(engine)) {
      clock = scope->read(chatClockProvider);
      zone = scope->read(platform::timeZoneProvider)->zone();
    }
  }
  return [localeName, clock, zone](const MessageDateTime& date) -> QString {
    const QDateTime instant = toQt(date.utc());
    switch (date.format()) {
      case MessageDateFormat::dateTime:
        return l10n::formatSkeleton(QStringLiteral("yMMMd"), localeName, instant, zone) + u' ' +
               l10n::formatSkeleton(QStringLiteral("Hm"), localeName, instant, zone);
      case MessageDateFormat::date:
        return l10n::formatSkeleton(QStringLiteral("yMMMd"), localeName, instant, zone);
      case MessageDateFormat::time:
        return l10n::formatSkeleton(QStringLiteral("Hm"), localeName, instant, zone);
      case MessageDateFormat::relative: {
        const DateTime now = clock ? clock->now() : SystemClock::instance().now();
        return relativePhrase(localeName, date.utc().microsecondsSinceEpoch() - now.microsecondsSinceEpoch());
      }
    }
    return QString();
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
  const QString zoneName = zone.displayName(instant, QTimeZone::LongName, QLocale(localeName));
  return l10n::formatSkeleton(QStringLiteral("yMMMMEEEEd"), localeName, instant, zone) + u' ' +
         l10n::formatSkeleton(QStringLiteral("Hms"), localeName, instant, zone) + u'\n' +
         (russian ? QStringLiteral("Часовой пояс: ") : QStringLiteral("Time zone: ")) +
         (zoneName.isEmpty() ? QString::fromUtf8(zone.id()) : zoneName);
}

}  // namespace velmo::chats
