import QtQuick
import Velmo.Controls
import Velmo.Theme

// A titled card that groups content: the title (when given) above a surface card with a hairline
// border and a corner radius of 17 that clips its content; 24 below each section.
Column {
    id: root

    property string title
    // Inner spacing of the card.
    property real padding: 0
    default property alias content: inner.data

    spacing: 8
    bottomPadding: 24

    Text {
        objectName: "settings-section-title"
        textFormat: Text.PlainText
        x: 4
        width: root.width - 8
        visible: root.title.length > 0
        text: root.title
        font: Theme.labelLarge
        color: Theme.textSecondary
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Rectangle {
        width: root.width
        height: inner.implicitHeight + 2 * root.padding
        radius: 17
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
        clip: true

        Column {
            id: inner
            x: root.padding
            y: root.padding
            width: parent.width - 2 * root.padding
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].width = Qt.binding(function () { return inner.width })
            }
        }
    }
}
