/*
 * Clears the viewport flag of a short text; the text is read by property name, so a missing one
 * counts as empty.
 */
#include "core/controls/text_viewport.h"

namespace velmo::controls {

void TextViewportQml::settle(QQuickItem* text) const {
  if (!text || !(text->flags() & QQuickItem::ItemObservesViewport)) return;
  if (text->property("text").toString().size() > kLargeText) return;
  text->setFlag(QQuickItem::ItemObservesViewport, false);
}

}  // namespace velmo::controls

#include "moc_text_viewport.cpp"
