pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Media.Preview
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// The staged items as a list of files: each row its icon, name and size above its order actions,
// and a remove button at the end. A long press drags a row (a lifted copy follows the pointer
// above the dialog, a line marks where it lands, the move is committed once on a drop inside the
// list); keyboard users move a focused row with Ctrl+Up/Down and screen readers with its increase
// and decrease. The list scrolls inside when it holds more than three rows.
ListView {
    id: filesList

    // Rows keyed by item id (AttachmentPreviewModel.fileRows) and their ids in order.
    property var rows: null
    property var itemIds: []
    property bool editable: false
    // Functions: move(from, to) and remove(id).
    property var moveAction: null
    property var removeAction: null

    readonly property real rowHeight: 64 * Theme.textScaleFactor + Theme.actionTarget
    // The dragged row's copy, in the window overlay's coordinates.
    property point dragPoint
    property string dragName
    property string dragIcon
    property string dragSize

    function moveRow(from, to) {
        const action = filesList.moveAction
        if (typeof action === "function") action(from, to)
    }
    function removeRow(id) {
        const action = filesList.removeAction
        if (filesList.editable && typeof action === "function") action(id)
    }
    function follow(source, x, y) {
        const inList = source.mapToItem(filesList.contentItem, x, y)
        if (dragCopy.parent) filesList.dragPoint = source.mapToItem(dragCopy.parent, x, y)
        fileDrag.update(inList.y)
    }
    function drop(source, x, y) {
        const point = source.mapToItem(filesList, x, y)
        fileDrag.drop(point.x >= 0 && point.y >= 0 && point.x <= filesList.width && point.y <= filesList.height)
    }

    objectName: "attachment-preview-files"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: !fileDrag.dragging
    model: rows
    // Shown whenever the rows do not all fit, so that the list says there are more.
    T.ScrollBar.vertical: VelmoScrollBar {
        objectName: "attachment-preview-files-scroll-bar"
        persistent: true
        Accessible.name: filesList.Accessible.name
    }
    Accessible.role: Accessible.List
    Accessible.name: L10n.mediaSelectionCount(count)

    AttachmentPreviewFileDrag {
        id: fileDrag
        itemIds: filesList.itemIds
        editable: filesList.editable
        rowHeight: filesList.rowHeight
        onMoveRequested: (from, to) => filesList.moveRow(from, to)
    }

    delegate: Item {
        id: row
        required property string itemId
        required property int index
        required property string name
        required property string sizeLabel
        required property string iconName
        readonly property bool dragged: fileDrag.draggedId === row.itemId
        readonly property string positionLabel: (row.index + 1) + " / " + filesList.count
        readonly property bool canMoveEarlier: filesList.editable && row.index > 0
        readonly property bool canMoveLater: filesList.editable && row.index < filesList.count - 1
        // Whether the list's window shows a stretch of this row whole (from `top`, `height` high,
        // in the row's coordinates): a control clipped out of it is neither seen nor exposed.
        function shows(top, height) {
            const start = row.y + top
            return start >= filesList.contentY - 0.5 && start + height <= filesList.contentY + filesList.height + 0.5
        }

        width: ListView.view.width
        height: Math.max(filesList.rowHeight, content.implicitHeight)
        opacity: dragged ? 0.35 : 1
        Accessible.role: Accessible.ListItem
        Accessible.name: row.name
        Accessible.description: filesList.editable
                                ? row.positionLabel + ", " + L10n.tr("Drag to reorder", "Перетащите, чтобы изменить порядок")
                                : row.positionLabel
        Accessible.onIncreaseAction: if (row.canMoveLater) filesList.moveRow(row.index, row.index + 1)
        Accessible.onDecreaseAction: if (row.canMoveEarlier) filesList.moveRow(row.index, row.index - 1)
        Keys.onPressed: (event) => {
            if (!(event.modifiers & Qt.ControlModifier)) return
            if (event.key === Qt.Key_Up) {
                if (row.canMoveEarlier) filesList.moveRow(row.index, row.index - 1)
                event.accepted = true
            } else if (event.key === Qt.Key_Down) {
                if (row.canMoveLater) filesList.moveRow(row.index, row.index + 1)
                event.accepted = true
            }
        }

        // The long press that starts a drag; the row's buttons sit above it.
        MouseArea {
            objectName: "attachment-preview-file-drag-area"
            anchors.fill: parent
            pressAndHoldInterval: 500
            cursorShape: !filesList.editable ? Qt.ArrowCursor : row.dragged ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            onPressAndHold: (mouse) => {
                if (!fileDrag.start(row.itemId)) return
                filesList.dragName = row.name
                filesList.dragIcon = row.iconName
                filesList.dragSize = row.sizeLabel
                filesList.follow(this, mouse.x, mouse.y)
            }
            onPositionChanged: (mouse) => { if (row.dragged) filesList.follow(this, mouse.x, mouse.y) }
            onReleased: (mouse) => { if (row.dragged) filesList.drop(this, mouse.x, mouse.y) }
            onCanceled: if (row.dragged) fileDrag.cancel()
        }

        Item {
            id: content
            width: parent.width
            implicitHeight: Math.max(nameColumn.y + nameColumn.implicitHeight + 4, 56) + orderControls.height

            VelmoIcon {
                x: 12
                y: 18
                name: row.iconName
                size: 20
                color: Theme.accent
            }
            Column {
                id: nameColumn
                x: 44
                y: 8
                width: parent.width - x - removeButton.width - 8
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.name
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: Theme.bodyLarge
                    color: Theme.textPrimary
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.sizeLabel
                    font: VelmoType.font("bodySmall", 12, 400)
                    color: Theme.textSecondary
                }
            }
            VelmoIconButton {
                id: removeButton
                objectName: "attachment-remove"
                x: parent.width - width
                y: 4
                visible: row.shows(y, height)
                iconName: "close"
                iconSize: 20
                tooltip: L10n.tr("Remove attachment", "Убрать вложение")
                enabled: filesList.editable
                pressAction: () => filesList.removeRow(row.itemId)
            }
            AttachmentPreviewOrderControls {
                id: orderControls
                x: 36
                anchors.bottom: parent.bottom
                visible: row.shows(y, height)
                index: row.index
                count: filesList.count
                editable: filesList.editable
                moveAction: (from, to) => filesList.moveRow(from, to)
            }
        }
    }

    // Where the dragged row lands.
    Rectangle {
        objectName: "attachment-preview-file-drop-line"
        visible: fileDrag.dragging
        parent: filesList.contentItem
        x: 8
        width: filesList.width - 16
        height: 2
        radius: 1
        color: Theme.accent
        y: fileDrag.targetIndex * filesList.rowHeight
           + (fileDrag.targetIndex > filesList.itemIds.indexOf(fileDrag.draggedId) ? filesList.rowHeight - 2 : 0)
    }

    // The lifted copy of the dragged row, above everything in the window.
    Rectangle {
        id: dragCopy
        objectName: "attachment-preview-file-drag-copy"
        // The list's overlay: the copy itself has no window until it has a parent.
        parent: filesList.T.Overlay.overlay
        visible: fileDrag.dragging
        z: 1000
        x: filesList.dragPoint.x - 24
        y: filesList.dragPoint.y - height / 2
        width: filesList.width
        height: 64
        radius: 6
        color: Theme.surfaceContainerHighest
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.16)
        Accessible.ignored: true
        VelmoIcon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: filesList.dragIcon.length > 0 ? filesList.dragIcon : "file"
            size: 20
            color: Theme.accent
        }
        Column {
            x: 44
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 56
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: filesList.dragName
                elide: Text.ElideRight
                font: Theme.bodyLarge
                color: Theme.textPrimary
            }
            Text {
                textFormat: Text.PlainText
                text: filesList.dragSize
                font: VelmoType.font("bodySmall", 12, 400)
                color: Theme.textSecondary
            }
        }
    }
}
