#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

class QQuickWindow;

namespace velmo::test {

// Walks the accessibility tree of a window the way an assistive technology sees it (Qt's own
// interfaces, so it works under the offscreen platform) and lists what a screen-reader user
// could not use:
//  - a shown button, check box, radio button, switch, slider, scroll bar, menu item, tab, link or
//    text field without a name;
//  - a shown node with a press action (button, menu item, tab, link) whose press runs nothing;
//  - a hidden password readable through any node's name, description, value or text;
//  - more than one node reporting the keyboard focus.
// Each problem reads "<role> '<name>' (<object name>): <what>". Turns accessibility on.
QStringList accessibilityProblems(QQuickWindow* window);

// What a screen-reader user meets as clutter or as unnamed containers, for screens whose tests
// ask for it (listed like accessibilityProblems):
//  - a shown dialog, list or tab list without a name;
//  - a dialog or menu inside a dialog or menu of the same name (one popup read as two).
QStringList accessibilityStructureProblems(QQuickWindow* window);

// Fails the running GoogleTest test with every problem of accessibilityProblems, prefixed by
// `where` (the screen or step being checked). Returns whether there was none.
bool expectAccessibleTree(QQuickWindow* window, const QString& where = {});

// The first shown node under the window with that role and name (null when there is none).
QAccessibleInterface* findAccessible(QQuickWindow* window, QAccessible::Role role, const QString& name);

// The shown nodes under the window, in the order a screen reader walks them (depth first).
QList<QAccessibleInterface*> shownAccessibleNodes(QQuickWindow* window);

// The shown tree, one node a line, indented by depth (for failure messages and debugging).
QString dumpAccessibleTree(QQuickWindow* window);

// Runs the node's press action the way an assistive technology does; false when it has none.
bool pressAccessible(QAccessibleInterface* node);

// Whether the QML of that object handles the press action (Accessible.onPressAction, or a
// function accessiblePressAction() that Qt calls when no handler is connected).
bool handlesPressAction(QObject* object);

}  // namespace velmo::test
