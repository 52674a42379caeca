pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Chats.Profile
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The desktop list of shared-media categories of a chat: one row per category with its count in
// the loaded history, which opens that category; under the rows the paging of the history.
Column {
    id: root

    property string chatId
    // Called with the category's name.
    property var openAction: null

    objectName: "desktop-shared-media-categories"
    spacing: 0

    SharedMediaModel {
        id: media
        chatId: root.chatId
    }

    Repeater {
        model: media.categories

        delegate: VelmoAbstractButton {
            id: row
            required property var modelData
            objectName: "shared-category-" + modelData.name
            width: root.width
            implicitHeight: 48
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: modelData.label + ", " + modelData.countText
            Accessible.description: modelData.countTooltip
            onClicked: {
                const action = root.openAction
                if (typeof action === "function") action(row.modelData.name)
            }

            Rectangle {
                anchors.fill: parent
                radius: 10
                color: row.pressed ? Theme.accentSoft : row.hovered ? Theme.surfaceRaised : "transparent"
                border.width: row.visualFocus ? 2 : 0
                border.color: Theme.controlColor
            }
            VelmoIcon {
                id: icon
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                name: row.modelData.icon
                size: 20
                color: Theme.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                anchors.left: icon.right
                anchors.leftMargin: 14
                anchors.right: count.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.label
                elide: Text.ElideRight
                font: Theme.bodyMedium
                color: Theme.textPrimary
            }
            Row {
                id: count
                objectName: "shared-category-count-" + row.modelData.name
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                HoverHandler { id: countHover }
                Text {
                    objectName: "shared-category-count-text-" + row.modelData.name
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.countText
                    font: Theme.bodyMedium
                    color: Theme.textMuted
                }
                VelmoIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron"
                    size: 14
                    color: Theme.textMuted
                }
                VelmoToolTip {
                    text: row.modelData.countTooltip
                    visible: countHover.hovered
                }
            }
        }
    }

    SharedMediaLinearProgress {
        objectName: "shared-media-categories-progress"
        width: root.width
        visible: media.loading
    }

    VelmoButton {
        objectName: "shared-media-categories-paging"
        visible: media.failed || media.hasMore
        enabled: !media.loading
        variant: "text"
        text: media.failed ? L10n.tr("Try again", "Повторить") : L10n.tr("Load more", "Загрузить ещё")
        onClicked: media.loadMore()
    }
}
