#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>

namespace velmo {

// A point in time with microsecond precision (QDateTime stops at milliseconds), as microseconds
// since the Unix epoch. It remembers whether it is meant as UTC or as local time, which decides
// only how it is written; comparisons use the instant.
class DateTime {
 public:
  constexpr DateTime() = default;
  static constexpr DateTime fromMicrosecondsSinceEpoch(qint64 micros, bool utc = true) {
    return DateTime(micros, utc);
  }
  static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int millisecond = 0, int microsecond = 0);

  constexpr qint64 microsecondsSinceEpoch() const { return _micros; }
  constexpr qint64 millisecondsSinceEpoch() const {
    return _micros >= 0 ? _micros / 1000 : -((-_micros + 999) / 1000);
  }
  constexpr bool isUtc() const { return _utc; }

  constexpr DateTime toUtc() const { return DateTime(_micros, true); }
  constexpr DateTime toLocal() const { return DateTime(_micros, false); }
  constexpr DateTime addMicroseconds(qint64 delta) const { return DateTime(_micros + delta, _utc); }
  constexpr DateTime addMilliseconds(qint64 delta) const { return addMicroseconds(delta * 1000); }
  constexpr DateTime addSeconds(qint64 delta) const { return addMicroseconds(delta * 1000000); }

  // "YYYY-MM-DDTHH:MM:SS.mmm" + three more digits when the microseconds are not zero, then "Z"
  // for UTC values; a local value is written in local fields without a zone.
  QString toIso8601() const;

  // Reads any ISO-8601 date or date-time: "2024-03-01", "20240301T101500", "2024-03-01 10:15",
  // fractions with '.' or ',', "Z" or a numeric offset. A text without a zone is local time.
  // Throws FormatError("Invalid date format") otherwise.
  static DateTime parseIso8601(const QString& text);

  friend constexpr bool operator==(const DateTime& a, const DateTime& b) { return a._micros == b._micros; }
  friend constexpr std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
    return a._micros <=> b._micros;
  }

 private:
  constexpr DateTime(qint64 micros, bool utc) : _micros(micros), _utc(utc) {}
  qint64 _micros = 0;
  bool _utc = true;
};

// The source of "now". Production uses the system clock; tests inject a fake one.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() const = 0;  // always UTC
};

class SystemClock final : public Clock {
 public:
  DateTime now() const override;
  static const SystemClock& instance();
};

// A clock that only moves when told to.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(DateTime start = DateTime::utc(2024, 1, 1)) : _now(start.toUtc()) {}
  DateTime now() const override { return _now; }
  void set(DateTime value) { _now = value.toUtc(); }
  void advanceMicroseconds(qint64 micros) { _now = _now.addMicroseconds(micros); }
  void advanceMilliseconds(qint64 ms) { advanceMicroseconds(ms * 1000); }

 private:
  DateTime _now;
};

// Microsecond values for generated ids ("group-<µs>", "local-<µs>-<n>", ...): never below the
// clock's time and strictly increasing across the whole process, so that two ids made within the
// same microsecond never collide. Thread-safe.
qint64 nextMicrosecondId(const Clock& clock);

}  // namespace velmo
