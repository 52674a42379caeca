import QtQuick
import Velmo.Controls
import Velmo.Theme

// A small text button of the page's footer.
VelmoAbstractButton {
    id: link

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)
    Accessible.role: Accessible.Link
    Accessible.name: text

    contentItem: Text {
        textFormat: Text.PlainText
        text: link.text
        font: Theme.bodySmall
        color: link.hovered || link.visualFocus ? Theme.controlColor : Theme.textSecondary
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {}
}
