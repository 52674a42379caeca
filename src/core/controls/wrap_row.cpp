/*
 * Lays out visible children in centred runs and reports the space they need as the implicit size.
 * Setters, width changes and the child signals connected in watch() only call polish(), so several
 * changes before a frame share one updatePolish() pass, which works everything out afresh. It
 * moves children but does not resize them.
 */
#include "core/controls/wrap_row.h"

#include <algorithm>
#include <vector>

namespace velmo::controls {

WrapRow::WrapRow(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, false); }

void WrapRow::setSpacing(qreal spacing) {
  if (qFuzzyCompare(_spacing, spacing)) return;
  _spacing = spacing;
  polish();
  emit spacingChanged();
}

void WrapRow::setRunSpacing(qreal spacing) {
  if (qFuzzyCompare(_runSpacing, spacing)) return;
  _runSpacing = spacing;
  polish();
  emit runSpacingChanged();
}

void WrapRow::setMirrored(bool mirrored) {
  if (_mirrored == mirrored) return;
  _mirrored = mirrored;
  polish();
  emit mirroredChanged();
}

void WrapRow::watch(QQuickItem* child) {
  // Every change that can move a run: a child's size and whether it takes part.
  connect(child, &QQuickItem::widthChanged, this, &QQuickItem::polish);
  connect(child, &QQuickItem::heightChanged, this, &QQuickItem::polish);
  connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
}

void WrapRow::itemChange(ItemChange change, const ItemChangeData& data) {
  if (change == ItemChildAddedChange) {
    watch(data.item);
    polish();
  } else if (change == ItemChildRemovedChange) {
    // Otherwise a child given to another parent would go on polishing this row.
    disconnect(data.item, nullptr, this, nullptr);
    polish();
  }
  QQuickItem::itemChange(change, data);
}

void WrapRow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // Height plays no part in the layout.
  if (newGeometry.width() != oldGeometry.width()) polish();
}

void WrapRow::updatePolish() {
  std::vector<QQuickItem*> shown;
  for (QQuickItem* child : childItems()) {
    if (child->isVisible()) shown.push_back(child);
  }
  const qreal available = width();
  qreal top = 0;
  qreal widest = 0;
  std::size_t start = 0;
  while (start < shown.size()) {
    // A run takes items while they fit; its first item always goes in, however wide.
    qreal runWidth = shown[start]->width();
    qreal runHeight = shown[start]->height();
    std::size_t end = start + 1;
    // At width 100 and spacing 10, items 40, 40 and 30 wide break after the second: 90 fits, 130
    // does not.
    while (end < shown.size() && runWidth + _spacing + shown[end]->width() <= available) {
      runWidth += _spacing + shown[end]->width();
      runHeight = std::max(runHeight, shown[end]->height());
      ++end;
    }
    // Goes negative for an item wider than the row, which then sticks out equally on both sides.
    qreal x = (available - runWidth) / 2;
    for (std::size_t i = start; i < end; ++i) {
      QQuickItem* item = shown[i];
      // In that run the items sit at 5 and 55; mirrored, the first goes to 100 - 5 - 40 = 55 and
      // the second to 5.
      const qreal left = _mirrored ? available - x - item->width() : x;
      item->setPosition(QPointF(left, top + (runHeight - item->height()) / 2));
      x += item->width() + _spacing;
    }
    widest = std::max(widest, runWidth);
    top += runHeight + _runSpacing;
    start = end;
  }
  // Each run added a gap below itself, so the last one is taken off; with no children that would
  // give a negative height.
  setImplicitSize(widest, shown.empty() ? 0 : top - _runSpacing);
}

}  // namespace velmo::controls

#include "moc_wrap_row.cpp"
