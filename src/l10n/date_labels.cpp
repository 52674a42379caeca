/*
 * Turns a moment into the day and time labels of messages and chats. The label functions compare
 * local calendar days to choose between a word and a formatted text, and leave formatting to
 * formatSkeleton(), which gets its ICU pattern from patternFor(). Patterns and formatters are kept
 * in two process-wide caches, each behind its own mutex.
 */
#include "l10n/date_labels.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QHash>
#include <QMutex>

#include <memory>

namespace velmo::l10n {

namespace {

// Both conversions pass an explicit length and copy the characters, so the result does not depend
// on the source string afterwards.
icu::UnicodeString toIcu(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The best pattern of a skeleton per locale, computed once: the generator is expensive.
QString patternFor(const QString& skeleton, const QString& localeName) {
  static QMutex mutex;
  static QHash<QString, QString> cache;
  const QString key = localeName + u'|' + skeleton;
  QMutexLocker lock(&mutex);
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(localeName == QLatin1String("ru") ? "ru" : "en");
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  QString pattern;
  if (U_SUCCESS(status) && generator) {
    const icu::UnicodeString best = generator->getBestPattern(toIcu(skeleton), status);
    if (U_SUCCESS(status)) pattern = fromIcu(best);
  }
  // A failure is stored too, as an empty pattern, so the generator is not run again for this key.
  cache.insert(key, pattern);
  return pattern;
}

QDateTime inZone(const QDateTime& instant, const QTimeZone& zone) { return instant.toTimeZone(zone); }

}  // namespace

QString formatSkeleton(const QString& skeleton, const QString& localeName, const QDateTime& instant,
                       const QTimeZone& zone) {
  // A formatter per locale, skeleton and zone, made once: making one loads the locale's symbols,
  // number format and calendar, which costs far more than formatting (every history row formats
  // its time). ICU formatters are not safe to share between threads: the lock covers their use.
  static QMutex mutex;
  static QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formats;
  const QByteArray zoneId = zone.isValid() ? zone.id() : QByteArray("UTC");
  const QString language = localeName == QLatin1String("ru") ? QStringLiteral("ru") : QStringLiteral("en");
  // Called before the lock below is taken, so the two mutexes are never held together.
  const QString pattern = patternFor(skeleton, localeName);
  // The key holds the pattern, not the skeleton, so skeletons that resolve to the same pattern
  // share a formatter. The zone is part of it because each formatter gets its zone only once.
  const QString key = language + u'|' + pattern + u'|' + QString::fromLatin1(zoneId);
  QMutexLocker lock(&mutex);
  // operator[] adds an empty slot and `format` refers to it, so `formats` must not change while
  // `format` is in use.
  std::shared_ptr<icu::SimpleDateFormat>& format = formats[key];
  if (!format) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(language == QLatin1String("ru") ? "ru" : "en");
    auto made = std::make_shared<icu::SimpleDateFormat>(toIcu(pattern), locale, status);
    if (U_FAILURE(status)) {
      // Removes that empty slot; `format` is dangling after this, hence the immediate return.
      formats.remove(key);
      return {};
    }
    // The formatter takes ownership of the zone object.
    made->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    format = std::move(made);
  }
  icu::UnicodeString out;
  // UDate counts milliseconds since the epoch, so the zone that `instant` itself carries has no
  // effect here.
  format->format(UDate(instant.toMSecsSinceEpoch()), out);
  return fromIcu(out);
}

bool sameDay(const QDateTime& a, const QDateTime& b) { return a.date() == b.date(); }

bool isYesterday(const QDateTime& instant, const QDateTime& now, const QTimeZone& zone) {
  // Calendar days, not 24 hours: the day before today's date, whatever its length.
  return inZone(instant, zone).date() == inZone(now, zone).date().addDays(-1);
}

QString messageTime(const AppLocalizations& catalogue, const QDateTime& instant, const QTimeZone& zone) {
  return formatSkeleton(QStringLiteral("Hm"), catalogue.localeName(), instant, zone);
}

QString messageDate(const AppLocalizations& catalogue, const QDateTime& instant, const QDateTime& now,
                    const QTimeZone& zone) {
  // Both are moved to `zone` first because sameDay() reads each in its own. At UTC+3, 22:30 UTC on
  // 4 May is 01:30 on 5 May, so at 08:00 UTC on 5 May it is "Today".
  if (sameDay(inZone(instant, zone), inZone(now, zone))) return catalogue.text(QStringLiteral("Today"), QStringLiteral("Сегодня"));
  if (isYesterday(instant, now, zone)) return catalogue.text(QStringLiteral("Yesterday"), QStringLiteral("Вчера"));
  return formatSkeleton(QStringLiteral("yMMMd"), catalogue.localeName(), instant, zone);
}

QString chatRowTime(const AppLocalizations& catalogue, const QDateTime& instant, const QDateTime& now,
                    const QTimeZone& zone) {
  if (sameDay(inZone(instant, zone), inZone(now, zone))) return messageTime(catalogue, instant, zone);
  if (isYesterday(instant, now, zone)) return catalogue.text(QStringLiteral("Yesterday"), QStringLiteral("Вчера"));
  // Days after today end up here as well.
  return formatSkeleton(QStringLiteral("MMMd"), catalogue.localeName(), instant, zone);
}

}  // namespace velmo::l10n
