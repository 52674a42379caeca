#pragma once

// Swipe to reply on phones: a horizontal drag moves the message towards the end edge; released
// far enough (64 px) and not flung back, it replies. The view draws the offset and animates it back
// to 0 when asked; on desktop platforms the gesture never starts.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

class MessageSwipeReply : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
  // The platform is a desktop one (Theme.isDesktop): the gesture stays off whatever `enabled` says.
  Q_PROPERTY(bool desktop READ desktop WRITE setDesktop NOTIFY activeChanged)
  Q_PROPERTY(bool active READ active NOTIFY activeChanged)
  // The horizontal offset in logical pixels; the view's return animation writes it.
  Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY offsetChanged)
  // The reply icon's opacity: clamp(offset / 64, 0, 1).
  Q_PROPERTY(double iconOpacity READ iconOpacity NOTIFY offsetChanged)

 public:
  static constexpr double kReplyAt = 64;
  static constexpr double kMaxOffset = 92;
  // A release at this velocity (logical pixels per second) or lower does not reply.
  static constexpr double kMinReleaseVelocity = -150;

  explicit MessageSwipeReply(QObject* parent = nullptr) : QObject(parent) {}

  bool enabled() const { return _enabled; }
  void setEnabled(bool enabled);
  bool desktop() const { return _desktop; }
  void setDesktop(bool desktop);
  bool active() const { return _enabled && !_desktop; }
  double offset() const { return _offset; }
  void setOffset(double offset);
  double iconOpacity() const;
  bool armed() const { return _armed; }

  Q_INVOKABLE void pointerDown();
  Q_INVOKABLE void pointerCancel();
  Q_INVOKABLE void dragStart();
  Q_INVOKABLE void dragUpdate(double delta);
  Q_INVOKABLE void dragEnd(double velocity);
  Q_INVOKABLE void dragCancel();
  // The message is back in place at once and a drag still running replies to nothing: the view is
  // about to show another message.
  Q_INVOKABLE void reset();

 signals:
  void enabledChanged();
  void activeChanged();
  void offsetChanged();
  // The view stops its return animation (a new touch holds the message where it is).
  void stopRequested();
  // The view animates the offset back to 0.
  void returnRequested();
  // The drag crossed the reply distance (once per drag): a selection click on phones.
  void haptic();
  void reply();

 private:
  bool _enabled = true;
  bool _desktop = true;
  bool _armed = false;
  bool _cancelled = false;
  double _offset = 0;
};

}  // namespace velmo::chats
