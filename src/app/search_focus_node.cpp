/*
 * Keeps the fields in attach order as weak pointers and searches from the newest back, so a hidden
 * or destroyed field gives way to an older one.
 */
#include "app/search_focus_node.h"

#include <QQuickWindow>

namespace velmo::app {

void SearchFocusNode::attach(QQuickItem* field) {
  if (field == nullptr) return;
  // Removing it first keeps one entry per field and moves a repeat to the end.
  detach(field);
  _fields.append(field);
}

void SearchFocusNode::detach(QQuickItem* field) {
  // Also prunes entries whose field was destroyed.
  _fields.removeIf([field](const QPointer<QQuickItem>& entry) { return entry.isNull() || entry == field; });
}

QQuickItem* SearchFocusNode::field() const {
  for (auto it = _fields.crbegin(); it != _fields.crend(); ++it) {
    QQuickItem* field = *it;
    if (field && field->window() != nullptr && field->isVisible()) return field;
  }
  return nullptr;
}

void SearchFocusNode::requestFocus() {
  if (QQuickItem* target = field()) target->forceActiveFocus(Qt::ShortcutFocusReason);
}

}  // namespace velmo::app

#include "moc_search_focus_node.cpp"
