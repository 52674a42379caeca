/*
 * Tests a date-time with microsecond precision: its ISO 8601 writer and parser, its UTC or local
 * flag, and the ids drawn from a clock. Instants are compared as microseconds since the epoch, so
 * different spellings of one moment can be checked against a single number.
 */
#include "core/errors/errors.h"
#include "core/time/date_time.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <set>

using velmo::DateTime;

TEST(DateTime, WritesMillisecondsAndMicrosecondsOnlyWhenNonZero) {
  EXPECT_EQ(DateTime::utc(2024, 3, 1, 12, 41, 59).toIso8601(), QStringLiteral("2024-03-01T12:41:59.000Z"));
  EXPECT_EQ(DateTime::utc(2024, 3, 1, 12, 41, 59, 7, 0).toIso8601(), QStringLiteral("2024-03-01T12:41:59.007Z"));
  EXPECT_EQ(DateTime::utc(2024, 3, 1, 12, 41, 59, 7, 5).toIso8601(), QStringLiteral("2024-03-01T12:41:59.007005Z"));
  // One microsecond before the epoch must borrow from the second, giving .999999 of the previous
  // one; division that truncates towards zero would get this wrong.
  EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1).toIso8601(), QStringLiteral("1969-12-31T23:59:59.999999Z"));
}

TEST(DateTime, ReadsIso8601Variants) {
  const qint64 base = DateTime::utc(2024, 3, 1, 10, 15, 30).microsecondsSinceEpoch();
  struct Case {
    const char* text;
    // A seventh fraction digit is dropped, not rounded: .1234569 gives 123456. An offset is
    // subtracted, so 12:15:30+02:00 is 10:15:30Z, and missing seconds count as 0, which is 30
    // seconds before base.
    qint64 micros;
  } cases[] = {
      {"2024-03-01T10:15:30Z", base},
      {"2024-03-01T10:15:30.000Z", base},
      {"2024-03-01T10:15:30.123456Z", base + 123456},
      {"2024-03-01T10:15:30.1234569Z", base + 123456},
      {"2024-03-01T10:15:30,5Z", base + 500000},
      {"20240301T101530Z", base},
      {"2024-03-01 10:15:30Z", base},
      {"2024-03-01T12:15:30+02:00", base},
      {"2024-03-01T05:15:30-0500", base},
      {"2024-03-01T10:15Z", base - 30000000},
  };
  for (const auto& c : cases) {
    const DateTime parsed = DateTime::parseIso8601(QString::fromLatin1(c.text));
    EXPECT_EQ(parsed.microsecondsSinceEpoch(), c.micros) << c.text;
    EXPECT_TRUE(parsed.isUtc()) << c.text;
  }
}

TEST(DateTime, TextWithoutZoneIsLocalTimeAndRoundTrips) {
  const DateTime local = DateTime::parseIso8601(QStringLiteral("2024-03-01T10:15:30.000"));
  EXPECT_FALSE(local.isUtc());
  EXPECT_EQ(local.toIso8601(), QStringLiteral("2024-03-01T10:15:30.000"));
  // One side is UTC and the other local, so equality has to go by the instant and not by the flag.
  EXPECT_EQ(DateTime::parseIso8601(local.toUtc().toIso8601()), local);
}

TEST(DateTime, RejectsMalformedText) {
  // Out-of-range dates such as February 30 must fail instead of rolling over into the next month.
  for (const char* bad : {"", "2024", "2024-13-01", "2024-02-30", "2024-03-01T25:00Z", "2024-03-01X10:00",
                          "2024-03-01T10:15:30.Z", "2024-03-01T10:15:30Zjunk", "yesterday"}) {
    EXPECT_THROW(DateTime::parseIso8601(QString::fromLatin1(bad)), velmo::FormatError) << bad;
  }
}

TEST(DateTime, MicrosecondIdsAreStrictlyIncreasingEvenOnAFrozenClock) {
  velmo::FakeClock clock(DateTime::utc(2024, 1, 1));
  std::set<qint64> seen;
  qint64 previous = 0;
  for (int i = 0; i < 1000; ++i) {
    const qint64 id = velmo::nextMicrosecondId(clock);
    EXPECT_GT(id, previous);
    // On a stopped clock the ids run ahead of it, one step or more per call, but must not fall
    // behind it.
    EXPECT_GE(id, clock.now().microsecondsSinceEpoch());
    previous = id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
  clock.advanceMilliseconds(60000);
  // A minute is far more than the lead built up by 1000 ids, so the id returns to the clock's own
  // time.
  EXPECT_EQ(velmo::nextMicrosecondId(clock), clock.now().microsecondsSinceEpoch());
}
