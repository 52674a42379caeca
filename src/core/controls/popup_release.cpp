#include "core/controls/popup_release.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

namespace velmo::controls {

void releasePopups(QObject* root) {
  if (!root) return;
  QList<QPointer<QObject>> popups;
  if (root->inherits("QQuickPopup")) popups << root;
  for (QObject* child : root->findChildren<QObject*>()) {
    if (child->inherits("QQuickPopup")) popups << child;
  }
  // Innermost first: a popup inside another goes before the one that holds it. Closing one runs
  // its handlers, which may take others with them.
  for (auto it = popups.crbegin(); it != popups.crend(); ++it) {
    QObject* popup = it->data();
    if (!popup) continue;
    // Without a parent item the popup closes and leaves its window, and with it the overlay's lists.
    popup->setProperty("parent", QVariant::fromValue<QQuickItem*>(nullptr));
  }
}

}  // namespace velmo::controls
