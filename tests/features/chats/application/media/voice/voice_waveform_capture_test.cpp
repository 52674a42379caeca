/*
 * Feeds VoiceWaveformCapture decibel readings with their times and checks the bars it makes of
 * them. record() turns a reading into a level from 0 to 1 and keeps the loudest one per time
 * bucket; snapshot() spreads the kept levels over bars for a given length and fills the gaps. The
 * buckets widen as a recording grows, and reset() brings the capture back to its first state.
 */
#include "features/chats/application/media/voice/voice_waveform_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmo::chats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(VoiceWaveformCaptureTest, LevelsAreDecibelsAboveMinus60OnAScaleOfOne) {
  struct Case {
    double decibels;
    std::optional<double> level;
  };
  // The level is (decibels + 60) / 60, held within 0 and 1: -45 gives 15 / 60 = 0.25 and 3 is cut
  // to 1. Negative infinity counts as silence, while NaN and positive infinity are refused and not
  // stored.
  const Case cases[] = {
      {-160, 0.0}, {-60, 0.0}, {-45, 0.25}, {-30, 0.5}, {-6, 0.9}, {0, 1.0}, {3, 1.0}, {-kInfinity, 0.0},
      {kNaN, std::nullopt}, {kInfinity, std::nullopt},
  };
  for (const Case& c : cases) {
    VoiceWaveformCapture capture;
    const std::optional<double> level = capture.record(c.decibels, 1.0);
    ASSERT_EQ(level.has_value(), c.level.has_value()) << c.decibels;
    if (level) {
      EXPECT_DOUBLE_EQ(*level, *c.level) << c.decibels;
    }
    EXPECT_EQ(capture.levelCount(), c.level ? 1 : 0) << c.decibels;
  }
}

TEST(VoiceWaveformCaptureTest, SamplesAtNoUsableTimeAreIgnored) {
  VoiceWaveformCapture capture;
  EXPECT_FALSE(capture.record(-30, -0.1));
  EXPECT_FALSE(capture.record(-30, kNaN));
  EXPECT_FALSE(capture.record(-30, kInfinity));
  EXPECT_EQ(capture.levelCount(), 0);
  // Time zero is valid; just times below it or not finite are refused.
  EXPECT_TRUE(capture.record(-30, 0.0));
}

TEST(VoiceWaveformCaptureTest, EachBucketKeepsItsLoudestLevel) {
  VoiceWaveformCapture capture;
  capture.record(-30, 0.01);  // 0.5
  capture.record(-6, 0.02);   // 0.9, same 50 ms bucket
  capture.record(-45, 0.03);  // 0.25, quieter: dropped
  capture.record(-60, 1.0);
  // The first three readings share one bucket and count as one level.
  ASSERT_EQ(capture.levelCount(), 2);
  const std::optional<VoiceWaveform> waveform = capture.snapshot(1.0);
  ASSERT_TRUE(waveform);
  EXPECT_EQ(waveform->samples(), (QList<double>{0.9, 0.0}));
}

TEST(VoiceWaveformCaptureTest, SnapshotNeedsTwoLevelsAndAFifthOfASecond) {
  VoiceWaveformCapture capture;
  capture.record(-30, 0.0);
  EXPECT_FALSE(capture.snapshot(1.0));
  capture.record(-30, 0.1);
  EXPECT_FALSE(capture.snapshot(0.19));
  EXPECT_FALSE(capture.snapshot(kNaN));
  EXPECT_FALSE(capture.snapshot(kInfinity));
  const std::optional<VoiceWaveform> waveform = capture.snapshot(0.2);
  ASSERT_TRUE(waveform);
  EXPECT_EQ(waveform->samples().size(), 2);
  EXPECT_DOUBLE_EQ(waveform->durationSeconds(), 0.2);
}

TEST(VoiceWaveformCaptureTest, EmptyBarsAreInterpolatedBetweenTheirNeighbours) {
  VoiceWaveformCapture capture;
  capture.record(-48, 0.0);  // 0.2
  capture.record(-36, 0.1);  // 0.4
  capture.record(0, 5.0);    // 1.0
  // Three bars over 6 s: the first two levels share bar 0, the last lands in bar 2; bar 1 takes the
  // line from (0.1 s, 0.4) to (5 s, 1.0) at its middle, 3 s.
  const std::optional<VoiceWaveform> waveform = capture.snapshot(6.0);
  ASSERT_TRUE(waveform);
  ASSERT_EQ(waveform->samples().size(), 3);
  EXPECT_DOUBLE_EQ(waveform->samples()[0], 0.4);
  EXPECT_NEAR(waveform->samples()[1], 0.4 + 0.6 * (2.9 / 4.9), 1e-12);
  EXPECT_DOUBLE_EQ(waveform->samples()[2], 1.0);

  // Past the last level the line stays flat.
  const std::optional<VoiceWaveform> longer = capture.snapshot(60.0);
  ASSERT_TRUE(longer);
  // Bars are now 20 s wide, so all three levels fall into bar 0, whose loudest is 1.0; bars 1 and
  // 2 carry that last level on.
  EXPECT_EQ(longer->samples(), (QList<double>{1.0, 1.0, 1.0}));
}

TEST(VoiceWaveformCaptureTest, LongRecordingsWidenTheBucketsAndStayWithinTheWaveformBounds) {
  VoiceWaveformCapture capture;
  // Five minutes of reports every 100 ms, alternating loud and quiet.
  for (int i = 0; i < 3000; ++i) capture.record(i % 2 ? 0.0 : -60.0, i * 0.1);
  // Reports 100 ms apart fill 3000 buckets at 50 ms and still 3000 at 100 ms, so the width doubles
  // twice. At 0.2 s the 300 s need about 1500.
  EXPECT_DOUBLE_EQ(capture.bucketSeconds(), 0.2);
  EXPECT_LT(capture.levelCount(), 2400);
  const std::optional<VoiceWaveform> waveform = capture.snapshot(300.0);
  ASSERT_TRUE(waveform);
  EXPECT_EQ(waveform->samples().size(), 240);
  for (double sample : waveform->samples()) {
    EXPECT_GE(sample, 0.0);
    EXPECT_LE(sample, 1.0);
  }
  // Each wide bucket kept the loud half of its pair.
  EXPECT_EQ(waveform->samples().count(1.0), 240);

  capture.reset();
  EXPECT_EQ(capture.levelCount(), 0);
  // The width must go back too, or the next recording would start with coarse buckets.
  EXPECT_DOUBLE_EQ(capture.bucketSeconds(), VoiceWaveformCapture::kInitialBucketSeconds);
}

}  // namespace
}  // namespace velmo::chats
