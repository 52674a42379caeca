import QtQuick
import Velmo.Theme
import Velmo.Chats.Editor

// The bare editor holding every format, and an empty one showing its hint, on the window colour.
Rectangle {
    id: scene

    property MessageEditorModel editorModel
    property string hint: "Message"

    color: Theme.background

    Column {
        x: 24
        y: 24
        width: scene.width - 48
        spacing: 16

        Rectangle {
            width: parent.width
            height: filled.height
            radius: 12
            color: Theme.surface

            MessageEditorField {
                id: filled
                width: parent.width
                model: scene.editorModel
                hintText: scene.hint
            }
        }

        Rectangle {
            width: parent.width
            height: empty.height
            radius: 12
            color: Theme.surface

            MessageEditorField {
                id: empty
                width: parent.width
                hintText: scene.hint
            }
        }
    }
}
