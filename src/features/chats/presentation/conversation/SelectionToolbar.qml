import QtQuick
import Velmo.Chats.Conversation
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The bar above the history while messages are selected: close, the count, and copy, forward and
// delete over the selection. Every button waits while a forward or delete runs.
Rectangle {
    id: root

    required property ConversationHistoryModel history

    readonly property bool busy: history.selectionBusy

    implicitHeight: 56
    color: Theme.surfaceRaised
    Accessible.role: Accessible.ToolBar
    Accessible.name: countText.text

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border
    }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 8
        width: parent.width - 16
        spacing: 4
        layoutDirection: LayoutMirroring.enabled ? Qt.RightToLeft : Qt.LeftToRight

        VelmoIconButton {
            objectName: "selection-clear"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            tooltip: L10n.tr("Clear selection", "Снять выделение")
            pressAction: root.busy ? null : function () { root.history.clearSelection() }
        }

        Text {
            id: countText
            objectName: "selection-count"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 4 * Theme.actionTarget - 4 * row.spacing
            leftPadding: 8
            text: L10n.tr(root.history.selectedCount + " selected", "Выбрано: " + root.history.selectedCount)
            font: Theme.titleSmall
            color: Theme.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        VelmoIconButton {
            objectName: "selection-copy"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "copy"
            tooltip: L10n.tr("Copy message", "Копировать сообщение")
            pressAction: root.history.canCopySelection ? function () { root.history.copySelection() } : null
        }
        VelmoIconButton {
            objectName: "selection-forward"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "forward"
            tooltip: L10n.tr("Forward", "Переслать")
            pressAction: root.history.canForwardSelection ? function () { root.history.forwardSelection() } : null
        }
        VelmoIconButton {
            objectName: "selection-delete"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "delete"
            tooltip: L10n.tr("Delete message", "Удалить сообщение")
            pressAction: root.history.canDeleteSelection ? function () { root.history.deleteSelection() } : null
        }
    }
}
