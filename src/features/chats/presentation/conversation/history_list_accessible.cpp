/*
 * Swaps a history list's accessibility node for one whose children come from the rows on screen.
 * exposeShownHistoryRows marks the list, installs the factory, drops a cached node of another type
 * and attaches a watcher; from then on the factory builds the custom node for marked lists. That
 * node stores no children: each query walks shownHistoryRows again. The watcher remembers the rows
 * it last announced and sends a reorder event once they differ, so clients know to ask again.
 */
#include "features/chats/presentation/conversation/history_list_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace velmo::chats {
namespace {

// The dynamic property that marks a list read as its rows on screen.
constexpr char kShownRowsOnly[] = "_velmoShownRowsOnly";

// The attached Accessible object of `item` (a child object of Qt's own type), or null.
QObject* accessibleAttached(const QQuickItem* item) {
  // Matched by class name because the type is declared in Qt's private headers.
  for (QObject* child : item->children()) {
    if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
  }
  return nullptr;
}

// The accessible nodes a screen reader meets under `item`: each shown descendant that has a node
// of its own (Accessible properties, not ignored), the others' descendants in their place.
void shownNodesUnder(QQuickItem* item, QList<QQuickItem*>& nodes) {
  // A node ends the descent on its branch, since its own descendants are reached through it. A
  // plain wrapper holding a named bubble and a named button adds two entries, in childItems order.
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible()) continue;
    const QObject* attached = accessibleAttached(child);
    if (attached && !attached->property("ignored").toBool()) {
      nodes.append(child);
    } else {
      shownNodesUnder(child, nodes);
    }
  }
}

// The walk starts at each row's children, so Accessible properties count on items inside a
// delegate, not on its root item.
QList<QQuickItem*> shownNodes(const QQuickItem* list) {
  QList<QQuickItem*> nodes;
  for (QQuickItem* row : shownHistoryRows(list)) shownNodesUnder(row, nodes);
  return nodes;
}

class HistoryListAccessible final : public QAccessibleObject {
 public:
  explicit HistoryListAccessible(QQuickItem* list) : QAccessibleObject(list) {}

  QQuickItem* list() const { return static_cast<QQuickItem*>(object()); }

  QWindow* window() const override { return list()->window(); }

  QAccessibleInterface* parent() const override {
    QQuickWindow* window = list()->window();
    const QQuickItem* content = window ? window->contentItem() : nullptr;
    // The content item is left out, so a list with no accessible ancestor below it hangs directly
    // under the window's node.
    for (QQuickItem* at = list()->parentItem(); at && at != content; at = at->parentItem()) {
      if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(at)) return node;
    }
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
  }
  int childCount() const override { return int(shownNodes(list()).size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QQuickItem*> nodes = shownNodes(list());
    return index >= 0 && index < nodes.size() ? QAccessible::queryAccessibleInterface(nodes.at(index)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // An object that is no item casts to null, which is not in the list, so the answer is -1 as
    // for a null child.
    return child ? int(shownNodes(list()).indexOf(qobject_cast<QQuickItem*>(child->object()))) : -1;
  }
  QAccessibleInterface* focusChild() const override {
    QQuickWindow* window = list()->window();
    QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
    // isAncestorOf is false for the list itself: focus on the list shows in state(), not as a
    // focused child.
    if (!focused || !list()->isAncestorOf(focused)) return nullptr;
    // Climbs from the focused item, so one without a node reports the nearest enclosing node below
    // the list.
    for (QQuickItem* at = focused; at && at != list(); at = at->parentItem()) {
      if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(at)) return node;
    }
    return nullptr;
  }

  QString text(QAccessible::Text kind) const override {
    // Qt's own node would have read these properties; this one replaces it and must pass the
    // list's name and description on.
    const QObject* attached = accessibleAttached(list());
    if (!attached) return {};
    if (kind == QAccessible::Name) return attached->property("name").toString();
    if (kind == QAccessible::Description) return attached->property("description").toString();
    return {};
  }
  QAccessible::Role role() const override { return QAccessible::List; }
  QAccessible::State state() const override {
    QAccessible::State state;
    const QWindow* window = list()->window();
    state.invisible = !window || !window->isVisible() || !list()->isVisible();
    state.focusable = list()->activeFocusOnTab();
    state.focused = list()->hasActiveFocus();
    return state;
  }
  QRect rect() const override {
    QQuickWindow* window = list()->window();
    if (!window) return {};
    const QRectF box = list()->mapRectToScene(QRectF(0, 0, list()->width(), list()->height()));
    return QRect(window->mapToGlobal(box.topLeft().toPoint()), box.size().toSize());
  }
};

