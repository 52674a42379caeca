import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Editor
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The link dialog: one address field, starting from the selection's current link. "Apply link"
// (or Enter) closes with the trimmed address once it is a web link; otherwise the field shows the
// example address as its error and the dialog stays. "Remove link" closes with "".
VelmoFormSurface {
    id: form

    property MessageEditorModel editorModel: null
    property string current
    property string error

    readonly property string example: "https://example.com"

    function apply() {
        const link = form.editorModel ? form.editorModel.acceptedLink(field.text) : ""
        if (link.length === 0) {
            form.error = form.example
            return
        }
        form.finish(link)
    }

    objectName: "message-link-dialog"
    title: L10n.tr("Link", "Ссылка")
    bodyWidth: 360
    backAction: function () { form.finish(null) }
    submitAction: function () { form.apply() }
    submitTooltip: L10n.tr("Apply link", "Добавить ссылку")
    actions: [
        VelmoButton {
            objectName: "message-link-cancel"
            variant: "text"
            text: L10n.tr("Cancel", "Отмена")
            onClicked: form.finish(null)
        },
        VelmoButton {
            objectName: "message-link-remove"
            variant: "text"
            text: L10n.tr("Remove link", "Удалить ссылку")
            onClicked: form.finish("")
        },
        VelmoButton {
            objectName: "message-link-apply"
            text: L10n.tr("Apply link", "Добавить ссылку")
            onClicked: form.apply()
        }
    ]

    Column {
        spacing: 6

        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.tr("Link address", "Адрес ссылки")
            font: Theme.labelLarge
            color: Theme.textPrimary
        }

        T.TextField {
            id: field
            objectName: "message-link-input"
            width: parent.width
            implicitHeight: 48
            leftPadding: 14
            rightPadding: 14
            text: form.current
            font: Theme.bodyLarge
            color: Theme.textPrimary
            selectionColor: Theme.accentSoft
            selectedTextColor: Theme.textPrimary
            placeholderText: form.example
            placeholderTextColor: Theme.textMuted
            verticalAlignment: TextInput.AlignVCenter
            selectByMouse: true
            focus: true
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            EnterKey.type: Qt.EnterKeyDone
            Accessible.role: Accessible.EditableText
            Accessible.name: L10n.tr("Link address", "Адрес ссылки")
            Accessible.description: form.error
            onAccepted: form.apply()
            Component.onCompleted: forceActiveFocus()

            background: Rectangle {
                radius: 12
                color: Theme.field
                border.width: field.activeFocus ? 2 : 1
                border.color: form.error.length > 0 ? Theme.error : field.activeFocus ? Theme.controlColor : Theme.border
            }

            Text {
                textFormat: Text.PlainText
                x: field.leftPadding
                width: field.width - field.leftPadding - field.rightPadding
                height: field.height
                text: field.placeholderText
                font: field.font
                color: field.placeholderTextColor
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                visible: !field.length && !field.preeditText
                Accessible.ignored: true
            }
        }

        Text {
            objectName: "message-link-error"
            textFormat: Text.PlainText
            width: parent.width
            visible: form.error.length > 0
            text: form.error
            font: Theme.bodySmall
            color: Theme.error
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        // On a phone the page has no button row: removing the link is offered here.
        VelmoButton {
            visible: !Theme.isDesktop
            variant: "text"
            text: L10n.tr("Remove link", "Удалить ссылку")
            onClicked: form.finish("")
        }
    }
}
