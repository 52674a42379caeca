#pragma once

#include "core/async/lifetime.h"
#include "features/chats/application/media/voice/voice_recording_controller.h"
#include "features/chats/domain/prepared_attachment.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// The voice note of one composer: the hold-to-record gesture on the record button (slide left to
// cancel, up to lock), the review step that finishes a recording into a draft, and whether there
// is something to send. It owns its recording controller. Every start and every return to idle
// moves the generation on, so a finish that completes after the session moved on is dropped.
// Everything runs on the thread that made it; `changed` follows its own changes and every change
// of the controller, until it is disposed.
class ComposerVoiceSession : public QObject {
  Q_OBJECT

 public:
  // How far a held press slides (logical pixels) to cancel or to lock.
  static constexpr double kGestureDistance = 70.0;

  ComposerVoiceSession(std::unique_ptr<VoiceRecordingController> controller, std::function<void()> onShortRecording,
                       QObject* parent = nullptr);
  // Disposes.
  ~ComposerVoiceSession() override;

  VoiceRecordingController* controller() const { return _controller.get(); }
  bool isActive() const { return _active; }
  bool isLocked() const { return _locked; }
  bool isPressHeld() const { return _pressHeld; }
  bool isDisposed() const { return _disposed; }
  // 0..1: how far the held press slid towards cancelling and towards locking.
  double cancelProgress() const { return _cancelProgress; }
  double lockProgress() const { return _lockProgress; }
  // One object per finished recording: sending the same object again is the same message.
  const std::shared_ptr<const AttachmentDraft>& reviewDraft() const { return _reviewDraft; }
  bool canReview() const;
  bool canSend() const;

  // Starts a session, held (the press goes on) or locked, and the recording under it.
  QCoro::Task<void> begin(bool locked);
  // The held press moved by `offset` from where it started.
  void move(QPointF offset);
  // The held press ended: a locked session records on, one that can finish becomes a review
  // draft, a recording under one second is cancelled as too short.
  void release();
  // The press was taken away by the gesture system.
  void cancelGesture();
  // Finishes the recording into the review draft.
  QCoro::Task<void> review();
  // Ends the session and discards the recording.
  void cancel();
  // Cancels and releases the recording controller; nothing is notified after it.
  void dispose();

 signals:
  void changed();

 private:
  void shortRecording();
  void notify();

  std::unique_ptr<VoiceRecordingController> _controller;
  std::function<void()> _onShortRecording;
  bool _active = false;
  bool _locked = false;
  bool _pressHeld = false;
  bool _disposed = false;
  double _cancelProgress = 0;
  double _lockProgress = 0;
  std::shared_ptr<const AttachmentDraft> _reviewDraft;
  int _generation = 0;
  async::LifetimeGuard _lifetime;  // last: goes stale first
};

}  // namespace velmo::chats
