pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Common
import Velmo.Chats.Directory
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The contacts page: the local directory with a search, the way to add a contact or create a
// group, and one row per contact that opens its chat; each row's menu edits, removes, blocks or
// unblocks the contact.
Rectangle {
    id: root
    objectName: "contacts-screen"

    readonly property string chatFailureText: L10n.tr("Couldn't update the chat. Try again.",
                                                      "Не удалось обновить чат. Попробуйте ещё раз.")
    readonly property string saveFailureText: L10n.tr("Couldn't save changes. Check the fields and your role in the group.",
                                                      "Не удалось сохранить изменения. Проверьте поля и вашу роль в группе.")

    function editContact(contactId) {
        root.editContactFrom(contactId, null)
    }
    // `opener`: the control that asked, which gets the focus back when the form closes. It takes
    // the keyboard first, as a screen reader's press leaves the focus where it was.
    function _takeFocus(opener) {
        if (opener && opener.visible) opener.forceActiveFocus(Qt.OtherFocusReason)
    }
    function editContactFrom(contactId, opener) {
        root._takeFocus(opener)
        VelmoUi.showVelmoForm(root, contactForm, { contactId: contactId || "" }, opener)
    }
    function createGroup(opener) {
        root._takeFocus(opener)
        const pending = GroupEditing.openGroupEditor(opener || root, "")
        if (!pending) return
        pending.then(function (chatId) {
            if (typeof chatId === "string" && chatId.length > 0 && VelmoControlRules.isAttached(root))
                ChatNavigation.goToChat(root, chatId)
        })
    }
    function confirmRemove(contactId) {
        removeDialog.contactId = contactId
        removeDialog.open()
    }
    function clearSearch() {
        search.clear()
    }

    color: Theme.background

    VelmoFrameDrawer {
        id: frameDrawer
        item: root
    }

    ContactListModel {
        id: contacts
        onChatUpdateFailed: VelmoUi.showSnackBar(root, root.chatFailureText, false)
        onSaveFailed: VelmoUi.showSnackBar(root, root.saveFailureText, false)
    }

    Component {
        id: contactForm
        ContactFormDialog {}
    }

    VelmoAlertDialog {
        id: removeDialog
        objectName: "contact-remove-dialog"

        property string contactId

        title: L10n.tr("Remove contact", "Удалить контакт")
        text: L10n.tr("Remove this contact from the local directory? Conversation history will remain.",
                      "Удалить этот контакт из локального справочника? История переписки сохранится.")
        cancelLabel: L10n.tr("Cancel", "Отмена")
        confirmLabel: L10n.tr("Remove contact", "Удалить контакт")
        destructive: true
        onFinished: function (result) {
            const id = contactId
            contactId = ""
            if (result === true && id.length > 0) contacts.remove(id)
        }
    }

    VelmoMenu {
        id: contactMenu
        objectName: "contact-menu"

        property string contactId
        property bool blocked: false
        property Item opener: null

        function openFor(item, contactId, name, blocked, x, y) {
            contactMenu.contactId = contactId
            contactMenu.blocked = blocked
            contactMenu.title = name
            contactMenu.opener = item
            contactMenu.popup(item, x, y)
        }
        // Closed by Escape or a pick, the focus goes back to where the menu came from.
        onClosed: if (opener && opener.visible) opener.forceActiveFocus()

        VelmoMenuItem {
            objectName: "contact-menu-edit"
            text: L10n.tr("Edit contact", "Редактировать контакт")
            onTriggered: root.editContactFrom(contactMenu.contactId, contactMenu.opener)
        }
        VelmoMenuItem {
            objectName: "contact-menu-remove"
            text: L10n.tr("Remove contact", "Удалить контакт")
            destructive: true
            onTriggered: root.confirmRemove(contactMenu.contactId)
        }
        VelmoMenuItem {
            objectName: "contact-menu-block"
            text: contactMenu.blocked ? L10n.tr("Unblock contact", "Разблокировать контакт")
                                      : L10n.tr("Block contact", "Заблокировать контакт")
            onTriggered: contacts.toggleBlocked(contactMenu.contactId)
        }
    }

    Flickable {
        id: page
        objectName: "contacts-page"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height + 1, body.implicitHeight + 2 * body.y)
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: L10n.tr("Contacts", "Контакты") }
        VelmoFocusReveal { flickable: page }

        Column {
            id: body
            width: Math.min(720, Math.max(0, page.width - 2 * (Theme.isDesktop ? 40 : 18)))
            x: Math.round((page.width - width) / 2)
            y: Theme.isDesktop ? 28 : 20
            spacing: 0

            // In the compact desktop frame the page has no other way out: the drawer button leads
            // to the other destinations, as on every content page without a back action.
            Row {
                width: parent.width
                spacing: 12

                VelmoIconButton {
                    id: drawerButton
                    objectName: "content-page-menu"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: frameDrawer.drawer !== null
                    iconName: "menu"
                    iconSize: 20
                    tooltip: L10n.tr("Open navigation menu", "Открыть меню навигации")
                    pressAction: function () {
                        const drawer = frameDrawer.drawer
                        if (drawer) drawer.open()
                    }
                }
                Text {
                    objectName: "contacts-title"
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - (drawerButton.visible ? drawerButton.width + parent.spacing : 0)
                    text: L10n.tr("Contacts", "Контакты")
                    font: Qt.font({ family: Theme.fontFamily, weight: 600,
                                    pixelSize: Math.round((Theme.isDesktop ? 24 : 18) * Theme.textScaleFactor) })
                    color: Theme.titleLargeColor
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
            Item { width: 1; height: 6 }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: L10n.tr("Choose a contact for a local conversation. Data stays on this device.",
                              "Выберите контакт для локального разговора. Данные остаются на этом устройстве.")
                font: Theme.bodyMedium
                color: Theme.bodyMediumColor
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 16 }
            Flow {
                width: parent.width
                spacing: 8

                ContactPageButton {
                    id: addButton
                    objectName: "contacts-add"
                    iconName: "plus"
                    text: L10n.tr("Add contact", "Добавить контакт")
                    onClicked: root.editContactFrom("", addButton)
                }
                ContactPageButton {
                    id: groupButton
                    objectName: "contacts-create-group"
                    iconName: "users"
                    outlined: true
                    text: L10n.tr("Create group", "Создать группу")
                    onClicked: root.createGroup(groupButton)
                }
            }
            Item { width: 1; height: 16 }
            VelmoSearchField {
                id: search
                objectName: "contacts-search"
                width: parent.width
                hintText: L10n.tr("Search contacts", "Поиск контактов")
                onEdited: (text) => contacts.query = text
            }
            Item { width: 1; height: 12 }

            VelmoStateView {
                objectName: "contacts-state"
                width: parent.width
                height: visible ? Math.max(260, implicitHeight) : 0
                visible: contacts.status !== "list"
                status: contacts.status === "loading" ? "loading" : contacts.status === "failed" ? "error" : "empty"
                iconName: contacts.status === "failed" ? "chat" : contacts.status === "nothingFound" ? "search" : "users"
                title: contacts.status === "loading" ? L10n.tr("Loading", "Загрузка")
                     : contacts.status === "failed" ? L10n.tr("Couldn’t load the data", "Не удалось загрузить данные")
                     : contacts.status === "nothingFound" ? L10n.tr("Nothing found", "Ничего не найдено")
                     : L10n.tr("No contacts yet", "Контактов пока нет")
                message: contacts.status === "loading" ? L10n.tr("Contacts", "Контакты")
                       : contacts.status === "failed" ? L10n.tr("Please try again.", "Попробуйте ещё раз.")
                       : contacts.status === "nothingFound" ? L10n.tr("Try another name or change the filter.",
                                                                      "Попробуйте другое имя или измените фильтр.")
                       : L10n.tr("Add a contact to start a conversation or create a group.",
                                 "Добавьте контакт, чтобы начать разговор или создать группу.")
                actionLabel: contacts.status === "failed" ? L10n.tr("Try again", "Повторить")
                           : contacts.status === "nothingFound" ? L10n.tr("Clear search", "Очистить поиск")
                           : contacts.status === "empty" ? L10n.tr("Add contact", "Добавить контакт") : ""
                action: contacts.status === "failed" ? function () { contacts.reload() }
                      : contacts.status === "nothingFound" ? function () { root.clearSearch() }
                      : contacts.status === "empty" ? function () { root.editContact("") } : null
            }

            Column {
                objectName: "contacts-list"
                width: parent.width
                spacing: 2
                Accessible.role: Accessible.List
                Accessible.name: L10n.tr("Contacts", "Контакты")

                Repeater {
                    model: contacts

                    delegate: VelmoAbstractButton {
                        id: row

                        required property string contactId
                        required property string name
                        required property string initials
                        required property string username
                        required property bool blocked

                        readonly property string secondLine: blocked ? L10n.tr("Contact blocked", "Контакт заблокирован")
                                                                     : username

                        function openMenu(x, y) {
                            contactMenu.openFor(row, row.contactId, row.name, row.blocked, x, y)
                        }
                        function openMenuAtButton() {
                            const at = menuButton.mapToItem(row, 0, menuButton.height)
                            row.openMenu(at.x, at.y)
                        }

                        objectName: "contact-" + contactId
                        width: parent ? parent.width : 0
                        implicitHeight: Math.max(64, 46 + topPadding + bottomPadding)
                        leftPadding: 12
                        rightPadding: 4
                        topPadding: 8
                        bottomPadding: 8
                        enabled: !contacts.busy
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus

                        Accessible.role: Accessible.Button
                        Accessible.name: row.name
                        Accessible.description: row.secondLine

                        // Navigates from the page: the row may be rebuilt while the chat opens.
                        onClicked: contacts.openContact(root, row.contactId)
                        // The row's menu from the keyboard (Shift+F10 or the menu key) and the
                        // right button.
                        Keys.onPressed: function (event) {
                            if ((event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) || event.key === Qt.Key_Menu) {
                                event.accepted = true
                                row.openMenuAtButton()
                            }
                        }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: function (point) {
                                row.forceActiveFocus()
                                row.openMenu(point.position.x, point.position.y)
                            }
                        }

                        contentItem: Row {
                            spacing: 12

                            VelmoAvatar {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 46
                                initials: row.initials
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.max(0, row.availableWidth - 46 - 12 - menuButton.width - 8)
                                spacing: 2

                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width
                                    text: row.name
                                    font: Theme.titleSmall
                                    color: Theme.textPrimary
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    Accessible.ignored: true
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width
                                    text: row.secondLine
                                    font: Theme.bodySmall
                                    color: row.blocked ? Theme.error : Theme.textMuted
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    Accessible.ignored: true
                                }
                            }
                        }

                        VelmoIconButton {
                            id: menuButton
                            objectName: "contact-menu-button-" + row.contactId
                            anchors.right: parent.right
                            anchors.rightMargin: row.rightPadding
                            anchors.verticalCenter: parent.verticalCenter
                            iconName: "more"
                            iconSize: 20
                            tooltip: L10n.tr("Edit contact", "Редактировать контакт")
                            pressAction: contacts.busy ? null : function () { row.openMenuAtButton() }
                        }

                        background: Rectangle {
                            radius: 14
                            color: row.visualFocus ? Theme.accentSoft : row.hovered ? Theme.surfaceRaised : "transparent"
                            opacity: row.enabled ? 1 : 0.6
                        }
                    }
                }
            }
        }
    }
}
