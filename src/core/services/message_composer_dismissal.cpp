/*
 * Keeps one dismiss callback and the dock's open flag, linking a composer to its screen.
 * Dismissing only runs the callback; the flag changes when the composer reports it or detaches.
 */
#include "core/services/message_composer_dismissal.h"

namespace velmo::services {

quint64 MessageComposerDismissal::attach(DismissCallback dismiss) {
  _dismiss = std::move(dismiss);
  return ++_handle;
}

quint64 MessageComposerDismissal::attach(const QJSValue& dismiss) {
  if (!dismiss.isCallable()) return attach(DismissCallback());
  return attach([dismiss]() mutable { dismiss.call(); });
}

void MessageComposerDismissal::detach(quint64 handle) {
  // Handles count from 1: after a second attach returns 2, a late detach(1) leaves the newer
  // callback alone.
  if (handle != _handle || !_dismiss) return;
  _dismiss = nullptr;
  updateEmojiState(false);
}

void MessageComposerDismissal::updateEmojiState(bool open) {
  if (open == _emojiOpen) return;
  _emojiOpen = open;
  emit emojiOpenChanged();
}

bool MessageComposerDismissal::dismissEmoji() {
  if (!_dismiss || !_emojiOpen) return false;
  // A copy: the callback may detach itself.
  DismissCallback dismiss = _dismiss;
  dismiss();
  return true;
}

}  // namespace velmo::services

#include "moc_message_composer_dismissal.cpp"
