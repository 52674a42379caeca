import QtQuick
import Velmo.Controls
import Velmo.Chats.Media

// The gallery's bottom overlay over a scrim that fades out upwards: the message's author and its
// caption, cut after `lineCount` lines, in a column at most 760 wide centred at the bottom.
Item {
    id: root

    property string authorName
    property bool hasAuthor: false
    property string caption
    property int lineCount: 3
    property real bottomInset: 0

    implicitHeight: column.implicitHeight + 12 + 16 + bottomInset

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.7) }
        }
    }

    Column {
        id: column
        width: Math.min(760, root.width - 40)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16 + root.bottomInset

        Text {
            objectName: "media-gallery-author"
            textFormat: Text.PlainText
            visible: root.hasAuthor
            width: parent.width
            text: root.authorName
            color: Qt.rgba(MediaOverlay.lightForeground.r, MediaOverlay.lightForeground.g,
                           MediaOverlay.lightForeground.b, 0.7)
            font: VelmoType.font("labelMedium", 12, 600)
            lineHeight: 1.4
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "media-gallery-caption-text"
            textFormat: Text.PlainText
            width: parent.width
            text: root.caption
            color: MediaOverlay.lightForeground
            font: VelmoType.font("bodyMedium", 14, 400)
            lineHeight: 1.4
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: root.lineCount
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
