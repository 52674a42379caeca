/*
 * Scrolls a flickable so that the item taking the window's focus becomes visible. A change of
 * focus reaches reveal(), which checks that the item lies in the content, maps its bounds there
 * and has revealedContentY() work out the position. The focus connection is remade whenever the
 * flickable or its window changes.
 */
#include "core/controls/focus_reveal.h"

#include <QQuickWindow>

#include <algorithm>

namespace velmo::controls {

qreal revealedContentY(qreal contentY, qreal viewHeight, qreal originY, qreal contentHeight, qreal itemTop,
                       qreal itemHeight, qreal margin) {
  const qreal top = itemTop - margin;
  const qreal bottom = itemTop + itemHeight + margin;
  qreal wanted = contentY;
  // With contentY 100, a view of 200 and a margin of 16, an item at 350 of height 40 spans 334 to
  // 406. That ends below 300, so the position becomes 206.
  if (bottom - top > viewHeight || top < contentY) wanted = top;
  else if (bottom > contentY + viewHeight) wanted = bottom - viewHeight;
  // Content shorter than the view gives last equal to originY, which keeps the bounds of the clamp
  // in order.
  const qreal last = originY + std::max<qreal>(0, contentHeight - viewHeight);
  return std::clamp(wanted, originY, last);
}

void FocusReveal::setFlickable(QQuickItem* flickable) {
  if (_flickable == flickable) return;
  QObject::disconnect(_windowConnection);
  _flickable = flickable;
  if (_flickable)
    _windowConnection = connect(_flickable, &QQuickItem::windowChanged, this, &FocusReveal::attachToWindow);
  attachToWindow();
  emit flickableChanged();
}

void FocusReveal::setMargin(qreal margin) {
  if (qFuzzyCompare(_margin, margin)) return;
  _margin = margin;
  emit marginChanged();
}

void FocusReveal::attachToWindow() {
  QObject::disconnect(_focusConnection);
  QQuickWindow* window = _flickable ? _flickable->window() : nullptr;
  if (window) _focusConnection = connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusReveal::focusMoved);
}

void FocusReveal::focusMoved() {
  if (!_flickable || !_flickable->window()) return;
  reveal(_flickable->window()->activeFocusItem());
}

bool FocusReveal::reveal(QQuickItem* item) {
  if (!_flickable || !item) return false;
  auto* content = _flickable->property("contentItem").value<QQuickItem*>();
  if (!content) return false;
  bool inside = false;
  for (QQuickItem* at = item->parentItem(); at && !inside; at = at->parentItem()) inside = at == content;
  if (!inside) return false;
  const QRectF span = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
  const qreal contentY = _flickable->property("contentY").toReal();
  const qreal wanted = revealedContentY(contentY, _flickable->height(), _flickable->property("originY").toReal(),
                                        _flickable->property("contentHeight").toReal(), span.top(), span.height(),
                                        _margin);
  // A relative comparison does not work against 0, a common scroll position, so both sides are
  // shifted by 1.
  if (!qFuzzyCompare(wanted + 1, contentY + 1)) _flickable->setProperty("contentY", wanted);
  return true;
}

}  // namespace velmo::controls

#include "moc_focus_reveal.cpp"
