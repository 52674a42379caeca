import QtQuick
import Velmo.Controls
import Velmo.Theme

// A bordered box with an icon at the start of the first line and the text beside it. A warning
// draws border and icon in the danger colour and is announced when shown.
Rectangle {
    id: root

    property string text
    property bool warning: false
    property string icon: "info"

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: row.implicitHeight + 24
    radius: 14
    color: "transparent"
    border.width: 1
    border.color: warning ? Theme.danger : Theme.border

    Accessible.role: warning ? Accessible.AlertMessage : Accessible.StaticText
    Accessible.name: text

    Row {
        id: row
        x: 14
        y: 12
        width: root.width - 28
        spacing: 10

        VelmoIcon {
            id: glyph
            name: root.icon
            size: 18
            y: Math.max(0, (label.lineHeight - size) / 2)
            color: root.warning ? Theme.danger : Theme.controlColor
        }
        Text {
            id: label
            objectName: "auth-notice-text"
            textFormat: Text.PlainText
            width: row.width - glyph.width - row.spacing
            text: root.text
            font: Theme.bodyMedium
            lineHeight: Theme.bodyMediumLineHeight
            lineHeightMode: Text.FixedHeight
            color: Theme.textPrimary
            wrapMode: Text.Wrap
        }
    }
}
