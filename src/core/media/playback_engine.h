#pragma once

#include "core/async/timers.h"
#include "core/media/playback_snapshot.h"
#include "core/media/video_output.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::media {

// How a playback engine is made (see MediaKitPlaybackEngine for what each option sets).
struct MediaPlaybackEngineOptions {
  bool video = false;
  QString audioOutput;  // the player's audio output ("ao"); empty keeps its default
  std::shared_ptr<async::TimerService> timers;
  // The video output's path; by default the one that matches the scene graph.
  std::optional<VideoOutput::Path> videoPath;
};

// One media player playing one audio or video file: what the playback lifecycle opens, restores,
// plays, pauses and disposes, and what the playback controls observe.
//
// Positions and durations are microseconds. The signals are the engine's streams: each reports a
// change the player made (durationChanged, playingChanged, positionChanged, aspectRatioChanged,
// completedChanged: the file played to its end and stays open there)
// or an error text (errorOccurred, delivered on a later turn of the event loop, so a listener
// added later never sees texts published before).
class MediaPlaybackEngine : public QObject {
  Q_OBJECT

 public:
  // The error text of a video output that could not start: the playback cannot go on.
  static inline const QString kVideoOutputFailure = QStringLiteral("Native video output could not be initialized");
  static constexpr double kDefaultAspectRatio = 16.0 / 9.0;

  using QObject::QObject;

  // Opens `path` as the player's only item, paused at the start.
  virtual QCoro::Task<void> open(QString path) = 0;
  // Once the video output is ready: the snapshot's rate, then its volume, then a seek to its
  // position. Applies nothing once the preparation was cancelled.
  virtual QCoro::Task<void> restore(MediaPlaybackSnapshot snapshot) = 0;
  virtual QCoro::Task<void> play() = 0;
  virtual QCoro::Task<void> pause() = 0;
  // Seeks and waits until the player reports a position near the target. Does nothing for the
  // current position or after the preparation was cancelled.
  virtual QCoro::Task<void> seek(qint64 position) = 0;
  virtual QCoro::Task<void> setRate(double rate) = 0;
  virtual QCoro::Task<void> setVolume(double volume) = 0;

  virtual MediaPlaybackSnapshot snapshot() const = 0;
  // Zero until the player reports a duration.
  virtual qint64 duration() const = 0;
  // Display width over display height; 16/9 while either is missing or below 1.
  virtual double aspectRatio() const = 0;
  // The picture of a video engine; null for an audio engine.
  virtual VideoOutput* videoOutput() const = 0;

  // Ends every wait of the engine that is still pending as "not ready", at once.
  virtual void cancelPreparation() = 0;
  // Releases the player; the engine does nothing afterwards.
  virtual QCoro::Task<void> dispose() = 0;

  static bool isTerminalError(const QString& text) { return text == kVideoOutputFailure; }

 Q_SIGNALS:
  void durationChanged(qint64 duration);
  void playingChanged(bool playing);
  void positionChanged(qint64 position);
  void aspectRatioChanged(double ratio);
  void completedChanged(bool completed);
  void errorOccurred(const QString& text);
};

}  // namespace velmo::media
