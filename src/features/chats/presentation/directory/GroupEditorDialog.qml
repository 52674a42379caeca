pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Chats.Common
import Velmo.Chats.Directory
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// Creates a group (`chatId` empty) or manages one: its name, description, members and roles,
// the transfer of ownership, and leaving. It works on a copy and writes only on Save, except for
// leaving, which takes effect at once. With `membersOnly` it is the sub-form that edits the member
// map alone and ends with it. It ends with the created or saved group's chat id, or undefined.
VelmoFormSurface {
    id: form
    objectName: membersOnly ? "group-members-form" : "group-editor"

    property string chatId
    property bool membersOnly: false
    property var initialMembers: []
    // The page that opened the editor: leaving the group goes to the chat list from it.
    property Item navigationContext: null
    // Builds the members-only sub-form (a GroupEditorDialog); given by the launcher.
    property Component membersForm: null

    readonly property string failureText: L10n.tr("Couldn't save changes. Check the fields and your role in the group.",
                                                  "Не удалось сохранить изменения. Проверьте поля и вашу роль в группе.")

    function cancel() {
        if (!editor.saving) form.finish(undefined)
    }
    function save() {
        if (editor.submitEnabled) editor.save()
    }
    function confirmLeave() {
        if (!editor.saving) leaveDialog.open()
    }
    function editMembers() {
        if (editor.saving || !form.membersForm) return
        VelmoUi.showVelmoForm(form, form.membersForm, {
            chatId: form.chatId, membersOnly: true, initialMembers: editor.memberList(), membersForm: form.membersForm
        }).then(function (members) {
            if (members !== undefined && members !== null && typeof members === "object"
                    && VelmoControlRules.isAttached(form))
                editor.replaceMembers(members)
        })
    }

    title: form.membersOnly ? L10n.tr("Participants and roles", "Участники и роли")
         : !editor.existingGroup ? L10n.tr("Create group", "Создать группу")
         : L10n.tr("Manage group", "Управление группой")
    bodyWidth: 472
    dismissible: !editor.saving
    backAction: editor.saving ? null : form.cancel
    submitAction: editor.submitEnabled ? form.save : null
    submitTooltip: editor.existingGroup || form.membersOnly ? L10n.tr("Save", "Сохранить")
                                                            : L10n.tr("Create group", "Создать группу")
    actions: [
        VelmoButton {
            objectName: "group-editor-leave"
            visible: editor.existingGroup && !form.membersOnly
            variant: "text"
            destructive: true
            enabled: !editor.saving && editor.groupStatus === "ready"
            text: L10n.tr("Leave group", "Покинуть группу")
            onClicked: form.confirmLeave()
        },
        VelmoButton {
            objectName: "group-editor-cancel"
            variant: "text"
            enabled: !editor.saving
            text: L10n.tr("Cancel", "Отмена")
            onClicked: form.cancel()
        },
        VelmoButton {
            objectName: "group-editor-save"
            visible: editor.canManage
            enabled: editor.submitEnabled
            text: L10n.tr("Save", "Сохранить")
            onClicked: form.save()
        }
    ]

    GroupEditorModel {
        id: editor
        chatId: form.chatId
        membersOnly: form.membersOnly
        initialMembers: form.initialMembers
        onFinished: (result) => form.finish(result)
        onLeft: {
            const context = form.navigationContext
            form.finish(undefined)
            if (context && VelmoControlRules.isAttached(context)) ChatNavigation.goToChats(context)
        }
        onTransferRequested: (memberId) => {
            transferDialog.memberId = memberId
            transferDialog.open()
        }
    }

    VelmoAlertDialog {
        id: transferDialog
        objectName: "group-transfer-dialog"

        property string memberId

        title: L10n.tr("Transfer ownership", "Передать права владельца")
        text: L10n.tr("Transfer ownership to this member? You will become an administrator.",
                      "Передать права владельца этому участнику? Вы станете администратором.")
        cancelLabel: L10n.tr("Cancel", "Отмена")
        confirmLabel: title
        onFinished: function (result) {
            const id = memberId
            memberId = ""
            if (result === true && id.length > 0) editor.transfer(id)
        }
    }

    VelmoAlertDialog {
        id: leaveDialog
        objectName: "group-leave-dialog"

        title: L10n.tr("Leave group", "Покинуть группу")
        text: L10n.tr("Leave this local group and remove its local history? Transfer ownership first if other members remain.",
                      "Покинуть эту локальную группу и удалить её локальную историю? Если в группе останутся другие участники, сначала передайте права владельца.")
        cancelLabel: L10n.tr("Cancel", "Отмена")
        confirmLabel: title
        destructive: true
        onFinished: function (result) {
            if (result === true) editor.leave()
        }
    }

    // The dialog's scroll bar sits over the right edge of its body: the content keeps clear of it.
    Item {
        implicitHeight: content.implicitHeight

        Column {
            id: content
            width: parent.width - (Theme.isDesktop ? 14 : 0)
            spacing: 0

            Item {
                width: parent.width
                height: 96
                visible: editor.groupStatus === "loading"

                VelmoProgressRing {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    strokeWidth: 2
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: L10n.tr("Loading", "Загрузка")
                }
            }

            VelmoStateView {
                objectName: "group-editor-state"
                width: parent.width
                height: visible ? implicitHeight : 0
                visible: editor.groupStatus === "failed" || editor.groupStatus === "missing"
                status: "error"
                iconName: "chat"
                title: L10n.tr("Couldn’t load the data", "Не удалось загрузить данные")
                message: L10n.tr("Please try again.", "Попробуйте ещё раз.")
                actionLabel: L10n.tr("Try again", "Повторить")
                action: function () { editor.reloadGroup() }
            }

            Column {
                width: parent.width
                visible: editor.groupStatus === "ready"
                spacing: 0

                GroupIdentityField {
                    width: parent.width
                    visible: !form.membersOnly
                    enabled: editor.canManage && !editor.saving
                    text: editor.title
                    onChanged: (text) => editor.title = text
                }

                Item { width: 1; height: 12; visible: editor.existingGroup && !form.membersOnly }

                GroupDescriptionField {
                    width: parent.width
                    visible: editor.existingGroup && !form.membersOnly
                    fieldObjectName: "group-description"
                    label: L10n.tr("Description", "Описание")
                    text: editor.description
                    maximumLength: 500
                    enabled: editor.canManage && !editor.saving
                    onEdited: (text) => editor.description = text
                }

                Item { width: 1; height: 20; visible: !form.membersOnly }

                GroupMemberPicker {
                    width: parent.width
                    visible: Theme.isDesktop || form.membersOnly
                    editor: editor
                }

                // Mobile: a summary of the members; the picker opens as a form of its own.
                Column {
                    objectName: "group-member-summary"
                    width: parent.width
                    visible: !Theme.isDesktop && !form.membersOnly
                    spacing: 0

                    Item {
                        width: parent.width
                        height: Math.max(summaryTitle.implicitHeight, addMembers.height)

                        Text {
                            id: summaryTitle
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.tr("Members", "Участники") + " · " + editor.memberCount
                            font: Theme.titleSmall
                            color: Theme.textPrimary
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        VelmoIconButton {
                            id: addMembers
                            objectName: "group-edit-members"
                            anchors.right: parent.right
                            iconName: "plus"
                            iconSize: 20
                            tooltip: L10n.tr("Participants and roles", "Участники и роли")
                            pressAction: editor.saving ? null : form.editMembers
                        }
                    }
                    Item { width: 1; height: 8 }

                    VelmoAbstractButton {
                        objectName: "group-choose-members"
                        width: parent.width
                        height: 56
                        visible: editor.memberCount === 0
                        enabled: !editor.saving
                        Accessible.role: Accessible.Button
                        Accessible.name: L10n.tr("Choose at least one contact", "Выберите хотя бы один контакт")
                        onClicked: form.editMembers()

                        contentItem: Row {
                            spacing: 12
                            VelmoIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "users"
                                size: 20
                                color: Theme.textSecondary
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 2 * 20 - 24
                                text: L10n.tr("Choose at least one contact", "Выберите хотя бы один контакт")
                                font: Theme.bodyLarge
                                color: Theme.textPrimary
                                elide: Text.ElideRight
                            }
                            VelmoIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "chevron"
                                size: 20
                                color: Theme.textSecondary
                            }
                        }
                    }

                    Repeater {
                        model: editor.members

                        delegate: Item {
                            id: summaryRow

                            required property var modelData
                            readonly property string label: modelData.self ? L10n.tr("You", "Вы") : modelData.label

                            objectName: "group-selected-" + modelData.memberId
                            width: parent ? parent.width : 0
                            height: 60
                            Accessible.role: Accessible.StaticText
                            Accessible.name: label
                            Accessible.description: editor.existingGroup ? editor.roleLabel(modelData.role, L10n.isRussian) : ""

                            VelmoAvatar {
                                id: summaryAvatar
                                anchors.verticalCenter: parent.verticalCenter
                                size: 42
                                initials: summaryRow.modelData.initials.length > 0 ? summaryRow.modelData.initials
                                                                                   : summaryRow.label.slice(0, 1)
                            }
                            Column {
                                anchors.left: summaryAvatar.right
                                anchors.leftMargin: 12
                                anchors.right: removeMember.visible ? removeMember.left : parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width
                                    text: summaryRow.label
                                    font: Theme.bodyLarge
                                    color: Theme.textPrimary
                                    elide: Text.ElideRight
                                    Accessible.ignored: true
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width
                                    visible: editor.existingGroup
                                    text: editor.roleLabel(summaryRow.modelData.role, L10n.isRussian)
                                    font: Theme.bodySmall
                                    color: Theme.textSecondary
                                    Accessible.ignored: true
                                }
                            }
                            VelmoIconButton {
                                id: removeMember
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: summaryRow.modelData.removable
                                iconName: "close"
                                iconSize: 20
                                tooltip: L10n.tr("Remove ", "Убрать ") + summaryRow.label + L10n.tr(" from members", " из участников")
                                pressAction: function () { editor.selectMember(summaryRow.modelData.memberId, false) }
                            }
                        }
                    }
                }

                Item { width: 1; height: 16 }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: L10n.tr("Local workspace · no server synchronization", "Локальное пространство · без синхронизации с сервером")
                    font: Theme.bodySmall
                    color: Theme.textMuted
                    wrapMode: Text.Wrap
                }

                VelmoButton {
                    objectName: "group-editor-leave-mobile"
                    visible: !Theme.isDesktop && editor.existingGroup && !form.membersOnly
                    variant: "text"
                    destructive: true
                    enabled: !editor.saving
                    text: L10n.tr("Leave group", "Покинуть группу")
                    onClicked: form.confirmLeave()
                }

                Text {
                    objectName: "group-editor-failure"
                    textFormat: Text.PlainText
                    width: parent.width
                    topPadding: 8
                    visible: editor.failed
                    text: form.failureText
                    font: Theme.bodyMedium
                    color: Theme.error
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: visible ? text : ""
                }
            }
        }
    }
}
