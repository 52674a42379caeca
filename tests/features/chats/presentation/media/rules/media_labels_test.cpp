/*
 * Compares the text for byte sizes and playing times with tables of expected strings, with cases
 * on both sides of the points where the unit or the minute changes.
 */
#include "features/chats/presentation/media/rules/media_labels.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <limits>

namespace velmo::chats::media {
namespace {

TEST(MediaLabels, SizesUseBinaryUnitsAndAPointWhateverTheLocale) {
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {{0, "0 B"},          {512, "512 B"},         {1023, "1023 B"},       {1024, "1.0 KiB"},
               {1536, "1.5 KiB"},   {1048575, "1024.0 KiB"}, {1048576, "1.0 MiB"},  {26214400, "25.0 MiB"}};
  // A default-constructed QLocale takes the current default, so it can be put back for later
  // tests; EXPECT_EQ does not leave the loop early.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::Russian));  // whose decimal separator is a comma
  for (const auto& c : cases) EXPECT_EQ(mediaSizeLabel(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
  QLocale::setDefault(previous);
}

TEST(MediaLabels, DurationsAreWholeMinutesAndSeconds) {
  // Fractions are cut, minutes never roll over into hours, and a day is the limit: 100000 s would
  // be 1666:40.
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{-3, "0:00"},     {0, "0:00"},      {9.99, "0:09"},       {59.9, "0:59"},
               {61, "1:01"},     {3725, "62:05"},  {100000, "1440:00"},  {86400, "1440:00"},
               {std::numeric_limits<double>::quiet_NaN(), "0:00"},
               {std::numeric_limits<double>::infinity(), "1440:00"}};
  for (const auto& c : cases) EXPECT_EQ(mediaDurationLabel(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

}  // namespace
}  // namespace velmo::chats::media
