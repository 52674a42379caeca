#pragma once

// Geometry of the emoji panel and of its desktop popover, in logical pixels.

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace velmo::chats {

// Emoji grid columns for an available width: one per 48 pixels, at least one.
int emojiGridColumns(qreal width);
// The drawn size of one emoji in a grid of that width: a cell's width, at most 28.
qreal emojiGlyphSize(qreal width);
// The panel never lays out lower than this; below it the panel scrolls.
inline constexpr qreal emojiPanelMinimumHeight = 160;

// The popover's box in the overlay (`overlay` wide and high) next to `anchor` (in overlay
// coordinates; none when the anchor is not laid out, which places it against the whole usable
// area). The usable area keeps 8 pixels from the edges inside the safe-area insets and above the
// larger of the bottom inset and the on-screen keyboard. The popover is at most 420 wide and
// 360 high, at least 160 high unless the area is lower, on the anchor's roomier side (above on a
// tie) 8 pixels away from it, its left edge at the anchor's, and clamped into the area.
QRectF emojiPopoverGeometry(QSizeF overlay, QMarginsF safeArea, qreal keyboardInset, std::optional<QRectF> anchor);

}  // namespace velmo::chats
