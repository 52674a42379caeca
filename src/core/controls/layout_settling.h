#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmo::controls {

// Qt Quick's positioners (Column, Row, Flow, Grid) place their children, and so learn their own
// size, in the window's polish pass before the next frame, not when a child changes. A list that
// makes a row (or binds a pooled row to another item) reads the row's height at once: a row built
// of positioners reports the height it had before its contents came in, the list fills its view
// with those heights and makes more rows than it shows, and the row moves a frame later.
//
// settle(root) places every positioner under root now, innermost first, so that root reports the
// height it will be drawn at. Positioners with nothing to place cost a check each.
class LayoutSettlingQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoLayoutSettling)
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE void settle(QQuickItem* root) const;
};

// The same, from C++.
void settlePositioners(QQuickItem* root);

}  // namespace velmo::controls
