/*
 * Converts between microseconds since 1970 and ISO 8601 text, reads the system clock and issues
 * increasing ids. Calendar fields are always computed as if they were UTC: toIso8601 adds the
 * local offset before splitting a local time into fields, and parseIso8601 builds the fields
 * through utc() and then subtracts the offset. Malformed text ends in a FormatError thrown by
 * invalid().
 */
#include "core/time/date_time.h"

#include "core/errors/errors.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <limits>

namespace velmo {
namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
constexpr qint64 kMicrosPerDay = 86400LL * kMicrosPerSecond;

// Rounds towards minus infinity for a positive b, where plain division rounds towards zero.
// floorDiv(-1, 1000) is -1, so instants before 1970 fall in the right day or millisecond.
qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

QString pad(qint64 value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

QString yearText(int year) {
  if (year >= 0 && year <= 9999) return pad(year, 4);
  // The sign stays outside the padding: 12345 becomes "+012345" and -44 becomes "-000044".
  return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(std::abs(year), 6);
}

[[noreturn]] void invalid() { throw FormatError(QStringLiteral("Invalid date format")); }

// Offset of local time from UTC, in seconds, at the given UTC instant.
int localOffsetAt(qint64 utcMicros) {
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(floorDiv(utcMicros, 1000), QTimeZone::utc());
  return utc.toLocalTime().offsetFromUtc();
}

// A reading position over text it only refers to, so the string must outlive it. digits() demands
// an exact count of ASCII digits and throws otherwise, while take() moves on only when the
// character matches.
struct Cursor {
  const QString& s;
  qsizetype i = 0;
  bool atEnd() const { return i >= s.size(); }
  QChar peek() const { return atEnd() ? QChar() : s.at(i); }
  bool digitAt(qsizetype k) const { return k < s.size() && s.at(k) >= QLatin1Char('0') && s.at(k) <= QLatin1Char('9'); }
  int digits(int count) {
    int value = 0;
    for (int k = 0; k < count; ++k) {
      if (!digitAt(i)) invalid();
      value = value * 10 + (s.at(i).unicode() - '0');
      ++i;
    }
    return value;
  }
  bool take(QChar c) {
    if (peek() == c) {
      ++i;
      return true;
    }
    return false;
  }
};

}  // namespace

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond) {
  // Month and day may overflow like a calendar sum; QDate handles the addition.
  const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
  // Julian day numbers are used only for their difference, which is the number of days since 1
  // January 1970.
  const qint64 dayNumber = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
  const qint64 micros = dayNumber * kMicrosPerDay + qint64(hour) * 3600 * kMicrosPerSecond +
                        qint64(minute) * 60 * kMicrosPerSecond + qint64(second) * kMicrosPerSecond +
                        qint64(millisecond) * 1000 + microsecond;
  return DateTime(micros, true);
}

QString DateTime::toIso8601() const {
  qint64 fieldsMicros = _micros;
  if (!_utc) fieldsMicros += qint64(localOffsetAt(_micros)) * kMicrosPerSecond;
  const qint64 dayNumber = floorDiv(fieldsMicros, kMicrosPerDay);
  // Never negative, thanks to floorDiv: -1 microsecond is day -1 with 86399999999 microseconds,
  // shown as 23:59:59.999999 on 31 December 1969.
  const qint64 inDay = fieldsMicros - dayNumber * kMicrosPerDay;
  const QDate date = QDate::fromJulianDay(QDate(1970, 1, 1).toJulianDay() + dayNumber);
  const qint64 seconds = inDay / kMicrosPerSecond;
  const qint64 fraction = inDay % kMicrosPerSecond;
  QString out = yearText(date.year()) + QLatin1Char('-') + pad(date.month(), 2) + QLatin1Char('-') +
                pad(date.day(), 2) + QLatin1Char('T') + pad(seconds / 3600, 2) + QLatin1Char(':') +
                pad((seconds / 60) % 60, 2) + QLatin1Char(':') + pad(seconds % 60, 2) + QLatin1Char('.') +
                pad(fraction / 1000, 3);
  // Microseconds appear only when they aren't zero: a fraction of 1500 is written "001500", one of
  // 1000 just "001".
  if (fraction % 1000 != 0) out += pad(fraction % 1000, 3);
  if (_utc) out += QLatin1Char('Z');
  return out;
}

