import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The top bar of the compact desktop layout: the menu button that opens the drawer, and the
// current destination's label.
Rectangle {
    id: root
    objectName: "compact-top-bar"

    property string title

    signal menuRequested()

    color: Theme.surface

    VelmoIconButton {
        id: menuButton
        objectName: "compact-top-bar-menu"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        iconName: "menu"
        iconSize: 20
        tooltip: L10n.tr("Open navigation menu", "Открыть меню навигации")
        pressAction: function () { root.menuRequested() }
    }

    Text {
        objectName: "compact-top-bar-title"
        textFormat: Text.PlainText
        anchors.left: menuButton.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        font: Qt.font({ family: Theme.fontFamily, weight: 600, letterSpacing: -0.5,
                        pixelSize: Math.round(20 * Theme.textScaleFactor) })
        color: Theme.textPrimary
        maximumLineCount: 1
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border
    }
}
