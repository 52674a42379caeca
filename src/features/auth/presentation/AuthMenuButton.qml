import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// An icon button that opens a popup menu of AuthMenuEntry items (shared menu items, checked when
// chosen). `marked` is read from `readChoice()` when the menu opens; the entries compare their
// value with it.
Item {
    id: root

    property string iconName
    property string tooltip
    // Returns the value to mark.
    property var readChoice: null
    property string keyPrefix
    readonly property string marked: popup.marked
    default property alias entries: entryColumn.data

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    function close() {
        popup.close()
    }

    VelmoIconButton {
        id: button
        objectName: root.keyPrefix + "button"
        iconName: root.iconName
        iconSize: 20
        tooltip: root.tooltip
        pressAction: function () {
            popup.marked = typeof root.readChoice === "function" ? root.readChoice() : ""
            popup.open()
        }
    }

    T.Popup {
        id: popup

        property string marked

        y: button.height + 4
        x: button.width - width
        width: 220
        padding: 6
        focus: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent

        background: Rectangle {
            radius: 14
            color: Theme.surfaceRaised
            border.width: 1
            border.color: Theme.border
        }

        // The template has no implicit size of its own: without these the surface has no height
        // and the entries float over the page.
        implicitWidth: width
        implicitHeight: entryColumn.implicitHeight + topPadding + bottomPadding

        Column {
            id: entryColumn
            width: popup.availableWidth
            Accessible.role: Accessible.PopupMenu
            Accessible.name: root.tooltip
        }

        // The popup's own item is a dialog node whatever role is given to it (a Popup takes no
        // Accessible of its own): named like the menu inside it, never an unnamed dialog.
        function _nameNode() {
            const node = popup.contentItem ? popup.contentItem.parent : null
            if (!node) return
            node.Accessible.name = root.tooltip
            // Out of the tree: the menu inside is read once, not inside a dialog of its name.
            node.Accessible.ignored = true
        }
        onAboutToShow: _nameNode()

        // Escape (or any close) hands the focus back to the button that opened the menu.
        onClosed: if (button.visible) button.forceActiveFocus()

        enter: Transition {
            NumberAnimation {
                property: "opacity"; from: 0; to: 1
                duration: VelmoMotion.menuHasOwnStyle ? VelmoMotion.menuEnterDuration : 150
            }
        }
        exit: Transition {
            NumberAnimation {
                property: "opacity"; from: 1; to: 0
                duration: VelmoMotion.menuHasOwnStyle ? VelmoMotion.menuExitDuration : 100
            }
        }
    }
}
