#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmo::controls {

// The content position (Flickable.contentY) that shows the span [itemTop, itemTop + itemHeight]
// of the content with `margin` around it, moving the least from `contentY`: unchanged when the
// span is already in view, else just far enough. A span taller than the view shows its top. The
// result stays within the content ([originY, originY + contentHeight - viewHeight]).
qreal revealedContentY(qreal contentY, qreal viewHeight, qreal originY, qreal contentHeight, qreal itemTop,
                       qreal itemHeight, qreal margin);

// Keeps the focused control of a scrolling page in view: whenever the window's active focus moves
// onto an item inside `flickable`'s content (by Tab, by a click, or by a screen reader setting the
// focus), the flickable scrolls the least that shows the item whole. Declared inside a Flickable:
//   Flickable { id: body; VelmoFocusReveal { flickable: body } }
class FocusReveal : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoFocusReveal)
  Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
  Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)

 public:
  using QObject::QObject;

  QQuickItem* flickable() const { return _flickable; }
  void setFlickable(QQuickItem* flickable);
  qreal margin() const { return _margin; }
  void setMargin(qreal margin);

  // Scrolls `item` (inside the flickable's content) into view; false when it is not inside.
  Q_INVOKABLE bool reveal(QQuickItem* item);

 signals:
  void flickableChanged();
  void marginChanged();

 private:
  void attachToWindow();
  void focusMoved();

  QPointer<QQuickItem> _flickable;
  qreal _margin = 16;
  QMetaObject::Connection _windowConnection;
  QMetaObject::Connection _focusConnection;
};

}  // namespace velmo::controls
