import QtQuick
import Velmo.Controls
import Velmo.L10n
import Velmo.Chats.Media

// The desktop gallery's paging buttons: circular, dark and translucent, 16 from the sides across
// the middle; each disabled at its end.
Item {
    id: root

    property bool canGoPrevious: false
    property bool canGoNext: false

    signal moveRequested(int delta)

    Rectangle {
        anchors.fill: previous
        radius: width / 2
        color: MediaOverlay.scrim
    }
    VelmoIconButton {
        id: previous
        objectName: "media-gallery-previous"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        iconName: "back"
        iconSize: 20
        foreground: MediaOverlay.lightForeground
        tooltip: L10n.tr("Previous attachment", "Предыдущее вложение")
        pressAction: root.canGoPrevious ? function () { root.moveRequested(-1) } : null
    }

    Rectangle {
        anchors.fill: next
        radius: width / 2
        color: MediaOverlay.scrim
    }
    VelmoIconButton {
        id: next
        objectName: "media-gallery-next"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        iconName: "arrow"
        iconSize: 20
        foreground: MediaOverlay.lightForeground
        tooltip: L10n.tr("Next attachment", "Следующее вложение")
        pressAction: root.canGoNext ? function () { root.moveRequested(1) } : null
    }
}
