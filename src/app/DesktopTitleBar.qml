import QtQuick
import Velmo.App
import Velmo.Controls
import Velmo.Theme

// The application's title bar: the brand and the product name in the drag area (drag to move,
// double-click to maximise or restore), and the window buttons at the end.
Rectangle {
    id: root
    objectName: "desktop-title-bar"

    property DesktopWindow window: null

    color: Theme.surface
    clip: true

    Item {
        id: dragArea
        objectName: "desktop-window-drag"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: controls.left

        Row {
            x: 12
            width: parent.width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            VelmoIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/assets/brand/velmo-mark.svg"
                size: 18
                color: Theme.accent
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 26
                text: "Velmo"
                font: Theme.bodySmall
                color: Theme.textPrimary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }

        DragHandler {
            target: null
            onActiveChanged: if (active && root.window) root.window.startDragging()
        }
        TapHandler {
            onDoubleTapped: if (root.window) root.window.setMaximized(!root.window.maximized)
        }
    }

    DesktopWindowControls {
        id: controls
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        window: root.window
    }
}
