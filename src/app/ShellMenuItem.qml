import QtQuick
import QtQuick.Templates as T
import Velmo.Theme

// One entry of a shell menu: 48 high, body text, a soft highlight on hover and press.
T.MenuItem {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 48
    leftPadding: 14
    rightPadding: 14
    font: Theme.bodyMedium
    hoverEnabled: true

    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    // A click triggers the item and closes its menu; an assistive press does the same.
    Accessible.onPressAction: if (control.enabled) control.clicked()

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.textPrimary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 228
        implicitHeight: 48
        radius: 10
        color: control.highlighted || control.hovered ? Theme.accentSoft : "transparent"
        opacity: control.pressed ? 0.8 : 1
    }
}
