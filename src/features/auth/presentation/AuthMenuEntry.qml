import QtQuick
import Velmo.Controls

// One entry of an AuthMenuButton's menu: the shared menu item, checked when it is the current
// choice. Assistive technology meets a menu item with a checked state, not a push button.
VelmoMenuItem {
    id: entry

    property string value
    property bool marked: false

    width: parent ? parent.width : implicitWidth
    checkable: true
    checked: marked
    // The choice is the owner's: a click never leaves the mark where the owner did not put it.
    onToggled: checked = Qt.binding(function () { return entry.marked })
}
