/*
 * Turns pointer and drag calls into an offset and signals: the view is asked to stop or run its
 * return animation, and a release may reply. A cancelled pointer blocks the reply until the next
 * pointerDown, the one place that clears the flag.
 */
#include "features/chats/presentation/conversation/message_swipe_reply.h"

#include <algorithm>

namespace velmo::chats {

void MessageSwipeReply::setEnabled(bool enabled) {
  if (_enabled == enabled) return;
  const bool wasActive = active();
  _enabled = enabled;
  emit enabledChanged();
  if (wasActive != active()) emit activeChanged();
  // Switched off mid-swipe: the message goes back.
  if (!enabled) emit returnRequested();
}

// `desktop` shares activeChanged as its notifier, so the signal goes out even when `active` stays
// the same.
void MessageSwipeReply::setDesktop(bool desktop) {
  if (_desktop == desktop) return;
  _desktop = desktop;
  emit activeChanged();
}

void MessageSwipeReply::setOffset(double offset) {
  if (_offset == offset) return;
  _offset = offset;
  emit offsetChanged();
}

double MessageSwipeReply::iconOpacity() const { return std::clamp(_offset / kReplyAt, 0.0, 1.0); }

void MessageSwipeReply::pointerDown() {
  if (!active()) return;
  _cancelled = false;
  emit stopRequested();
}

void MessageSwipeReply::pointerCancel() {
  if (!active()) return;
  _cancelled = true;
  emit returnRequested();
}

void MessageSwipeReply::dragStart() {
  if (!active()) return;
  emit stopRequested();
  // A message caught on its way back at 70 starts armed, so it does not click again.
  _armed = _offset >= kReplyAt;
}

void MessageSwipeReply::dragUpdate(double delta) {
  if (!active()) return;
  setOffset(std::clamp(_offset + delta, 0.0, kMaxOffset));
  // Dragging back below the distance does not disarm: the click sounds once per drag.
  if (_offset >= kReplyAt && !_armed) {
    _armed = true;
    emit haptic();
  }
}

void MessageSwipeReply::dragEnd(double velocity) {
  if (!active()) return;
  // Decided before returnRequested, whose handler may already change the offset. At offset 70 a
  // release at -100 replies, one at -150 does not.
  const bool replies = !_cancelled && _offset >= kReplyAt && velocity > kMinReleaseVelocity;
  emit returnRequested();
  if (replies && active()) emit reply();
}

void MessageSwipeReply::reset() {
  _armed = false;
  _cancelled = true;
  setOffset(0);
}

void MessageSwipeReply::dragCancel() {
  if (!active()) return;
  emit returnRequested();
}

}  // namespace velmo::chats

#include "moc_message_swipe_reply.cpp"
