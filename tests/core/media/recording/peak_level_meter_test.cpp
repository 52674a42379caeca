#include "core/media/recording/peak_level_meter.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmo::media {
namespace {

TEST(PeakLevelMeterTest, TheLatestWholeWindowsPeakIsTheLevel) {
  struct Case {
    qint16 peak;
    double decibels;
  };
  const Case cases[] = {{0, PeakLevelMeter::kSilenceDecibels}, {1, -90.309}, {16384, -6.0206},
                        {32767, -0.000265}, {-32768, 0.0}};
  for (const Case& c : cases) {
    PeakLevelMeter meter(100);
    std::vector<qint16> window(100, 0);
    window[37] = c.peak;
    meter.add(window.data(), 99);
    EXPECT_EQ(meter.latestDecibels(), PeakLevelMeter::kSilenceDecibels) << "before the window is whole";
    meter.add(window.data() + 99, 1);
    EXPECT_NEAR(meter.latestDecibels(), c.decibels, 0.001) << c.peak;
  }
}

TEST(PeakLevelMeterTest, WindowsSpanChunksAndResetForgetsThem) {
  PeakLevelMeter meter(4);
  const std::vector<qint16> loud{0, 0, 32767, 0, 0, 0};
  const std::vector<qint16> quiet{0, 0, 64, 0, 0, 0};
  meter.add(loud.data(), 6);  // one whole window (loud), half of the next
  EXPECT_NEAR(meter.latestDecibels(), 0.0, 0.001);
  meter.add(quiet.data(), 2);  // completes the second window: silent
  EXPECT_EQ(meter.latestDecibels(), PeakLevelMeter::kSilenceDecibels);
  meter.add(loud.data(), 3);  // a loud partial window...
  meter.reset();               // ...forgotten
  EXPECT_EQ(meter.latestDecibels(), PeakLevelMeter::kSilenceDecibels);
  meter.add(quiet.data(), 4);
  EXPECT_NEAR(meter.latestDecibels(), -54.185, 0.001);
}

}  // namespace
}  // namespace velmo::media
