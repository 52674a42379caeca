import QtQuick
import Velmo.Chats.Media
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// One photo or video of the device library in the attachment sheet's grid: its thumbnail, a
// badge with its number in the selection, and a video's length. Tapping it, or its accessibility
// action, asks for it to be selected or deselected.
VelmoAbstractButton {
    id: tile

    required property int index
    required property string libraryId
    required property bool video
    required property string duration
    required property int number
    required property var thumbnail
    required property bool thumbnailLoaded

    readonly property bool selected: number > 0

    // The sheet decides; the tile shows what it decided.
    signal toggleRequested()
    readonly property string kindLabel: video ? L10n.tr("Video", "Видео") : L10n.tr("Photo", "Фото")

    objectName: "mobile-attachment-tile-" + libraryId
    focusPolicy: Qt.StrongFocus
    checkable: true
    checked: selected
    Accessible.role: Accessible.CheckBox
    Accessible.name: duration.length > 0 ? kindLabel + ", " + duration : kindLabel
    Accessible.description: selected ? L10n.tr("Selected: ", "Выбрано: ") + number : ""
    Accessible.checkable: true
    Accessible.checked: selected

    onClicked: {
        tile.checked = Qt.binding(() => tile.selected)
        tile.toggleRequested()
    }

    background: Rectangle {
        color: Theme.surfaceRaised
    }

    contentItem: Item {
        // The kind's icon until the picture covers it (and when there is none). (No ids in here:
        // the content item is deferred.)
        VelmoIcon {
            anchors.centerIn: parent
            name: tile.video ? "video" : "image"
            size: 24
            color: Theme.textMuted
        }

        BoundedMediaImage {
            objectName: "mobile-attachment-thumbnail"
            anchors.fill: parent
            bytes: tile.thumbnail
            fit: BoundedMediaImage.Cover
            maxDimension: 1024
            maxPixels: 1048576
        }

        // A video's mark: its length when the library knows it.
        Rectangle {
            objectName: "mobile-attachment-video-mark"
            visible: tile.video
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 4
            width: childrenRect.width + 8
            height: 20
            radius: 4
            color: Qt.rgba(MediaOverlay.backdrop.r, MediaOverlay.backdrop.g, MediaOverlay.backdrop.b, 0.6)
            Row {
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                VelmoIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "play"
                    size: 12
                    color: MediaOverlay.lightForeground
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tile.duration.length > 0
                    text: tile.duration
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: MediaOverlay.lightForeground
                }
            }
        }

        // The selection badge: the number when selected, an empty ring otherwise.
        Rectangle {
            objectName: "mobile-attachment-badge"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            width: 26
            height: 26
            radius: 13
            border.width: 2
            border.color: MediaOverlay.lightForeground
            color: tile.selected ? Theme.primary
                                 : Qt.rgba(MediaOverlay.backdrop.r, MediaOverlay.backdrop.g, MediaOverlay.backdrop.b, 0.35)
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: tile.selected
                text: tile.number
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.onPrimary
            }
        }

        // The selected tile's frame, over the picture.
        Rectangle {
            anchors.fill: parent
            visible: tile.selected
            color: "transparent"
            border.width: 3
            border.color: Theme.accent
        }

        // The keyboard focus.
        Rectangle {
            anchors.fill: parent
            visible: tile.visualFocus
            color: "transparent"
            border.width: 2
            border.color: Theme.controlColor
        }
    }
}
