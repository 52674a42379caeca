import QtQuick
import Velmo.Controls
import Velmo.L10n

// The order actions under a staged item: move earlier, move later and, with a remove action,
// remove. Spread across the row with a remove action, together at the start without one.
Item {
    id: root

    property int index: 0
    property int count: 0
    property bool editable: false
    // Functions: move(from, to) and remove(); a null remove hides that action.
    property var moveAction: null
    property var removeAction: null

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        width: root.width
        spacing: root.removeAction !== null
                 ? Math.max(0, (root.width - earlier.width - later.width - remove.width) / 2)
                 : 0

        VelmoIconButton {
            id: earlier
            objectName: "attachment-move-earlier"
            iconName: "arrowLeft"
            iconSize: 18
            tooltip: L10n.tr("Move earlier", "Переместить раньше")
            enabled: root.editable && root.index > 0
            pressAction: root.moveAction !== null ? () => root.moveAction(root.index, root.index - 1) : null
        }
        VelmoIconButton {
            id: later
            objectName: "attachment-move-later"
            iconName: "arrow"
            iconSize: 18
            tooltip: L10n.tr("Move later", "Переместить позже")
            enabled: root.editable && root.index < root.count - 1
            pressAction: root.moveAction !== null ? () => root.moveAction(root.index, root.index + 1) : null
        }
        VelmoIconButton {
            id: remove
            objectName: "attachment-remove"
            visible: root.removeAction !== null
            iconName: "close"
            iconSize: 18
            tooltip: L10n.tr("Remove attachment", "Убрать вложение")
            enabled: root.editable
            pressAction: root.removeAction
        }
    }
}
