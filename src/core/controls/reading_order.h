#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmo::controls {

// Whether `items` already stand in reading order: top to bottom, and left to right within a line.
bool inReadingOrder(const QList<QQuickItem*>& items);

// Keeps the children of `container` in reading order. A screen reader walks an item's children
// in the order they were created, so a list whose delegates stay bound to their data as rows move
// (a pinned chat sliding to the top) would read in the old order; this restacks the children
// whenever one of them moves or they change, which leaves the painting alone (rows never overlap
// at rest) and puts the accessibility order back in line with the screen:
//   ListView { id: list; VelmoReadingOrder { container: list.contentItem } }
class ReadingOrder : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoReadingOrder)
  Q_PROPERTY(QQuickItem* container READ container WRITE setContainer NOTIFY containerChanged)

 public:
  using QObject::QObject;

  QQuickItem* container() const { return _container; }
  void setContainer(QQuickItem* container);

  // Restacks the container's children now; true when their order changed.
  Q_INVOKABLE bool restack();

 signals:
  void containerChanged();

 private:
  void watchChildren();
  void schedule();

  QPointer<QQuickItem> _container;
  QList<QMetaObject::Connection> _connections;
  bool _scheduled = false;
};

}  // namespace velmo::controls