// Consulted for objects throughout the application, hence the check of the mark. Null leaves the
// object to the other factories.
QAccessibleInterface* historyListFactory(const QString&, QObject* object) {
  auto* item = qobject_cast<QQuickItem*>(object);
  return item && item->property(kShownRowsOnly).toBool() ? new HistoryListAccessible(item) : nullptr;
}

// Tells assistive technologies, once per turn of the loop, when the rows on screen changed (a
// scroll, a page, a row made or reused): only while accessibility is on.
class ShownRowsWatcher final : public QObject {
  Q_OBJECT
 public:
  explicit ShownRowsWatcher(QQuickItem* list) : QObject(list), _list(list) {
    // The view's own signals (ListView is no public C++ type).
    connect(list, SIGNAL(contentYChanged()), this, SLOT(schedule()));
    connect(list, SIGNAL(contentHeightChanged()), this, SLOT(schedule()));
    connect(list, SIGNAL(countChanged()), this, SLOT(schedule()));
    connect(list, &QQuickItem::heightChanged, this, &ShownRowsWatcher::schedule);
  }

 public slots:
  void schedule() {
    // A burst of signals in one turn leads to a single comparison. While accessibility is off
    // nothing is queued and _shown keeps its old value.
    if (_scheduled || !QAccessible::isActive()) return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
      // Cleared before the checks, or an early return would block every later schedule().
      _scheduled = false;
      if (!_list || !QAccessible::isActive()) return;
      const QList<QQuickItem*> rows = shownHistoryRows(_list);
      // A deleted row's QPointer turns null, so a new delegate at the same address still counts as
      // a change.
      QList<QPointer<QQuickItem>> now(rows.cbegin(), rows.cend());
      // Compares delegates and their order, not positions: scrolling a few pixels with the same
      // rows in view sends nothing.
      if (now == _shown) return;
      _shown = std::move(now);
      QAccessibleEvent event(_list.data(), QAccessible::ObjectReorder);
      QAccessible::updateAccessibility(&event);
    });
  }

 private:
  QPointer<QQuickItem> _list;
  QList<QPointer<QQuickItem>> _shown;
  bool _scheduled = false;
};

}  // namespace

QList<QQuickItem*> shownHistoryRows(const QQuickItem* list) {
  QList<QQuickItem*> rows;
  const QQuickItem* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
  if (!content) return rows;
  QList<std::pair<qreal, QQuickItem*>> placed;
  for (QQuickItem* row : content->childItems()) {
    if (!row->isVisible() || !row->isEnabled()) continue;
    // Children of the content item without an index, such as a header, are not delegates.
    const QVariant index = row->property("index");
    if (!index.isValid()) continue;
    QQuickItem* held = nullptr;
    // A pooled row still carries its old index, but the view returns another item or null for it.
    // If the call fails, held stays null and the row is skipped.
    QMetaObject::invokeMethod(const_cast<QQuickItem*>(list), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, held),
                              Q_ARG(int, index.toInt()));
    if (held != row) continue;
    const QRectF box = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
    // Touching an edge is not overlap. In a list 600 high, a row 40 high is left out at top -40
    // (bottom 0) and at top 600, but kept at -39 and 599.
    if (box.bottom() <= 0 || box.top() >= list->height() || box.right() <= 0 || box.left() >= list->width()) continue;
    placed.append({box.top(), row});
  }
  // childItems order does not follow position on screen, so the top edges decide.
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [top, row] : placed) rows.append(row);
  return rows;
}

void exposeShownHistoryRows(QQuickItem* list) {
  // The mark also makes a second call do nothing, which keeps it to one watcher per list.
  if (!list || list->property(kShownRowsOnly).toBool()) return;
  static const bool installed = [] {
    QAccessible::installFactory(historyListFactory);
    return true;
  }();
  Q_UNUSED(installed);
  // Must precede the query below: if no node exists yet, that query already builds the custom one,
  // and nothing has to be deleted.
  list->setProperty(kShownRowsOnly, true);
  // Qt may have made the list's usual node already (its Accessible properties announce the list as
  // it is created): that one goes, and the next question makes this one.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(list);
  if (made && !dynamic_cast<HistoryListAccessible*>(made))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  // Owned by the list as its QObject parent, and destroyed with it.
  new ShownRowsWatcher(list);
}

}  // namespace velmo::chats

#include "history_list_accessible.moc"
