#pragma once

// Opens a menu one frame after it was asked for. A context menu asked for from inside a press
// (the secondary click on a message's text) must not open while that press is still being
// delivered: the menu would take the grab of the very click that opened it. The launcher waits
// for the end of the next frame and then, only while its item is still in a window and no later
// launch replaced this one, emits `launched`.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

class MessageMenuLauncher : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The view whose mounting the launch depends on.
  Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
  // A launch is waiting for its frame.
  Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)

 public:
  explicit MessageMenuLauncher(QObject* parent = nullptr);

  QQuickItem* item() const { return _item; }
  void setItem(QQuickItem* item);
  bool pending() const { return _pending; }

  // Emits `launched` once after the next frame if the item is still mounted; a launch while one
  // is pending replaces it (one menu per click).
  Q_INVOKABLE void launch();
  // Forgets a pending launch.
  Q_INVOKABLE void cancel();

 signals:
  void itemChanged();
  void pendingChanged();
  void launched();

 private:
  void setPending(bool pending);

  QPointer<QQuickItem> _item;
  int _generation = 0;
  bool _pending = false;
};

}  // namespace velmo::chats
