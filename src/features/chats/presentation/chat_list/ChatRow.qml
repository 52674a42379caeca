pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.MessageViews
import Velmo.Chats.Media
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// One row of the chat list: avatar, name, time with the delivery status of an outgoing latest
// message, the preview (or the draft) and the chat's mark (unread badge or dot, muted, pinned).
// A screen reader hears one label that sums the row up; the parts inside stay silent. The row
// asks its list for the actions menu and for opening the chat; it decides nothing itself.
T.ItemDelegate {
    id: row

    // What the row shows (ChatListPaneModel's row presentation).
    property var rowData: ({})
    property bool selected: false
    property int rowExtent: 80
    readonly property string chatId: rowData.id || ""
    readonly property bool desktop: Theme.isDesktop

    // Tap, or Enter and Space with the focus in the row.
    signal openRequested(var row)
    // Right click (at the pointer), Shift+F10, the Menu key or a desktop long press (at the centre).
    signal actionsRequested(var row, point position)
    // A long press on mobile.
    signal previewRequested(var row)

    objectName: "chat-tile-" + chatId
    implicitHeight: rowExtent
    padding: 0
    hoverEnabled: desktop
    // A touch on a phone opens or swipes the row without putting a focus frame on it; the
    // keyboard still reaches it.
    focusPolicy: desktop ? Qt.StrongFocus : Qt.TabFocus

    Accessible.role: Accessible.Button
    Accessible.name: rowData.accessibleLabel || ""
    Accessible.description: desktop ? "" : L10n.tr("Swipe inside a row for actions. Swipe from an edge or over the tabs to switch folders.",
                                                    "Свайп внутри строки открывает действия. Свайп от края или по вкладкам переключает папки.")
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: row.openRequested(row)

    onClicked: openRequested(row)
    onPressAndHold: {
        if (desktop)
            actionsRequested(row, Qt.point(width / 2, height / 2))
        else
            previewRequested(row)
    }
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            row.actionsRequested(row, Qt.point(row.width / 2, row.height / 2))
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint, button) => row.actionsRequested(row, eventPoint.position)
    }

    background: Rectangle {
        radius: row.desktop ? 9 : 0
        color: row.selected ? Theme.accentSoft
                            : row.desktop ? "transparent" : Theme.surface
        Behavior on color { ColorAnimation { duration: VelmoMotion.effective(200) } }

        // Hover, press and keyboard focus feedback over the surface.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.textPrimary
            opacity: row.pressed ? 0.08 : row.hovered ? 0.04 : 0
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: row.visualFocus ? 2 : 0
            border.color: Theme.controlColor
        }

        // The divider under the text, clear of the avatar.
        Item {
            x: row.desktop ? 72 : 80
            y: parent.height - 1
            width: Math.max(0, parent.width - x - (row.desktop ? 12 : 0))
            height: 1
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.5
                color: Theme.border
                opacity: 0.45
            }
        }
    }

    // The content is a plain child: the template's deferred contentItem cannot hold ids.
    Item {
        anchors.fill: parent
        Accessible.ignored: true

        VelmoAvatar {
            id: avatar
            x: row.desktop ? 12 : 16
            anchors.verticalCenter: parent.verticalCenter
            size: row.desktop ? 48 : 52
            initials: row.rowData.initials || ""
            imageSource: row.rowData.imageSource || ""
            savedMessages: row.rowData.saved === true
            Accessible.ignored: true
        }

        Column {
            id: textColumn
            x: avatar.x + avatar.width + 12
            width: Math.max(0, parent.width - x - (row.desktop ? 12 : 16))
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Item {
                width: textColumn.width
                height: Math.max(nameText.height, timeGroup.height)

                Text {
                    id: nameText
                    objectName: "chat-row-name"
                    width: Math.max(0, parent.width - timeGroup.width - 8)
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.rowData.name || ""
                    font: VelmoType.font("titleSmall", row.desktop ? 15 : 16, 600)
                    lineHeight: Math.ceil((row.desktop ? 15 : 16) * Theme.textScaleFactor * 1.25)
                    lineHeightMode: Text.FixedHeight
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                }

                Row {
                    id: timeGroup
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    MessageDeliveryStatus {
                        objectName: "chat-row-status"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: (row.rowData.statusIcon || "").length > 0
                        iconName: row.rowData.statusIcon || "check"
                        label: row.rowData.statusLabel || ""
                        color: Theme.textMuted
                        size: 12
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "chat-row-time"
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.rowData.time || ""
                        font: VelmoType.font("labelSmall", 11, 0)
                        color: row.rowData.timeHighlighted ? Theme.controlColor : Theme.textMuted
                        textFormat: Text.PlainText
                        Accessible.ignored: true
                    }
                }
            }

            Item {
                width: textColumn.width
                height: Math.max(previewText.height, indicator.height)

                // The media lead: miniatures of the latest pictures and videos, else the kind's
                // icon. Rows without pictures or videos make no attachment view.
                Item {
                    id: previewLead
                    objectName: "chat-row-preview-lead"
                    readonly property var miniatures: row.rowData.previewMedia || []
                    visible: (row.rowData.previewIcon || "").length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: miniatures.length > 0 ? miniatures.length * 22 : previewIcon.width
                    height: miniatures.length > 0 ? 20 : previewIcon.height

                    VelmoIcon {
                        id: previewIcon
                        objectName: "chat-row-preview-icon"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: previewLead.miniatures.length === 0
                        name: row.rowData.previewIcon || "file"
                        size: 14
                        color: Theme.textSecondary
                    }

                    // The miniatures only show; a press goes to the row.
                    Row {
                        enabled: false
                        spacing: 2
                        Repeater {
                            model: previewLead.visible ? previewLead.miniatures : []
                            delegate: MessageAttachmentView {
                                required property var modelData
                                required property int index
                                objectName: "chat-row-miniature-" + index
                                width: 20
                                height: 20
                                attachment: modelData
                                inAlbum: true
                                compact: true
                                resolution: StoredMediaImage.Adaptive
                                Accessible.ignored: true
                            }
                        }
                    }
                }

                Text {
                    id: previewText
                    objectName: "chat-row-preview"
                    x: previewLead.visible ? previewLead.width + 4 : 0
                    width: Math.max(0, parent.width - x - (indicator.width > 0 ? indicator.width + 8 : 0))
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property bool draft: (row.rowData.draft || "").length > 0
                    text: draft ? row.rowData.draft : (row.rowData.preview || "")
                    font: VelmoType.font("bodyMedium", row.desktop ? 13 : 14, 0)
                    lineHeight: Math.ceil((row.desktop ? 13 : 14) * Theme.textScaleFactor * 1.3)
                    lineHeightMode: Text.FixedHeight
                    color: draft ? Theme.controlColor : Theme.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                }

                Item {
                    id: indicator
                    readonly property string kind: row.rowData.indicator || ""
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: kind === "badge" ? badge.width : kind === "dot" ? 8 : kind.length > 0 ? 14 : 0
                    height: kind === "badge" ? badge.height : width

                    VelmoBadge {
                        id: badge
                        objectName: "chat-row-badge"
                        visible: indicator.kind === "badge"
                        count: row.rowData.unread || 0
                        Accessible.ignored: true
                    }
                    Rectangle {
                        objectName: "chat-row-unread-dot"
                        visible: indicator.kind === "dot"
                        width: 8
                        height: 8
                        radius: 4
                        color: Theme.accent
                    }
                    VelmoIcon {
                        objectName: "chat-row-mark"
                        visible: indicator.kind === "muted" || indicator.kind === "pinned"
                        name: indicator.kind === "pinned" ? "pin" : "bellOff"
                        size: 14
                        color: Theme.textMuted
                    }
                }
            }
        }
    }
}
