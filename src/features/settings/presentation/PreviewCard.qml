import QtQuick
import Velmo.Theme

// One card of the interface preview: its title above the content on a bordered surface.
Rectangle {
    id: root

    property string title
    default property alias content: inner.data
    readonly property real inset: 16 * Theme.textScaleFactor > 22 ? 12 : 20

    implicitHeight: column.implicitHeight + 2 * inset
    radius: 17
    color: Theme.surface
    border.width: 1
    border.color: Theme.border

    Column {
        id: column
        x: root.inset
        y: root.inset
        width: Math.max(0, root.width - 2 * root.inset)
        spacing: 16

        Text {
            textFormat: Text.PlainText
            width: column.width
            text: root.title
            font: Theme.titleSmall
            color: Theme.titleSmallColor
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Column {
            id: inner
            width: column.width
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].width = Qt.binding(function () { return inner.width })
            }
        }
    }
}
