import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Conversation
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The toolbar of an open conversation (back in the compact layout, the profile area with avatar,
// name and status line, the call, search and profile actions) and the pinned-message strip.
Column {
    id: root

    property var summary: null
    property bool compact: false
    property bool condensed: false
    property var profileFocus: null
    property var openProfile: null
    property var searchAction: null
    property var voiceCallAction: null
    property var videoCallAction: null
    property var backAction: null

    readonly property string kind: summary ? summary.kind : "direct"
    readonly property string displayName: !summary ? "" : summary.id === "saved" ? L10n.tr("Saved messages", "Избранное") : summary.name
    readonly property string statusLine: kind === "saved" ? L10n.tr("Personal local notes", "Личные локальные заметки")
                                       : kind === "group" ? L10n.tr("Demo group · local messages", "Демогруппа · локальные сообщения")
                                       : L10n.tr("Demo conversation · local messages", "Демодиалог · локальные сообщения")
    readonly property real innerWidth: Math.max(0, width - toolbar.leftPadding - toolbar.rightPadding)
    readonly property bool callsShown: ConversationRules.showsCalls(condensed, innerWidth, Theme.isDesktop, Theme.textScaleFactor)
    readonly property bool pinnedShown: !condensed && summary !== null && (summary.pinnedMessage || "").length > 0

    objectName: "conversation-header"

    // The screen sends the focus back to the profile button through `profileFocus`.
    Binding {
        when: root.profileFocus !== null
        target: root.profileFocus
        property: "target"
        value: profileButton
        // The next control to register replaces this one; none restores an older one.
        restoreMode: Binding.RestoreNone
    }

    function runOpenProfile() {
        const run = root.openProfile
        if (typeof run === "function") run()
    }

    Rectangle {
        id: toolbar
        objectName: "conversation-toolbar"
        readonly property real leftPadding: root.compact ? 8 : 24
        readonly property real rightPadding: root.compact ? 8 : 24
        readonly property real verticalPadding: root.condensed ? 0 : 8
        width: root.width
        height: Math.max(root.condensed ? Theme.actionTarget : (Theme.isDesktop ? 76 : 64),
                         toolbarContent.implicitHeight + 2 * verticalPadding)
        color: Theme.surface

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }

        Item {
            id: toolbarContent
            x: toolbar.leftPadding
            y: toolbar.verticalPadding
            width: toolbar.width - toolbar.leftPadding - toolbar.rightPadding
            height: toolbar.height - 2 * toolbar.verticalPadding
            implicitHeight: Math.max(Theme.actionTarget, profileArea.implicitHeight)

            Row {
                id: leading
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                VelmoIconButton {
                    objectName: "conversation-back"
                    visible: root.compact
                    iconName: "back"
                    tooltip: L10n.tr("Back to chats", "Назад к чатам")
                    pressAction: typeof root.backAction === "function" ? root.backAction : null
                }
            }

            Item {
                id: profileArea
                objectName: "conversation-profile-area"
                anchors.left: leading.right
                anchors.right: actions.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: Math.max(Theme.actionTarget, headingRow.implicitHeight + 8)
                // One heading for assistive technology; the profile opens by tap here and by the
                // "Contact profile" button.
                Accessible.role: Accessible.Heading
                // It speaks what it shows: a group's and the saved chat's own line, not a direct
                // chat's.
                Accessible.name: root.displayName + (root.kind === "group" || root.kind === "saved"
                                                     ? ". " + root.statusLine
                                                     : L10n.tr(". Demo conversation", ". Демонстрационная переписка"))

                HoverHandler { id: profileHover }
                TapHandler {
                    id: profileTap
                    onTapped: root.runOpenProfile()
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.topMargin: 4
                    anchors.bottomMargin: 4
                    radius: 12
                    color: Theme.onSurface
                    opacity: profileTap.pressed ? 0.1 : profileHover.hovered ? 0.05 : 0
                }

                Item {
                    anchors.fill: parent
                    Row {
                        id: headingRow
                        anchors.verticalCenter: parent.verticalCenter
                        x: 4
                        width: parent.width - 8
                        spacing: 12

                        VelmoAvatar {
                            objectName: "conversation-avatar"
                            visible: !root.condensed
                            anchors.verticalCenter: parent.verticalCenter
                            initials: root.summary ? root.summary.initials : ""
                            imageSource: root.summary ? root.summary.imageSource : ""
                            savedMessages: root.kind === "saved"
                            size: Theme.isDesktop ? 42 : 38
                            Accessible.ignored: true
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: headingRow.width - (root.condensed ? 0 : (Theme.isDesktop ? 42 : 38) + 12)
                            Text {
                                objectName: "conversation-title"
                                textFormat: Text.PlainText
                                width: parent.width
                                text: root.displayName
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font: Theme.titleMedium
                                color: Theme.textPrimary
                                Accessible.ignored: true
                            }
                            Text {
                                objectName: "conversation-status"
                                textFormat: Text.PlainText
                                visible: !root.condensed
                                width: parent.width
                                text: root.statusLine
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font: Theme.bodySmall
                                color: Theme.textMuted
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }

            Row {
                id: actions
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                VelmoIconButton {
                    objectName: "conversation-voice-call"
                    visible: root.callsShown && Theme.isDesktop
                    iconName: "phone"
                    tooltip: L10n.tr("Voice call", "Аудиозвонок")
                    pressAction: typeof root.voiceCallAction === "function" ? root.voiceCallAction : null
                }
                VelmoIconButton {
                    objectName: "conversation-video-call"
                    visible: root.callsShown
                    iconName: "video"
                    tooltip: L10n.tr("Video call", "Видеозвонок")
                    pressAction: typeof root.videoCallAction === "function" ? root.videoCallAction : null
                }
                VelmoIconButton {
                    objectName: "conversation-search"
                    iconName: "search"
                    tooltip: L10n.tr("Search messages", "Поиск сообщений")
                    pressAction: typeof root.searchAction === "function" ? root.searchAction : null
                }
                VelmoIconButton {
                    id: profileButton
                    objectName: "conversation-profile"
                    iconName: "more"
                    tooltip: L10n.tr("Contact profile", "Профиль собеседника")
                    pressAction: typeof root.openProfile === "function" ? root.openProfile : null
                }
            }
        }
    }

    Rectangle {
        objectName: "conversation-pinned"
        visible: root.pinnedShown
        // Not interactive, but read as one line: the label, then the pinned text.
        Accessible.role: Accessible.StaticText
        Accessible.name: L10n.tr("Pinned message", "Закреплённое сообщение") + ": " + pinnedText.text
        width: root.width
        implicitHeight: Math.max(50, pinnedColumn.implicitHeight + 12)
        height: visible ? implicitHeight : 0
        color: Theme.surface

        VelmoIcon {
            id: pinIcon
            x: Theme.isDesktop ? 24 : 16
            anchors.verticalCenter: parent.verticalCenter
            name: "pin"
            size: 18
            color: Theme.accent
        }
        Column {
            id: pinnedColumn
            anchors.left: pinIcon.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: Theme.isDesktop ? 24 : 16
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: L10n.tr("Pinned message", "Закреплённое сообщение")
                font: Theme.labelMedium
                color: Theme.accent
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            Text {
                id: pinnedText
                textFormat: Text.PlainText
                width: parent.width
                Accessible.ignored: true
                text: root.summary ? (root.summary.pinnedMessage || "") : ""
                font: Theme.bodySmall
                color: Theme.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
    }
}
