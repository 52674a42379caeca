import QtQuick
import Velmo.Controls
import Velmo.Theme

// One emoji of a grid: a square button named by the emoji's name in the current language. An
// emoji with skin tones opens the tone chooser on a long press, a right click or the menu key.
VelmoAbstractButton {
    id: cell

    property string emoji
    property string name
    property bool hasVariants: false
    property real glyphSize: 28

    signal picked(string emoji)
    signal variantsRequested(Item cell, string emoji)

    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    Accessible.role: Accessible.Button
    Accessible.name: cell.name

    onClicked: cell.picked(cell.emoji)
    onPressAndHold: if (cell.hasVariants) cell.variantsRequested(cell, cell.emoji)
    Keys.onMenuPressed: if (cell.hasVariants) cell.variantsRequested(cell, cell.emoji)

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: if (cell.hasVariants) cell.variantsRequested(cell, cell.emoji)
    }

    contentItem: Text {
        textFormat: Text.PlainText
        text: cell.emoji
        font.family: "Noto Color Emoji"
        font.pixelSize: Math.max(1, Math.round(cell.glyphSize * 0.86))
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.onSurface
            opacity: cell.pressed ? 0.12 : cell.hovered ? 0.07 : 0
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: 2
            border.color: Theme.controlColor
            visible: cell.visualFocus
        }
        // A corner mark says that skin tones are offered.
        Rectangle {
            visible: cell.hasVariants && (cell.hovered || cell.visualFocus)
            width: 4
            height: 4
            radius: 2
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 4
            color: Theme.textMuted
        }
    }
}
