import QtQuick
import Velmo.Chats.Directory
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// Adds a contact (`contactId` empty) or edits one: its name and user name. Nothing is written
// until "Save"; while saving the form is locked and cannot be closed.
VelmoFormSurface {
    id: form
    objectName: "contact-form"

    property string contactId

    readonly property string failureText: L10n.tr("Couldn't save changes. Check the fields and your role in the group.",
                                                  "Не удалось сохранить изменения. Проверьте поля и вашу роль в группе.")

    function save() {
        if (model.saving) return
        model.save(nameField.text, usernameField.text)
    }
    function cancel() {
        if (!model.saving) form.finish(undefined)
    }

    title: model.editing ? L10n.tr("Edit contact", "Редактировать контакт") : L10n.tr("Add contact", "Новый контакт")
    bodyWidth: 440
    dismissible: !model.saving
    backAction: model.saving ? null : form.cancel
    submitAction: model.saving ? null : form.save
    submitTooltip: L10n.tr("Save", "Сохранить")
    actions: [
        VelmoButton {
            objectName: "contact-form-cancel"
            variant: "text"
            enabled: !model.saving
            text: L10n.tr("Cancel", "Отмена")
            onClicked: form.cancel()
        },
        VelmoButton {
            objectName: "contact-form-save"
            enabled: !model.saving
            text: L10n.tr("Save", "Сохранить")
            onClicked: form.save()
        }
    ]

    ContactFormModel {
        id: model
        contactId: form.contactId
        onSaved: form.finish(undefined)
    }

    Column {
        spacing: 12

        ContactFormField {
            id: nameField
            width: parent.width
            fieldObjectName: "contact-form-name"
            label: L10n.tr("Name", "Имя")
            text: model.initialName
            maximumLength: model.nameLimit
            enabled: !model.saving
            counterText: model.nameCounter(text.length)
            errorText: model.nameInvalid ? form.failureText : ""
            onAccepted: form.save()
        }
        ContactFormField {
            id: usernameField
            width: parent.width
            fieldObjectName: "contact-form-username"
            label: L10n.tr("Username", "Имя пользователя")
            text: model.initialUsername
            maximumLength: model.usernameLimit
            enabled: !model.saving
            counterText: model.usernameCounter(text.length)
            onAccepted: form.save()
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.tr("Local workspace · no server synchronization", "Локальное пространство · без синхронизации с сервером")
            font: Theme.bodySmall
            color: Theme.textMuted
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "contact-form-failure"
            textFormat: Text.PlainText
            width: parent.width
            visible: model.failed
            text: form.failureText
            font: Theme.bodyMedium
            color: Theme.error
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: visible ? text : ""
        }
    }
}
