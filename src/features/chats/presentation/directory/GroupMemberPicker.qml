pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Directory
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The member section of the group editor: the chosen members as chips, a search over the
// contacts, one check row per contact that can be chosen and, for the owner of an existing
// group, a role menu on each member's row. Every change goes through the editor, which decides.
Column {
    id: picker
    objectName: "group-member-picker"

    required property GroupEditorModel editor

    readonly property bool roleMenus: editor.existingGroup && editor.owner && !editor.saving

    function roleLabel(role) {
        return picker.editor.roleLabel(role, L10n.isRussian)
    }
    function memberLabel(entry) {
        return entry.self ? L10n.tr("You", "Вы") : entry.label
    }

    spacing: 0

    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.tr("Members", "Участники")
        font: Theme.titleSmall
        color: Theme.textPrimary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item { width: 1; height: 12 }

    Column {
        objectName: "group-selected-members"
        width: parent.width
        spacing: 8

        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: picker.editor.memberCount === 0 ? L10n.tr("Choose at least one contact", "Выберите хотя бы один контакт")
                                                  : L10n.tr("Selected: ", "Выбрано: ") + picker.editor.memberCount
            font: Theme.labelMedium
            color: Theme.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Flow {
            width: parent.width
            spacing: 8
            visible: picker.editor.memberCount > 0

            Repeater {
                model: picker.editor.members

                delegate: Rectangle {
                    id: chip

                    required property var modelData
                    readonly property string label: picker.memberLabel(modelData)

                    objectName: "group-selected-" + modelData.memberId
                    width: chipRow.implicitWidth + 20
                    height: 32
                    radius: 8
                    color: Theme.accentSoft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: chip.label
                    Accessible.description: picker.roleLabel(modelData.role)

                    HoverHandler { id: chipHover }
                    VelmoToolTip {
                        text: picker.roleLabel(chip.modelData.role)
                        visible: chipHover.hovered && !removeChip.hovered
                    }

                    Row {
                        id: chipRow
                        x: 10
                        height: parent.height
                        spacing: 6

                        VelmoIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "user"
                            size: 16
                            color: Theme.textPrimary
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: chip.label
                            font: Theme.labelLarge
                            color: Theme.textPrimary
                            elide: Text.ElideRight
                            width: Math.min(implicitWidth, picker.width - 90)
                            Accessible.ignored: true
                        }
                        VelmoIconButton {
                            id: removeChip
                            objectName: "group-selected-remove-" + chip.modelData.memberId
                            anchors.verticalCenter: parent.verticalCenter
                            visible: chip.modelData.removable
                            width: 28
                            height: 28
                            iconName: "close"
                            iconSize: 16
                            tooltip: L10n.tr("Remove ", "Убрать ") + chip.label + L10n.tr(" from members", " из участников")
                            pressAction: function () { picker.editor.selectMember(chip.modelData.memberId, false) }
                        }
                    }
                }
            }
        }
    }
    Item { width: 1; height: 16 }

    VelmoSearchField {
        id: search
        objectName: "group-member-search"
        width: parent.width
        hintText: L10n.tr("Search contacts", "Поиск контактов")
        onEdited: (text) => picker.editor.query = text
    }
    Item { width: 1; height: 12 }

    Item {
        width: parent.width
        height: 64
        visible: picker.editor.contactsStatus === "loading"

        VelmoProgressRing {
            objectName: "group-member-progress"
            anchors.centerIn: parent
            width: 24
            height: 24
            strokeWidth: 2
        }
    }

    VelmoStateView {
        objectName: "group-member-state"
        width: parent.width
        height: visible ? implicitHeight : 0
        visible: picker.editor.contactsStatus === "failed"
                 || (picker.editor.contactsStatus === "ready" && picker.editor.choiceCount === 0)
        status: picker.editor.contactsStatus === "failed" ? "error" : "empty"
        iconName: picker.editor.contactsStatus === "failed" ? "chat" : "users"
        title: picker.editor.contactsStatus === "failed" ? L10n.tr("Couldn’t load the data", "Не удалось загрузить данные")
             : picker.editor.query.length > 0 ? L10n.tr("Nothing found", "Ничего не найдено")
             : L10n.tr("No contacts yet", "Контактов пока нет")
        message: picker.editor.contactsStatus === "failed" ? L10n.tr("Please try again.", "Попробуйте ещё раз.")
               : picker.editor.query.length > 0 ? L10n.tr("Try another name or change the filter.",
                                                          "Попробуйте другое имя или измените фильтр.")
               : L10n.tr("Add a contact to start a conversation or create a group.",
                         "Добавьте контакт, чтобы начать разговор или создать группу.")
        actionLabel: picker.editor.contactsStatus === "failed" ? L10n.tr("Try again", "Повторить")
                   : picker.editor.query.length > 0 ? L10n.tr("Clear search", "Очистить поиск") : ""
        action: picker.editor.contactsStatus === "failed" ? function () { picker.editor.reloadContacts() }
              : picker.editor.query.length > 0 ? function () { search.clear() } : null
    }

    // Desktop, or many choices: a list of its own, at most 35 % of the screen high.
    ListView {
        id: boundedChoices
        objectName: "group-member-choices"
        width: parent.width
        visible: picker.editor.contactsStatus === "ready" && picker.editor.choiceCount > 0 && picker.editor.choicesBounded
        height: visible ? Math.min(contentHeight, picker.editor.choiceListHeight(
                              picker.Window.window ? picker.Window.window.height : 800)) : 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: visible ? picker.editor.choiceModel : null
        spacing: 2
        T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: boundedChoices.Accessible.name }
        Accessible.role: Accessible.List
        Accessible.name: L10n.tr("Contacts", "Контакты")
        delegate: GroupMemberRow {
            width: ListView.view.width
            editor: picker.editor
            roleMenus: picker.roleMenus
        }
    }

    // Mobile with at most 20 choices: a plain column; the form scrolls.
    Column {
        objectName: "group-member-choices"
        width: parent.width
        spacing: 2
        visible: picker.editor.contactsStatus === "ready" && picker.editor.choiceCount > 0 && !picker.editor.choicesBounded
        Accessible.role: Accessible.List
        Accessible.name: L10n.tr("Contacts", "Контакты")

        Repeater {
            model: parent.visible ? picker.editor.choiceModel : null
            delegate: GroupMemberRow {
                width: parent ? parent.width : 0
                editor: picker.editor
                roleMenus: picker.roleMenus
            }
        }
    }
}
