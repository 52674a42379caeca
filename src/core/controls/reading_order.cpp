/*
 * Keeps a container's child order matching the children's positions on screen. Setting the
 * container, a change in its children or a child's move leads to schedule(), which queues one
 * restack() on the event loop however many signals arrive before it runs. restack() compares the
 * current order with the positions and moves items only when they disagree.
 */
#include "core/controls/reading_order.h"

#include <algorithm>

namespace velmo::controls {
namespace {

bool readsBefore(const QQuickItem* a, const QQuickItem* b) {
  // The + 1 is there because qFuzzyCompare is unreliable near zero: y of 0 and 1e-13 count as one
  // line, so x decides.
  if (!qFuzzyCompare(a->y() + 1, b->y() + 1)) return a->y() < b->y();
  return a->x() < b->x();
}

}  // namespace

bool inReadingOrder(const QList<QQuickItem*>& items) {
  // Asks whether the later item reads strictly before the earlier one, so items at equal positions
  // count as ordered.
  for (qsizetype i = 1; i < items.size(); ++i)
    if (readsBefore(items.at(i), items.at(i - 1))) return false;
  return true;
}

void ReadingOrder::setContainer(QQuickItem* container) {
  if (_container == container) return;
  for (const auto& connection : std::as_const(_connections)) QObject::disconnect(connection);
  _connections.clear();
  _container = container;
  if (_container) {
    _connections << connect(_container, &QQuickItem::childrenChanged, this, &ReadingOrder::watchChildren);
    // Children already present emit no childrenChanged, so they are hooked up here.
    watchChildren();
  }
  emit containerChanged();
}

void ReadingOrder::watchChildren() {
  if (!_container) return;
  // One connection list for the container and its children: rebuilt whenever the children change.
  for (qsizetype i = 1; i < _connections.size(); ++i) QObject::disconnect(_connections.at(i));
  // Entry 0 is the container's own childrenChanged connection and must survive; the rest belong to
  // children.
  _connections.resize(std::min<qsizetype>(_connections.size(), 1));
  for (QQuickItem* child : _container->childItems()) {
    _connections << connect(child, &QQuickItem::yChanged, this, &ReadingOrder::schedule);
    _connections << connect(child, &QQuickItem::xChanged, this, &ReadingOrder::schedule);
  }
  schedule();
}

void ReadingOrder::schedule() {
  if (_scheduled) return;
  _scheduled = true;
  // Once per turn of the loop: a list lays out many rows in one go.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before restacking, so a move signalled during restack() can queue another pass.
        _scheduled = false;
        restack();
      },
      Qt::QueuedConnection);
}

bool ReadingOrder::restack() {
  if (!_container) return false;
  const QList<QQuickItem*> children = _container->childItems();
  if (inReadingOrder(children)) return false;
  QList<QQuickItem*> sorted = children;
  // Stable, so children at the same position keep their current relative order.
  std::stable_sort(sorted.begin(), sorted.end(), readsBefore);
  // Going front to back, each item lands behind one already placed: children at y 40, 0, 20 end as
  // 0, 20, 40.
  for (qsizetype i = 1; i < sorted.size(); ++i) sorted.at(i)->stackAfter(sorted.at(i - 1));
  return true;
}

}  // namespace velmo::controls

#include "moc_reading_order.cpp"
