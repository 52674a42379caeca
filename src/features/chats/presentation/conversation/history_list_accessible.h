#pragma once

// How assistive technologies read the history list. Qt lists an item view's accessibility
// children in the order its delegates were made, and with them every delegate the view keeps:
// the rows cached beyond the visible part, and the pooled rows that still carry the message they
// showed last (undrawn, but visible to Qt). A reader then hears rows out of order, and stale ones.
// The history's list node lists exactly the rows on screen instead, top to bottom.

#include <QList>

class QQuickItem;

namespace velmo::chats {

// Makes `list` (the history's ListView, whose delegates carry their `index`) read as the rows on
// screen from its first query by an assistive technology on, and tells assistive technologies
// when the rows on screen change. Call it before anything reads the list's accessibility.
void exposeShownHistoryRows(QQuickItem* list);

// The delegates of `list` on screen, top to bottom: shown and enabled (a row fading out after its
// removal is not), held by the list for their index (not pooled), and overlapping the list's box.
QList<QQuickItem*> shownHistoryRows(const QQuickItem* list);

}  // namespace velmo::chats
