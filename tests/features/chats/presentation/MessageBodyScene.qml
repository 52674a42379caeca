import QtQuick
import Velmo.Chats.MessageViews
import Velmo.Theme

// A picture of MessageBody alone: a formatted text on the window's surface.
Rectangle {
    id: root

    property var formattedText

    color: Theme.surface

    MessageBody {
        objectName: "message-body"
        x: 24
        y: 24
        formattedText: root.formattedText
        width: Math.min(implicitWidth, root.width - 48)
    }
}
