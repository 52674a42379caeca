pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Chats.Editor
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The code-language dialog: "Plain text", the line's own language when it is not one of the
// offered ones, then the offered languages; the current one is checked. A row closes the dialog
// with its id ("" for plain text).
VelmoFormSurface {
    id: form

    property MessageEditorModel editorModel: null
    property var current
    property real windowHeight: 800

    function choose(id) {
        form.finish(id)
    }

    property Component rowDelegate: VelmoAbstractButton {
        id: row
        required property var modelData
        objectName: "message-code-language-" + row.modelData.id
        width: ListView.view ? ListView.view.width : 0
        implicitHeight: 48
        text: row.modelData.id.length === 0 ? L10n.tr("Plain text", "Обычный текст") : row.modelData.label
        checkable: false
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.checked: row.modelData.selected
        onClicked: form.choose(row.modelData.id)

        background: Rectangle {
            radius: 10
            color: row.modelData.selected || row.hovered || row.visualFocus ? Theme.accentSoft : "transparent"
        }
        contentItem: Item {
            Text {
                textFormat: Text.PlainText
                x: 14
                width: parent.width - 56
                height: parent.height
                text: row.text
                font: Theme.bodyMedium
                color: Theme.textPrimary
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            VelmoIcon {
                x: parent.width - width - 14
                y: (parent.height - height) / 2
                size: 20
                name: "check"
                color: Theme.accent
                visible: row.modelData.selected
            }
        }
    }

    objectName: "message-code-language-dialog"
    title: L10n.tr("Code language", "Язык кода")
    bodyWidth: 360
    backAction: function () { form.finish(null) }
    actions: [
        VelmoButton {
            objectName: "message-code-language-cancel"
            variant: "text"
            text: L10n.tr("Cancel", "Отмена")
            onClicked: form.finish(null)
        }
    ]

    ListView {
        id: list
        height: Math.min(contentHeight, form.windowHeight * 0.55)
        interactive: contentHeight > height
        clip: true
        model: form.editorModel ? form.editorModel.codeLanguages(form.current) : []
        delegate: form.rowDelegate
    }
}
