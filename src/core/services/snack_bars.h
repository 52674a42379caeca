#pragma once

// Snack bars from C++ view models. The main window (or a frame in it) declares the host of its
// pages as `velmoSnackBarHost` (a VelmoSnackBarHost); these helpers find the nearest one among
// the item's visual ancestors, then on its window, as VelmoUi.showSnackBar does for QML.

#include <QJSValue>
#include <QString>

class QObject;
class QQuickItem;

namespace velmo::services {

// The nearest snack bar host of `item`, or null (no host, or the item has left its window).
QObject* snackBarHostFor(const QQuickItem* item);

// Shows `text` through the nearest host of `item`, replacing whatever it shows. A persistent bar
// stays until it is hidden or replaced. `actionLabel` with `onAction` (a QML function, or
// undefined) add one action. Returns whether a host was found.
bool showSnackBar(const QQuickItem* item, const QString& text, bool persistent = false,
                  const QString& actionLabel = {}, const QJSValue& onAction = {});

// Hides the bar the nearest host of `item` shows now, if any.
void hideSnackBar(const QQuickItem* item);

}  // namespace velmo::services
