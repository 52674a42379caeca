import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Chats.Media

// The media views for pictures: `pictureScene` (a context property) picks one of "stored-image",
// "animated-gif", "album", "zoomed" and "status"; `media` carries the attachments and the store.
Rectangle {
    id: scene

    property string scene: pictureScene

    color: Theme.background

    Loader {
        anchors.fill: parent
        sourceComponent: scene.scene === "stored-image" ? storedImage
                       : scene.scene === "animated-gif" ? animatedGif
                       : scene.scene === "album" ? album
                       : scene.scene === "zoomed" ? zoomed
                       : status
    }

    component Caption: Text {
        font: Theme.labelLarge
        color: Theme.textSecondary
    }

    Component {
        id: storedImage
        Item {
            Rectangle {
                id: card
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 720)
                height: width * 2 / 3 + 56
                radius: 16
                color: Theme.surfaceRaised

                StoredMediaImage {
                    objectName: "stored-photo"
                    x: 8
                    y: 8
                    width: card.width - 16
                    height: width * 2 / 3
                    radius: 12
                    fit: StoredMediaImage.Cover
                    attachment: media.photo
                    repository: media.store
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "photo.jpg"
                }
                Caption {
                    x: 16
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 16
                    text: "photo.jpg · " + media.photoSize
                }
            }
        }
    }

    Component {
        id: animatedGif
        Item {
            Row {
                anchors.centerIn: parent
                spacing: 32

                StoredMediaImage {
                    objectName: "gif-large"
                    width: 320
                    height: 240
                    radius: 12
                    attachment: media.gif
                    repository: media.store
                }
                StoredMediaImage {
                    objectName: "gif-round"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 120
                    height: 120
                    radius: 60
                    fit: StoredMediaImage.Cover
                    attachment: media.gif
                    repository: media.store
                }
            }
        }
    }

    Component {
        id: album
        Flickable {
            contentHeight: albums.height + 48
            Flow {
                id: albums
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 24

                Repeater {
                    model: media.albums
                    Rectangle {
                        id: bubble
                        required property var modelData
                        // Two bubbles a row at every window width: the narrow one shows narrower rows.
                        width: Math.min((albums.width - albums.spacing) / 2, 420)
                        height: geometry.contentHeight + 12
                        radius: 16
                        color: Theme.bubbleOutgoing

                        MediaAlbumGeometry {
                            id: geometry
                            ratios: bubble.modelData.ratios
                            availableWidth: bubble.width - 12
                            minimumTileWidth: 96
                        }
                        Repeater {
                            model: geometry.tiles
                            StoredMediaImage {
                                objectName: "album-tile"
                                required property var modelData
                                x: 6 + modelData.x
                                y: 6 + modelData.y
                                width: modelData.width
                                height: modelData.height
                                radius: 10
                                fit: StoredMediaImage.Cover
                                attachment: bubble.modelData.items[modelData.index]
                                repository: media.store
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: zoomed
        Rectangle {
            color: MediaOverlay.backdrop
            ZoomableStoredMediaImage {
                objectName: "zoomable"
                anchors.fill: parent
                attachment: media.photo
                repository: media.store
            }
        }
    }

    Component {
        id: status
        Item {
            Column {
                anchors.centerIn: parent
                spacing: 24

                Row {
                    spacing: 16
                    Repeater {
                        model: [false, true]
                        Rectangle {
                            required property bool modelData
                            width: Math.min(300, (scene.width - 80) / 2)
                            height: 200
                            radius: 12
                            color: Theme.surfaceRaised
                            MediaStatusPanel {
                                anchors.fill: parent
                                failed: parent.modelData
                                retryAction: function () {}
                            }
                        }
                    }
                }
                Row {
                    spacing: 16
                    Repeater {
                        model: [false, true]
                        Item {
                            required property bool modelData
                            width: Math.min(300, (scene.width - 80) / 2)
                            height: 200
                            MediaStatusPanel {
                                anchors.fill: parent
                                dark: true
                                failed: parent.modelData
                                retryAction: function () {}
                            }
                        }
                    }
                }
                Row {
                    spacing: 16
                    MediaRoundButton { iconName: "play"; tooltip: L10n.tr("Play", "Воспроизвести"); size: 48; pressAction: function () {} }
                    MediaRoundButton { iconName: "pause"; tooltip: L10n.tr("Pause", "Пауза"); size: 56; pressAction: function () {} }
                    MediaRoundButton { iconName: "play"; tooltip: L10n.tr("Play", "Воспроизвести"); size: 48; busy: true }
                    MediaRoundButton { iconName: "play"; tooltip: L10n.tr("Play", "Воспроизвести"); size: 40; dark: true; pressAction: function () {} }
                    Rectangle {
                        width: 72
                        height: 72
                        radius: 12
                        color: MediaOverlay.backdrop
                        MediaRoundButton {
                            anchors.centerIn: parent
                            iconName: "pause"
                            tooltip: L10n.tr("Pause", "Пауза")
                            size: 56
                            dark: true
                            pressAction: function () {}
                        }
                    }
                }
            }
        }
    }
}
