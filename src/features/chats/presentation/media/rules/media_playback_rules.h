#pragma once

// The arithmetic of the playback controls and their timeline: labels, progress and seek targets,
// the speed cycle, muting, the action row's layout by width and the waveform's bars. Positions and
// durations are microseconds.

#include <QList>
#include <QString>

#include <optional>

namespace velmo::chats::media {

// "0:07 / 1:05": the position and the duration (each in whole milliseconds) as duration labels.
QString playbackTimeLabel(qint64 position, qint64 duration);
// "1×", "1.5×", "2×": whole rates without a fraction.
QString playbackSpeedLabel(double rate);
// The speed after a press: 1 from 2 or more, else half a step more (1 → 1.5 → 2 → 1).
double nextPlaybackRate(double rate);

// Position over duration in whole milliseconds, within 0..1; 0 while the duration is under 1 ms.
double playbackProgress(qint64 position, qint64 duration);
// The timeline seeks only once there is a duration.
inline bool playbackSeekable(qint64 duration) { return duration >= 1; }
// The position a fraction of the duration stands for, to the nearest whole millisecond.
qint64 playbackSeekTarget(qint64 duration, double fraction);

// The timeline's value for assistive technology: "42%".
QString timelinePercent(double value);
// One arrow, Home or End press on a timeline showing `shown`: the value to choose (arrows move by
// 0.05, within 0..1), or none for another key.
std::optional<double> timelineKeyTarget(int key, double shown);
constexpr double kTimelineStep = 0.05;

// The mute button: muting remembers the volume it silenced; unmuting restores the remembered one,
// or 100 when there is none.
struct MuteToggle {
  double volume;      // the volume to set
  double remembered;  // what to restore next time
};
MuteToggle toggleMute(double volume, double remembered);

// How the row of play button, time label and trailing actions (speed, volume group, full screen)
// fits a width: in one row; the time label above a row of the buttons; or, narrower still, the
// time label above the buttons wrapping into several runs.
struct PlaybackActionsLayout {
  enum class Mode { OneRow, Stacked, Wrapped };
  Mode mode = Mode::OneRow;
  bool volumeShown = false;
  double speedWidth = 48;
  double minimum = 0;  // the buttons alone
  double needed = 0;   // the buttons and the time label in one row
};
struct PlaybackActionsInput {
  double width = 0;
  double timeLabelWidth = 0;   // measured on one line in the time style
  double speedLabelWidth = 0;  // measured on one line in the speed style
  double actionTarget = 40;    // the platform's action size
  bool immersive = false;      // over video
  bool desktop = true;
  bool fullscreenButton = false;
};
PlaybackActionsLayout playbackActionsLayout(const PlaybackActionsInput& input);

// The bars of a waveform on a timeline `width` wide: max(floor(width / 4), 1) bars, each the
// amplitude 0..1 of its stretch of samples: the peak when there are at least as many samples as
// bars, else interpolated between the two nearest samples.
QList<double> timelineBarAmplitudes(const QList<double>& samples, double width);

}  // namespace velmo::chats::media
