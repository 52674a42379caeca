#pragma once

#include <QJSValue>
#include <QObject>

#include <functional>

namespace velmo::services {

// Lets a chat screen close its composer's mobile emoji dock (on Escape, or on a back action that
// was refused) without knowing the composer. The chat screen creates one per screen and hands it
// to its composer; the composer registers the callback that closes its dock and reports the dock's
// state.
class MessageComposerDismissal final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool emojiOpen READ emojiOpen NOTIFY emojiOpenChanged)

 public:
  using DismissCallback = std::function<void()>;

  explicit MessageComposerDismissal(QObject* parent = nullptr) : QObject(parent) {}

  bool emojiOpen() const { return _emojiOpen; }
  bool hasDismissCallback() const { return bool(_dismiss); }

  // Registers the callback that closes the dock (replacing any earlier one); returns the handle
  // that detach() takes.
  quint64 attach(DismissCallback dismiss);
  // The same for a QML function.
  Q_INVOKABLE quint64 attach(const QJSValue& dismiss);
  // Forgets the callback of `handle` (when it is still the registered one) and reports the dock
  // closed.
  Q_INVOKABLE void detach(quint64 handle);
  // The dock's state; listeners hear only real changes.
  Q_INVOKABLE void updateEmojiState(bool open);
  // Closes an open dock through the registered callback: true when it did, false when no callback
  // is registered or nothing was open.
  Q_INVOKABLE bool dismissEmoji();

 signals:
  void emojiOpenChanged();

 private:
  DismissCallback _dismiss;
  quint64 _handle = 0;
  bool _emojiOpen = false;
};

}  // namespace velmo::services
