import QtQuick
import Velmo.Chats.Media.Preview
import Velmo.Controls
import Velmo.L10n

// "Add" and the options menu ("Group" with two or more items, "Send as files"), enabled while
// the items can still change. The dialog shows them by Cancel; the phones' page in its top bar.
Row {
    id: root

    property AttachmentPreviewController controller: null
    property int count: 0
    // The icons' colour where the buttons stand on something other than a surface.
    property color foreground: "transparent"
    // The menu opens above the buttons (the dialog's bottom row) or below them (a top bar).
    property bool menuAbove: true

    spacing: 8

    VelmoIconButton {
        objectName: "attachment-add"
        iconName: "plus"
        iconSize: 20
        foreground: root.foreground
        tooltip: L10n.tr("Add", "Добавить")
        enabled: root.controller !== null && root.controller.canEdit
        pressAction: () => root.controller.requestAdd()
    }
    VelmoIconButton {
        id: optionsButton
        objectName: "attachment-options"
        iconName: "more"
        iconSize: 20
        foreground: root.foreground
        tooltip: L10n.tr("Attachment options", "Параметры вложений")
        enabled: root.controller !== null && root.controller.canEdit
        pressAction: () => optionsMenu.open()
        VelmoMenu {
            id: optionsMenu
            x: root.menuAbove ? 0 : optionsButton.width - width
            y: root.menuAbove ? -height : optionsButton.height
            VelmoMenuItem {
                objectName: "attachment-option-group"
                text: L10n.tr("Group", "Группировать")
                visible: root.count > 1
                height: visible ? 48 : 0
                checkable: true
                checked: root.controller !== null && root.controller.group
                onTriggered: root.controller.toggleGroup(!root.controller.group)
            }
            VelmoMenuItem {
                objectName: "attachment-option-files"
                text: L10n.tr("Send as files", "Отправить как файлы")
                height: 48
                checkable: true
                checked: root.controller !== null && root.controller.sendAsFiles
                onTriggered: root.controller.toggleFileMode(!root.controller.sendAsFiles)
            }
        }
    }
}
