import QtQuick
import Velmo.Theme
import Velmo.Chats.Media

// The gallery for pictures: a stand-in conversation behind it, and the gallery opened over it
// through its QML entry with `galleryOpening` (a context property made by the tool).
Rectangle {
    id: scene

    color: Theme.background

    Column {
        anchors.centerIn: parent
        spacing: 12
        Repeater {
            model: 6
            delegate: Rectangle {
                required property int index
                width: 360
                height: 48
                radius: 16
                color: index % 2 ? Theme.bubbleOutgoing : Theme.bubbleIncoming
            }
        }
    }

    MediaGalleryLauncher {
        objectName: "gallery-launcher"
    }
}
