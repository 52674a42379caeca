import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// One entry of a VelmoMenu: 48 high, body text, an optional shortcut label at the end ("Ctrl+B"),
// a check mark when checkable and checked, an arrow when it opens a submenu, and a soft highlight
// on hover, press and keyboard focus. Assistive technology reads the label as the name and the
// shortcut as the description.
T.MenuItem {
    id: control

    // The shortcut shown at the end of the row, already in the platform's wording.
    property string shortcutText: ""
    // Draws the label in the error colour (destructive entries such as "Delete").
    property bool destructive: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 48
    leftPadding: checkable ? 44 : 14
    rightPadding: 14
    spacing: 16
    font: Theme.bodyMedium
    hoverEnabled: true

    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.description: shortcutText
    Accessible.checkable: checkable
    Accessible.checked: checked
    // A click triggers the item and closes its menu; an assistive press does the same.
    Accessible.onPressAction: if (control.enabled) control.clicked()

    TextMetrics {
        id: shortcutMetrics
        font: Theme.bodySmall
        text: control.shortcutText
    }

    indicator: VelmoIcon {
        x: 14
        y: (control.height - height) / 2
        size: 20
        name: "check"
        color: Theme.accent
        visible: control.checkable && control.checked
    }

    arrow: VelmoIcon {
        x: control.width - width - 10
        y: (control.height - height) / 2
        size: 18
        name: "chevron"
        visible: control.subMenu !== null
    }

    contentItem: Row {
        spacing: control.spacing
        opacity: control.enabled ? 1 : 0.38

        Text {
            textFormat: Text.PlainText
            width: Math.max(0, control.availableWidth - (control.shortcutText.length > 0 ? Math.ceil(shortcutMetrics.advanceWidth) + control.spacing : 0)
                               - (control.subMenu ? 24 : 0))
            height: parent.height
            text: control.text
            font: control.font
            color: control.destructive ? Theme.error : Theme.textPrimary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Text {
            textFormat: Text.PlainText
            height: parent.height
            visible: control.shortcutText.length > 0
            text: control.shortcutText
            font: Theme.bodySmall
            color: Theme.textSecondary
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        implicitWidth: 228
        implicitHeight: 48
        radius: 10
        color: control.highlighted || control.hovered || control.visualFocus ? Theme.accentSoft : "transparent"
        opacity: control.pressed ? 0.8 : 1
    }
}
