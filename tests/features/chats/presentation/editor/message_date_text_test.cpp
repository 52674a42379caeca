/*
 * Checks how a date inside a message is worded, in English and Russian. The relative form is
 * tested first on bare differences in microseconds, then through formatMessageDateTime, which
 * takes the stored seconds, the current time and a zone. Passing the clock and the zone in keeps
 * the results independent of the machine that runs the tests. The last test moves both the date
 * and the clock to extremes where their difference no longer fits in 64 bits.
 */
#include "features/chats/presentation/editor/message_date_text.h"

#include <gtest/gtest.h>

namespace velmo::chats {
namespace {

// Differences are in microseconds, so one minute is 60 million.
constexpr qint64 kMinute = 60'000'000LL;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

TEST(MessageDateText, RelativePhrasesTruncateTowardZeroAndPickPluralForms) {
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsRu ru;
  struct Case {
    qint64 difference;
    const char* english;
    const char* russian;
  };
  // Positive differences lie in the future. Truncation drops the rest on both sides: minus 2.5
  // minutes reads "2 minutes ago", and one microsecond short of a day is still 23 hours. The
  // Russian column covers the three plural forms, where 21 takes the form of 1 and 22 that of 2.
  // The lowest qint64 has no positive counterpart, so negating it would overflow; its 2^63
  // microseconds are 106751991 whole days.
  const Case cases[] = {
      {0, "Now", "Сейчас"},
      {kMinute - 1, "Now", "Сейчас"},
      {-(kMinute - 1), "Now", "Сейчас"},
      {kMinute, "in 1 minute", "через 1 минуту"},
      {-kMinute, "1 minute ago", "1 минуту назад"},
      {-(2 * kMinute + kMinute / 2), "2 minutes ago", "2 минуты назад"},
      {59 * kMinute + kMinute - 1, "in 59 minutes", "через 59 минут"},
      {kHour, "in 1 hour", "через 1 час"},
      {-21 * kHour, "21 hours ago", "21 час назад"},
      {kDay - 1, "in 23 hours", "через 23 часа"},
      {-kDay, "1 day ago", "1 день назад"},
      {5 * kDay, "in 5 days", "через 5 дней"},
      {-22 * kDay, "22 days ago", "22 дня назад"},
      {std::numeric_limits<qint64>::min(), "106751991 days ago", "106751991 день назад"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difference);
    EXPECT_EQ(formatRelativeMessageTime(en, c.difference), QString::fromUtf8(c.english));
    EXPECT_EQ(formatRelativeMessageTime(ru, c.difference), QString::fromUtf8(c.russian));
  }
}

TEST(MessageDateText, AbsoluteFormatsReadTheInstantInTheGivenZone) {
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsRu ru;
  const QTimeZone berlin("Europe/Berlin");
  // 2024-03-01 23:30 UTC is already 2 March in Berlin.
  const qint64 seconds = QDateTime(QDate(2024, 3, 1), QTime(23, 30), QTimeZone::utc()).toSecsSinceEpoch();
  // Noon UTC is 12.5 hours after the instant, which truncates to the 12 hours expected of the
  // relative form.
  const QDateTime now = QDateTime(QDate(2024, 3, 2), QTime(12, 0), QTimeZone::utc());
  EXPECT_EQ(formatMessageDateTime(en, MessageDateTime(seconds, MessageDateFormat::time), now, berlin), "00:30");
  EXPECT_EQ(formatMessageDateTime(en, MessageDateTime(seconds, MessageDateFormat::date), now, berlin), "Mar 2, 2024");
  EXPECT_EQ(formatMessageDateTime(en, MessageDateTime(seconds, MessageDateFormat::dateTime), now, berlin),
            "Mar 2, 2024 00:30");
  EXPECT_EQ(formatMessageDateTime(ru, MessageDateTime(seconds, MessageDateFormat::date), now, berlin),
            QString::fromUtf8("2 мар. 2024\u202Fг."));  // ICU keeps "г." on the line
  EXPECT_EQ(formatMessageDateTime(en, MessageDateTime(seconds, MessageDateFormat::relative), now, berlin),
            "12 hours ago");
}

// A stored date may lie 8.64e18 microseconds from the epoch, and the clock may read anything
// QDateTime holds: far apart, the difference saturates instead of wrapping round to the other side.
TEST(MessageDateText, RelativeAtomsAtTheEndsOfTheRangeSaturate) {
  const l10n::AppLocalizationsEn en;
  const QTimeZone utc = QTimeZone::utc();
  constexpr qint64 kMax = MessageDateTime::kMaxUnixSeconds;
  const QDateTime today(QDate(2024, 3, 2), QTime(12, 0), utc);
  // Both about 2^63 microseconds from the latest or earliest date atom.
  const QDateTime ancient = QDateTime::fromMSecsSinceEpoch(-9'000'000'000'000'000LL, utc);
  // In microseconds this clock would be about 9.2e19, ten times what qint64 holds, so converting
  // it can overflow even before the subtraction.
  const QDateTime remote = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 100, utc);
  ASSERT_TRUE(ancient.isValid() && remote.isValid());
  struct Case {
    qint64 seconds;
    QDateTime now;
    const char* expected;
  };
  // kMax is 100000000 days from the epoch and today is 19784.5 days after it. The future case
  // leaves 99980215.5 days and the past one 100019784.5, both cut to whole days. The other rows
  // exceed the 64-bit range and stop at its end, 106751991 days, with the sign still telling past
  // from future.
  const Case cases[] = {
      {kMax, today, "in 99980215 days"},
      {-kMax, today, "100019784 days ago"},
      {kMax, ancient, "in 106751991 days"},
      {-kMax, remote, "106751991 days ago"},
      {kMax, remote, "106751991 days ago"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(formatMessageDateTime(en, MessageDateTime(c.seconds, MessageDateFormat::relative), c.now, utc),
              QString::fromUtf8(c.expected));
  }
}

}  // namespace
}  // namespace velmo::chats