DateTime DateTime::parseIso8601(const QString& text) {
  Cursor c{text};
  // Year: four digits, or a sign and six digits.
  int year;
  if (c.peek() == QLatin1Char('+') || c.peek() == QLatin1Char('-')) {
    const bool negative = c.peek() == QLatin1Char('-');
    ++c.i;
    year = c.digits(6) * (negative ? -1 : 1);
  } else {
    year = c.digits(4);
  }
  // The first separator decides the form: "2024-02-29" and "20240229" are both read, but
  // "2024-0229" is refused.
  const bool extendedDate = c.take(QLatin1Char('-'));
  const int month = c.digits(2);
  if (extendedDate && !c.take(QLatin1Char('-'))) invalid();
  const int day = c.digits(2);
  // Checked here because utc() would carry 30 February into March without an error.
  if (month < 1 || month > 12 || day < 1 || day > QDate(year, month, 1).daysInMonth()) invalid();

  int hour = 0, minute = 0, second = 0;
  qint64 fractionMicros = 0;
  bool hasZone = false;
  qint64 zoneSeconds = 0;
  if (!c.atEnd()) {
    if (!c.take(QLatin1Char('T')) && !c.take(QLatin1Char('t')) && !c.take(QLatin1Char(' '))) invalid();
    hour = c.digits(2);
    if (c.digitAt(c.i) || c.peek() == QLatin1Char(':')) {
      const bool colon = c.take(QLatin1Char(':'));
      minute = c.digits(2);
      // Seconds must be separated in the same way as minutes; a mixed form is left unread and
      // fails at the final atEnd() check.
      if ((colon && c.peek() == QLatin1Char(':')) || (!colon && c.digitAt(c.i))) {
        if (colon) c.take(QLatin1Char(':'));
        second = c.digits(2);
        if (c.peek() == QLatin1Char('.') || c.peek() == QLatin1Char(',')) {
          ++c.i;
          if (!c.digitAt(c.i)) invalid();
          qint64 scale = 100000;
          while (c.digitAt(c.i)) {
            // Digits past the microseconds are read and dropped.
            fractionMicros += (c.s.at(c.i).unicode() - '0') * scale;
            scale /= 10;
            ++c.i;
          }
        }
      }
    }
    // Hour 24 is let through and carried by utc(), so 24:00 on 31 January is midnight on 1
    // February.
    if (hour > 24 || minute > 59 || second > 59) invalid();
    if (c.take(QLatin1Char('Z')) || c.take(QLatin1Char('z'))) {
      hasZone = true;
    } else if (c.peek() == QLatin1Char('+') || c.peek() == QLatin1Char('-')) {
      const int sign = c.peek() == QLatin1Char('-') ? -1 : 1;
      ++c.i;
      const int zh = c.digits(2);
      int zm = 0;
      if (!c.atEnd()) {
        c.take(QLatin1Char(':'));
        zm = c.digits(2);
      }
      if (zm > 59) invalid();
      hasZone = true;
      // The offset is later subtracted: 12:00+05:30 gives 19800 seconds and becomes 06:30 UTC.
      zoneSeconds = sign * (qint64(zh) * 3600 + zm * 60);
    }
    if (!c.atEnd()) invalid();
  }
  const qint64 fields = utc(year, month, day, hour, minute, second).microsecondsSinceEpoch() + fractionMicros;
  if (hasZone) return DateTime(fields - zoneSeconds * kMicrosPerSecond, true);
  // Local fields: find the instant whose local rendering has these fields.
  qint64 guess = fields - qint64(localOffsetAt(fields)) * kMicrosPerSecond;
  // The first guess used the offset at the wrong instant, so it is looked up again. Where +1
  // changes to +2 at 01:00 UTC, local 01:30 on that day first gets +2 and 23:30 UTC, then +1 and
  // the correct 00:30 UTC.
  guess = fields - qint64(localOffsetAt(guess)) * kMicrosPerSecond;
  return DateTime(guess, false);
}

DateTime SystemClock::now() const {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return DateTime::fromMicrosecondsSinceEpoch(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

const SystemClock& SystemClock::instance() {
  static const SystemClock clock;
  return clock;
}

qint64 nextMicrosecondId(const Clock& clock) {
  // Shared by all callers and clocks, so ids increase across the whole process. It starts at the
  // minimum so that previous + 1 can't overflow on the first call.
  static std::atomic<qint64> last{std::numeric_limits<qint64>::min()};
  const qint64 now = clock.now().microsecondsSinceEpoch();
  qint64 previous = last.load();
  qint64 next;
  do {
    // If the clock stands still or goes back, ids count on: after 1000, a reading of 900 gives
    // 1001. When another thread gets in first, the failed exchange reloads previous and the loop
    // computes a new value.
    next = std::max(now, previous + 1);
  } while (!last.compare_exchange_weak(previous, next));
  return next;
}

}  // namespace velmo
