// Message and chat-row date labels in both languages, with a pinned clock and zone.
#include "l10n/date_labels.h"

#include <gtest/gtest.h>

namespace velmo::l10n {
namespace {

const QTimeZone kBerlin("Europe/Berlin");

// ICU separates some Russian parts with no-break spaces; compare them as plain spaces.
QString plain(QString text) {
  return text.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
}

QDateTime local(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), kBerlin); }

// Formatters are kept between calls: each zone, language and skeleton must still get its own.
TEST(DateLabels, SkeletonsFormatInTheZoneAndLanguageOfEachCall) {
  const QDateTime instant(QDate(2026, 3, 5), QTime(12, 30), QTimeZone::utc());
  const QTimeZone tokyo("Asia/Tokyo");
  struct Case {
    const char* skeleton;
    const char* language;
    QTimeZone zone;
    const char* expected;
  };
  const Case cases[] = {
      {"Hm", "en", kBerlin, "13:30"}, {"Hm", "en", tokyo, "21:30"},  {"Hm", "ru", kBerlin, "13:30"},
      {"Hm", "en", kBerlin, "13:30"}, {"MMMd", "en", tokyo, "Mar 5"}, {"MMMd", "ru", tokyo, "5 мар."},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(plain(formatSkeleton(QString::fromLatin1(c.skeleton), QString::fromLatin1(c.language), instant, c.zone)),
                QString::fromUtf8(c.expected))
          << c.skeleton << " " << c.language << " " << c.zone.id().constData() << " round " << round;
    }
  }
}

TEST(DateLabels, TodayYesterdayAndOlderDaysByCalendarDay) {
  const AppLocalizationsEn en;
  const AppLocalizationsRu ru;
  const QDateTime now = local(2026, 6, 10, 12, 0);
  struct Case {
    QDateTime at;
    const char* dateEn;
    const char16_t* dateRu;
    const char* rowEn;
  };
  const Case cases[] = {
      {local(2026, 6, 9, 23, 59), "Yesterday", u"Вчера", "Yesterday"},
      {local(2026, 6, 10, 0, 1), "Today", u"Сегодня", "00:01"},
      {local(2026, 6, 8, 18, 30), "Jun 8, 2026", u"8 июн. 2026 г.", "Jun 8"},
      {local(2025, 12, 31, 9, 5), "Dec 31, 2025", u"31 дек. 2025 г.", "Dec 31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(messageDate(en, c.at.toUTC(), now.toUTC(), kBerlin), QString::fromUtf8(c.dateEn));
    EXPECT_EQ(plain(messageDate(ru, c.at.toUTC(), now.toUTC(), kBerlin)), QString::fromUtf16(c.dateRu));
    EXPECT_EQ(chatRowTime(en, c.at.toUTC(), now.toUTC(), kBerlin), QString::fromUtf8(c.rowEn));
  }
  EXPECT_EQ(messageTime(en, local(2026, 6, 10, 7, 4).toUTC(), kBerlin), QStringLiteral("07:04"));
  EXPECT_EQ(messageTime(ru, local(2026, 6, 10, 19, 45).toUTC(), kBerlin), QStringLiteral("19:45"));
  EXPECT_EQ(plain(chatRowTime(ru, local(2026, 6, 8, 18, 30).toUTC(), now.toUTC(), kBerlin)), QStringLiteral("8 июн."));
}

// 29 March 2026 has 23 hours in Berlin: 24 hours before a moment just after midnight lands two
// calendar days back, so "now minus a day" would call the real yesterday a date and the day before
// it "Yesterday".
TEST(DateLabels, YesterdayFollowsTheCalendarAcrossADaylightSavingChange) {
  const AppLocalizationsEn en;
  const QDateTime now = local(2026, 3, 30, 0, 30);
  EXPECT_EQ(messageDate(en, local(2026, 3, 29, 10, 0).toUTC(), now.toUTC(), kBerlin), QStringLiteral("Yesterday"));
  EXPECT_EQ(messageDate(en, local(2026, 3, 28, 23, 45).toUTC(), now.toUTC(), kBerlin),
            QStringLiteral("Mar 28, 2026"));
  EXPECT_EQ(chatRowTime(en, local(2026, 3, 29, 0, 10).toUTC(), now.toUTC(), kBerlin), QStringLiteral("Yesterday"));
  // The 25-hour day in autumn: 23:30 on the day before still counts as yesterday at 23:50.
  const QDateTime autumn = local(2026, 10, 25, 23, 50);
  EXPECT_EQ(messageDate(en, local(2026, 10, 24, 23, 30).toUTC(), autumn.toUTC(), kBerlin),
            QStringLiteral("Yesterday"));
}

TEST(DateLabels, SameDayComparesCalendarFieldsNotDistance) {
  EXPECT_TRUE(sameDay(local(2026, 6, 10, 0, 30), local(2026, 6, 10, 23, 30)));
  EXPECT_FALSE(sameDay(local(2026, 6, 9, 23, 58), local(2026, 6, 10, 0, 1)));
}

}  // namespace
}  // namespace velmo::l10n
