#include "core/controls/layout_settling.h"

#include <QMetaObject>

namespace velmo::controls {
namespace {

// Qt's positioners share a base class that Qt does not export: it is found by name among the
// item's types.
bool isPositioner(const QMetaObject* type) {
  for (const QMetaObject* t = type; t; t = t->superClass()) {
    if (qstrcmp(t->className(), "QQuickBasePositioner") == 0) return true;
  }
  return false;
}

}  // namespace

void settlePositioners(QQuickItem* root) {
  if (!root) return;
  // Children first: an outer positioner places its children at the sizes the inner ones give them.
  const QList<QQuickItem*> children = root->childItems();
  for (QQuickItem* child : children) settlePositioners(child);
  if (isPositioner(root->metaObject())) QMetaObject::invokeMethod(root, "forceLayout");
}

void LayoutSettlingQml::settle(QQuickItem* root) const { settlePositioners(root); }

}  // namespace velmo::controls

#include "moc_layout_settling.cpp"
