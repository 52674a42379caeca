pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Common
import Velmo.Chats.Directory
import Velmo.Chats.Profile
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// One chat's profile: a person, a group or the saved messages. As a pane beside the conversation
// (the desktop inspector) it has a close button; standing alone as a page it has a back button
// and a centred body. The body shows the details, or the browser of one shared-media category
// once the user opens it.
FocusScope {
    id: root

    property string chatId
    // A page of its own (the mobile route) rather than a pane beside the conversation.
    property bool standalone: false
    // Opens the group editor for a chat id; without it "Manage group" is not offered.
    property var manageGroup: function (chatId) { return GroupEditing.openGroupEditor(root, chatId) }

    // The open shared-media category by name, "" while the details are shown.
    property string openCategory: ""
    // Inside the chats screen's inspector: where the screen sends the focus (the close button
    // registers itself there).
    property ChatFocusNode closeFocus: null
    readonly property bool hasManageGroup: typeof manageGroup === "function"
    readonly property var summary: profile.summary
    readonly property string kind: profile.found ? summary.kind : "direct"

    signal closeRequested()
    // In a pane the screen closes the inspector before it opens the chat's message search.
    signal searchRequested()

    objectName: "contact-inspector"
    onChatIdChanged: openCategory = ""

    function back() {
        if (root.openCategory.length > 0) {
            root.openCategory = ""
            if (!root.standalone) closeButton.forceActiveFocus()
        } else {
            root.closeRequested()
        }
    }
    function startCall() {
        if (!profile.found) return
        callOpener.open(root.summary.id, profile.displayName, root.summary.initials, false, root.summary.imageAsset)
    }

    Binding {
        when: root.closeFocus !== null && !root.standalone
        target: root.closeFocus
        property: "target"
        value: closeButton
        restoreMode: Binding.RestoreNone
    }

    ProfileModel {
        id: profile
        chatId: root.chatId
        onMuteFailed: VelmoUi.showSnackBar(root, L10n.tr("Couldn't update the chat. Try again.",
                                                         "Не удалось обновить чат. Попробуйте ещё раз."))
        onUsernameCopied: VelmoUi.showClipboardFeedback(root, L10n.tr("Name copied", "Имя скопировано"))
    }

    CallOpener {
        id: callOpener
        onOpenFailed: VelmoUi.showSnackBar(root, L10n.tr("Could not open the call window. Please try again.",
                                                         "Не удалось открыть окно звонка. Попробуйте ещё раз."))
    }

    // The back button (standing alone) or the close button (in a pane) takes the focus when the
    // profile appears; the back button again whenever a category opens.
    Component.onCompleted: {
        if (backButton.visible) backButton.forceActiveFocus()
        else if (closeButton.visible) closeButton.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: root.standalone ? Theme.background : Theme.surface
    }

    Rectangle {
        id: header
        objectName: "profile-header"
        width: root.width
        height: Math.max(root.standalone ? 64 : 54, Theme.actionTarget + 8)
        color: Theme.surface

        VelmoIconButton {
            id: backButton
            objectName: "profile-back"
            visible: root.standalone || root.openCategory.length > 0
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "back"
            iconSize: 20
            tooltip: root.openCategory.length > 0 ? L10n.tr("Back to profile", "Назад к профилю")
                                                  : L10n.tr("Close profile", "Закрыть профиль")
            pressAction: root.back
            onVisibleChanged: if (visible) forceActiveFocus()
        }

        Text {
            objectName: "profile-title"
            textFormat: Text.PlainText
            anchors.left: backButton.visible ? backButton.right : parent.left
            anchors.leftMargin: backButton.visible ? 4 : 20
            anchors.right: closeButton.visible ? closeButton.left : parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.openCategory.length > 0 ? tabs.categoryLabel : L10n.tr("Profile", "Профиль")
            elide: Text.ElideRight
            font.family: Theme.titleSmall.family
            font.weight: Theme.titleSmall.weight
            font.pixelSize: Math.round((root.standalone ? 18 : 14) * Theme.textScaleFactor)
            color: Theme.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        VelmoIconButton {
            id: closeButton
            objectName: "profile-close"
            visible: !root.standalone
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            iconSize: 20
            tooltip: L10n.tr("Close profile", "Закрыть профиль")
            pressAction: function () { root.closeRequested() }
            onVisibleChanged: if (visible && !backButton.visible) forceActiveFocus()
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
    }

    SharedMediaTabs {
        id: tabs
        objectName: "profile-shared-media"
        visible: root.openCategory.length > 0
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.standalone ? Math.min(620, root.width) : root.width
        chatId: visible ? root.chatId : ""
        startCategory: root.openCategory.length > 0 ? root.openCategory : "media"
        showChips: false
        embedded: false
    }

    Flickable {
        id: details
        objectName: "profile-details"
        visible: root.openCategory.length === 0
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: root.width
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.DragAndOvershootBounds
        T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: L10n.tr("Profile", "Профиль") }

        Column {
            id: body
            x: Math.round((details.width - width) / 2)
            width: root.standalone ? Math.min(620, details.width) : details.width
            topPadding: 24
            bottomPadding: 24
            spacing: 16

            // Identity.
            Column {
                objectName: "profile-identity"
                width: body.width
                spacing: 6

                VelmoAvatar {
                    objectName: "profile-avatar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    initials: root.summary.initials || ""
                    imageSource: root.summary.imageSource || ""
                    savedMessages: root.kind === "saved"
                    size: Theme.isDesktop ? 90 : 98
                    accessibleLabel: profile.displayName
                }
                Text {
                    objectName: "profile-name"
                    textFormat: Text.PlainText
                    width: parent.width
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 6
                    text: profile.displayName
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.family: Theme.headlineSmall.family
                    font.weight: Theme.headlineSmall.weight
                    font.pixelSize: Math.round((Theme.isDesktop ? 21 : 25) * Theme.textScaleFactor)
                    color: Theme.textPrimary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                VelmoButton {
                    objectName: "profile-username"
                    readonly property string username: root.summary.username || ""
                    visible: username.length > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    variant: "text"
                    text: username
                    Accessible.name: L10n.tr("Copy username", "Скопировать имя пользователя") + ": " + username
                    onClicked: profile.copyUsername()
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: L10n.tr("Demo profile", "Демопрофиль")
                    font: Theme.bodySmall
                    color: Theme.textMuted
                }
            }

            // The three actions side by side.
            Row {
                id: actions
                objectName: "profile-actions"
                x: 16
                width: body.width - 32
                spacing: 8
                readonly property real tileWidth: (width - 2 * spacing) / 3

                ProfileAction {
                    objectName: "profile-voice-call"
                    width: actions.tileWidth
                    iconName: "phone"
                    label: L10n.tr("Voice call", "Голосовой звонок")
                    action: Theme.isDesktop ? root.startCall : null
                }
                ProfileAction {
                    objectName: "profile-mute"
                    readonly property bool muted: !!root.summary.muted
                    width: actions.tileWidth
                    iconName: muted ? "bellOff" : "bell"
                    label: muted ? L10n.tr("Unmute notifications", "Включить уведомления")
                                 : L10n.tr("Mute notifications", "Отключить уведомления")
                    action: profile.found ? function () { profile.toggleMute() } : null
                }
                ProfileAction {
                    objectName: "profile-search"
                    width: actions.tileWidth
                    iconName: "search"
                    label: L10n.tr("Search", "Поиск")
                    action: function () {
                        if (root.standalone) profile.searchConversation(root)
                        else root.searchRequested()
                    }
                }
            }

            // Group management.
            VelmoButton {
                objectName: "profile-manage-group"
                visible: profile.showsManageGroup && root.hasManageGroup
                anchors.horizontalCenter: parent.horizontalCenter
                variant: "outlined"
                text: L10n.tr("Manage group", "Управление группой")
                onClicked: {
                    const run = root.manageGroup
                    if (typeof run === "function") run(root.chatId)
                }
            }
            Text {
                objectName: "profile-group-failed"
                textFormat: Text.PlainText
                visible: profile.groupFailed
                width: body.width
                leftPadding: 16
                rightPadding: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.tr("Couldn't save changes. Check the fields and your role in the group.",
                              "Не удалось сохранить изменения. Проверьте поля и свою роль в группе.")
                font: Theme.bodySmall
                color: Theme.error
            }

            ProfileDivider {}

            // About.
            Column {
                objectName: "profile-about"
                x: 16
                width: body.width - 32
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    text: L10n.tr("ABOUT", "О СЕБЕ")
                    font: Theme.labelMedium
                    color: Theme.textMuted
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "profile-about-text"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: profile.aboutText
                    wrapMode: Text.Wrap
                    font: Theme.bodyMedium
                    color: Theme.textPrimary
                }
            }

            ProfileDivider {}

            // The privacy notice: no action. Qt 6.4 cannot announce an item as disabled, so it is
            // read as text that says the action is unavailable.
            Rectangle {
                objectName: "profile-privacy"
                x: 16
                width: body.width - 32
                height: privacyRow.implicitHeight + 24
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: Theme.border
                Accessible.role: Accessible.StaticText
                Accessible.name: L10n.tr("Privacy and security", "Конфиденциальность и безопасность")
                Accessible.description: L10n.tr("Unavailable action", "Действие недоступно")
                Row {
                    id: privacyRow
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    VelmoIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "shield"
                        size: 20
                        color: Theme.textMuted
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            textFormat: Text.PlainText
                            text: L10n.tr("Privacy and security", "Конфиденциальность и безопасность")
                            font: Theme.bodyMedium
                            color: Theme.textSecondary
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: L10n.tr("Unavailable action", "Действие недоступно")
                            font: Theme.bodySmall
                            color: Theme.textMuted
                        }
                    }
                }
            }

            ProfileDivider {}

            // Shared media: the category list on desktop, the browser with chips on mobile.
            SharedMediaCategories {
                visible: Theme.isDesktop
                x: 8
                width: body.width - 16
                chatId: visible ? root.chatId : ""
                openAction: function (name) { root.openCategory = name }
            }
            SharedMediaTabs {
                objectName: "profile-embedded-media"
                visible: !Theme.isDesktop
                width: body.width
                chatId: visible ? root.chatId : ""
                startCategory: "media"
                showChips: true
                embedded: true
            }

            // Groups in common, for a person.
            ProfileDivider { visible: profile.showsGroupsInCommon }
            Column {
                objectName: "profile-groups-in-common"
                visible: profile.showsGroupsInCommon
                width: body.width
                spacing: 4

                Row {
                    x: 16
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
                        text: L10n.tr("Groups in common", "Общие группы")
                        font: Theme.titleSmall
                        color: Theme.textPrimary
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }
                SharedMediaLinearProgress {
                    x: 16
                    width: parent.width - 32
                    visible: profile.sharedGroupsLoading
                }
                VelmoButton {
                    objectName: "profile-groups-retry"
                    visible: profile.sharedGroupsFailed
                    x: 8
                    variant: "text"
                    text: L10n.tr("Try again", "Повторить")
                    onClicked: profile.reloadSharedGroups()
                }
                Text {
                    objectName: "profile-groups-empty"
                    textFormat: Text.PlainText
                    visible: !profile.sharedGroupsLoading && !profile.sharedGroupsFailed && profile.sharedGroups.length === 0
                    x: 16
                    width: parent.width - 32
                    wrapMode: Text.Wrap
                    text: L10n.tr("No shared groups on this device.", "На этом устройстве нет общих групп.")
                    font: Theme.bodyMedium
                    color: Theme.textMuted
                }
                Repeater {
                    model: profile.sharedGroups
                    delegate: VelmoAbstractButton {
                        id: groupRow
                        required property var modelData
                        objectName: "profile-group-" + modelData.chatId
                        x: 8
                        width: body.width - 16
                        implicitHeight: 48
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.title
                        onClicked: profile.openChat(groupRow, groupRow.modelData.chatId)

                        Rectangle {
                            anchors.fill: parent
                            radius: 10
                            color: groupRow.pressed ? Theme.accentSoft : groupRow.hovered ? Theme.surfaceRaised : "transparent"
                            border.width: groupRow.visualFocus ? 2 : 0
                            border.color: Theme.controlColor
                        }
                        VelmoIcon {
                            id: groupIcon
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            name: "users"
                            size: 20
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.left: groupIcon.right
                            anchors.leftMargin: 12
                            anchors.right: groupChevron.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: groupRow.modelData.title
                            elide: Text.ElideRight
                            font: Theme.bodyMedium
                            color: Theme.textPrimary
                        }
                        VelmoIcon {
                            id: groupChevron
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron"
                            size: 14
                            color: Theme.textMuted
                        }
                    }
                }
            }
        }
    }

    component ProfileDivider: Rectangle {
        x: 16
        width: parent ? parent.width - 32 : 0
        height: 1
        color: Theme.border
    }

    // A tile with its icon above the label; without an action it is disabled, and its tooltip,
    // still shown on hover, says the action is unavailable.
    component ProfileAction: Item {
        id: holder

        property string iconName
        property string label
        property var action: null
        readonly property bool available: typeof action === "function"
        readonly property string tooltipText: available ? label : L10n.tr("Unavailable action", "Действие недоступно")
        readonly property alias button: tile

        implicitHeight: Math.max(65, tileContent.implicitHeight + 20)

        HoverHandler { id: hover }

        VelmoAbstractButton {
            id: tile
            objectName: holder.objectName + "-button"
            anchors.fill: parent
            enabled: holder.available
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: holder.label
            // Qt 6.4 does not announce a disabled item as such: the description says it instead.
            Accessible.description: holder.available ? "" : holder.tooltipText
            onClicked: {
                const run = holder.action
                if (typeof run === "function") run()
            }

            Rectangle {
                anchors.fill: parent
                radius: 14
                color: Theme.surfaceRaised
                border.width: tile.visualFocus ? 2 : 1
                border.color: tile.visualFocus ? Theme.controlColor : Theme.border
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.onSurface
                    opacity: !tile.enabled ? 0 : tile.pressed ? 0.1 : tile.hovered ? 0.05 : 0
                }
            }
            Column {
                id: tileContent
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: 6
                VelmoIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: holder.iconName
                    size: 20
                    color: holder.available ? Theme.controlColor
                                            : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    leftPadding: 6
                    rightPadding: 6
                    horizontalAlignment: Text.AlignHCenter
                    text: holder.label
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: Theme.labelMedium
                    color: holder.available ? Theme.textPrimary : Theme.textMuted
                }
            }
        }

        VelmoToolTip {
            text: holder.tooltipText
            visible: hover.hovered
        }
    }
}
