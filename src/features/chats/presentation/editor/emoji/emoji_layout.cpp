/*
 * Computes the emoji grid's columns and glyph size from a width, and the popover's box from the
 * window, its insets and an anchor.
 */
#include "features/chats/presentation/editor/emoji/emoji_layout.h"

#include <algorithm>
#include <cmath>

namespace velmo::chats {

int emojiGridColumns(qreal width) { return std::max(1, int(std::floor(std::max<qreal>(width, 0) / 48))); }

// The cap applies from a width of 28 on; a width of 20 gives one column and a glyph of 20.
qreal emojiGlyphSize(qreal width) { return std::min<qreal>(std::max<qreal>(width, 0) / emojiGridColumns(width), 28); }

QRectF emojiPopoverGeometry(QSizeF overlay, QMarginsF safeArea, qreal keyboardInset, std::optional<QRectF> anchor) {
  constexpr qreal gap = 8;
  const qreal left = safeArea.left() + gap;
  const qreal top = safeArea.top() + gap;
  const qreal right = std::max(overlay.width() - safeArea.right() - gap, gap);
  const qreal bottom = std::max(overlay.height() - std::max(safeArea.bottom(), keyboardInset) - gap, gap);
  const qreal usableWidth = std::max<qreal>(right - left, 0);
  const qreal usableHeight = std::max<qreal>(bottom - top, 0);
  const QRectF box = anchor.value_or(QRectF(QPointF(left, top), QPointF(right, bottom)));

  const qreal width = std::min<qreal>(usableWidth, 420);
  const qreal above = std::max<qreal>(box.top() - gap - top, 0);
  const qreal below = std::max<qreal>(bottom - box.bottom() - gap, 0);
  const qreal height =
      std::min(usableHeight, std::min<qreal>(std::max(std::max(above, below), std::min<qreal>(usableHeight, 160)), 360));

  // In an 800 by 600 overlay without insets, an anchor at (700, 500) sized 40 by 40 has 484 above
  // and 44 below. The height is 360, y is 500 - 8 - 360 = 132, and x is pulled back from 700 to
  // 792 - 420 = 372.
  qreal y = above >= below ? box.top() - gap - height : box.bottom() + gap;
  y = std::clamp(y, top, std::max(top, bottom - height));
  const qreal x = std::clamp(box.left(), left, std::max(left, right - width));
  return {x, y, width, height};
}

}  // namespace velmo::chats
