import QtQuick
import Velmo.Controls
import Velmo.Theme

// One message of the sample conversation: a bubble at the start (incoming) or the end
// (outgoing), with its time at the end under the text.
Item {
    id: root

    property string text
    property string time
    property bool outgoing: false
    property real bubbleWidth: 320

    width: parent ? parent.width : bubbleWidth
    implicitHeight: bubble.height

    Rectangle {
        id: bubble
        x: root.outgoing ? root.width - width : 0
        width: root.bubbleWidth
        height: content.implicitHeight + 16
        radius: 16
        color: root.outgoing ? Theme.bubbleOutgoing : Theme.bubbleIncoming

        Column {
            id: content
            x: 12
            y: 8
            width: bubble.width - 24
            spacing: 2

            Text {
                textFormat: Text.PlainText
                width: content.width
                text: root.text
                font: VelmoType.font("bodyLarge", Theme.isDesktop ? 13 : 12, 0)
                color: root.outgoing ? Theme.onBubbleOutgoing : Theme.textPrimary
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                width: content.width
                horizontalAlignment: Text.AlignRight
                text: root.time
                font: VelmoType.font("labelSmall", 9, 0)
                color: root.outgoing ? Theme.onBubbleOutgoing : Theme.textSecondary
            }
        }
    }
}
