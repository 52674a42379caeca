// The playback controls' arithmetic: labels, progress, seeking, the speed cycle, muting, the
// action row's three layouts by width, the timeline's keys and the waveform's bars.
#include "features/chats/presentation/media/rules/media_playback_rules.h"

#include <gtest/gtest.h>

namespace velmo::chats::media {
namespace {

// Positions and durations are in microseconds.
constexpr qint64 kSecond = 1'000'000;

TEST(PlaybackRulesTest, LabelsShowTimeAndSpeed) {
  // The position is cut to whole seconds, so one microsecond short of 8 s still reads 0:07.
  EXPECT_EQ(playbackTimeLabel(7 * kSecond + 999'999, 65 * kSecond), QStringLiteral("0:07 / 1:05"));
  EXPECT_EQ(playbackTimeLabel(0, 0), QStringLiteral("0:00 / 0:00"));
  EXPECT_EQ(playbackSpeedLabel(1), QString::fromUtf8("1×"));
  EXPECT_EQ(playbackSpeedLabel(1.5), QString::fromUtf8("1.5×"));
  EXPECT_EQ(playbackSpeedLabel(2), QString::fromUtf8("2×"));
}

TEST(PlaybackRulesTest, TheSpeedCyclesOneToTwoInHalfSteps) {
  double rate = 1;
  QList<double> seen;
  // Each answer is fed back in as the current rate, so the list also shows 2 wrapping round to 1.
  for (int i = 0; i < 4; ++i) seen << (rate = nextPlaybackRate(rate));
  EXPECT_EQ(seen, (QList<double>{1.5, 2, 1, 1.5}));
  EXPECT_EQ(nextPlaybackRate(1.5), 2.0) << "a restored 1.5 goes on to 2";
  // A rate beyond either end of the cycle goes to 1, not to the nearest step.
  EXPECT_EQ(nextPlaybackRate(3), 1.0);
  EXPECT_EQ(nextPlaybackRate(0.5), 1.0);
}

TEST(PlaybackRulesTest, ProgressAndSeekTargetsAreInWholeMilliseconds) {
  EXPECT_DOUBLE_EQ(playbackProgress(5 * kSecond, 10 * kSecond), 0.5);
  EXPECT_DOUBLE_EQ(playbackProgress(11 * kSecond, 10 * kSecond), 1.0);
  EXPECT_DOUBLE_EQ(playbackProgress(-5, 10 * kSecond), 0.0);
  // Both values are cut to whole milliseconds first, so 999 µs counts as no duration and must not
  // be divided by.
  EXPECT_DOUBLE_EQ(playbackProgress(500, 999), 0.0) << "under a millisecond of duration";
  EXPECT_FALSE(playbackSeekable(0));
  // One microsecond is enough to be seekable, although progress over so short a duration stays 0.
  EXPECT_TRUE(playbackSeekable(1));
  // 10000 ms × 0.33333 is 3333.3 ms, which rounds to 3333 ms.
  EXPECT_EQ(playbackSeekTarget(10 * kSecond, 0.33333), 3'333'000);
  EXPECT_EQ(playbackSeekTarget(1'001'500, 0.5), 501'000) << "1001 ms × 0.5 rounds to 501 ms";
  EXPECT_EQ(playbackSeekTarget(10 * kSecond, 1.7), 10 * kSecond);
}

TEST(PlaybackRulesTest, MutingRemembersTheLastVolume) {
  // The caller keeps both results and passes them to the next toggle; without the remembered
  // volume, unmuting could not return to 35.
  MuteToggle step = toggleMute(35, 0);
  EXPECT_EQ(step.volume, 0);
  EXPECT_EQ(step.remembered, 35);
  step = toggleMute(step.volume, step.remembered);
  EXPECT_EQ(step.volume, 35);
  EXPECT_EQ(toggleMute(0, 0).volume, 100) << "muted from the start: unmuting gives 100";
}

TEST(PlaybackRulesTest, TheTimelineMovesByKeysAndReportsPercent) {
  // An arrow key moves by 0.05 of the timeline and the result is held within 0..1, so 0.02 goes
  // left to 0 and 0.98 goes right to 1.
  EXPECT_DOUBLE_EQ(*timelineKeyTarget(Qt::Key_Right, 0.5), 0.55);
  EXPECT_DOUBLE_EQ(*timelineKeyTarget(Qt::Key_Left, 0.02), 0.0);
  EXPECT_DOUBLE_EQ(*timelineKeyTarget(Qt::Key_Right, 0.98), 1.0);
  EXPECT_DOUBLE_EQ(*timelineKeyTarget(Qt::Key_Home, 0.7), 0.0);
  EXPECT_DOUBLE_EQ(*timelineKeyTarget(Qt::Key_End, 0.1), 1.0);
  // A key the timeline does not handle gives an empty optional, so a caller must test the result
  // before reading it.
  EXPECT_FALSE(timelineKeyTarget(Qt::Key_Up, 0.5).has_value());
  EXPECT_EQ(timelinePercent(0.424), QStringLiteral("42%"));
  EXPECT_EQ(timelinePercent(0.425), QStringLiteral("43%"));
  EXPECT_EQ(timelinePercent(1.4), QStringLiteral("100%"));
}

TEST(PlaybackRulesTest, TheActionRowHasThreeLayoutsByWidth) {
  PlaybackActionsInput input;
  input.timeLabelWidth = 70;
  input.speedLabelWidth = 14;  // 48 wide: the minimum speed button
  input.actionTarget = 40;
  input.immersive = true;
  input.fullscreenButton = true;
  // The cases sit on the edges: 330 is below 460, so the volume group is dropped and the row needs
  // only 226; 225 is one short of that and stacks; 143 is one short of the minimum and wraps.
  struct Case {
    double width;
    PlaybackActionsLayout::Mode mode;
    bool volume;
  };
  // Without the volume group: minimum 48 + 48 + 8 + 40 = 144, needed 144 + 70 + 12 = 226. Above
  // 460 the volume group adds 104: minimum 248, needed 330.
  const Case cases[] = {
      {600, PlaybackActionsLayout::Mode::OneRow, true},   {330, PlaybackActionsLayout::Mode::OneRow, false},
      {226, PlaybackActionsLayout::Mode::OneRow, false},  {225, PlaybackActionsLayout::Mode::Stacked, false},
      {144, PlaybackActionsLayout::Mode::Stacked, false}, {143, PlaybackActionsLayout::Mode::Wrapped, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    input.width = c.width;
    const PlaybackActionsLayout layout = playbackActionsLayout(input);
    EXPECT_EQ(layout.mode, c.mode);
    EXPECT_EQ(layout.volumeShown, c.volume);
  }
  input.width = 600;
  input.immersive = false;
  EXPECT_FALSE(playbackActionsLayout(input).volumeShown) << "never for audio";
  input.immersive = true;
  input.desktop = false;
  EXPECT_FALSE(playbackActionsLayout(input).volumeShown) << "never on mobile";
  // The speed button is its label plus 32, here 30 + 32 = 62; the label of 14 above would give 46
  // and is raised to 48.
  input.speedLabelWidth = 30;
  EXPECT_EQ(playbackActionsLayout(input).speedWidth, 62);
}

TEST(PlaybackRulesTest, AWaveformIsDrawnAsPeakOrInterpolatedBars) {
  const QList<double> two{0.2, 1.0};
  // One bar takes 4 of width, so 200 gives 50 bars. Bar i lies i / 49 of the way from the first
  // sample to the last.
  const QList<double> interpolated = timelineBarAmplitudes(two, 200);
  ASSERT_EQ(interpolated.size(), 50);
  EXPECT_DOUBLE_EQ(interpolated.first(), 0.2);
  EXPECT_DOUBLE_EQ(interpolated.last(), 1.0);
  EXPECT_NEAR(interpolated[25], 0.2 + 0.8 * 25.0 / 49.0, 1e-12);

  QList<double> many;
  // 240 samples over 25 bars is 9.6 each. Bar 17 spans 163.2 to 172.8, so its peak can only come
  // from sample 163, in which its run begins; rounding that start up would lose it.
  for (int i = 0; i < 240; ++i) many << (i % 10 == 3 ? 0.9 : 0.1);
  many[0] = 1.5;  // clamped into 0..1
  const QList<double> peaks = timelineBarAmplitudes(many, 100);
  ASSERT_EQ(peaks.size(), 25);
  EXPECT_DOUBLE_EQ(peaks.first(), 1.0);
  for (qsizetype i = 1; i < peaks.size(); ++i) EXPECT_DOUBLE_EQ(peaks[i], 0.9) << i;  // each run of 9.6 has a peak

  EXPECT_EQ(timelineBarAmplitudes(two, 2).size(), 1) << "at least one bar";
  // Without samples the width still decides the count, 40 / 4 = 10, and the bars are flat.
  EXPECT_EQ(timelineBarAmplitudes({}, 40), QList<double>(10, 0.0));
}

}  // namespace
}  // namespace velmo::chats::media
