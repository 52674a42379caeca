pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Chats.Media.Preview
import Velmo.Controls
import Velmo.L10n

// One item at full size: the only staged item, or the original the user opened from the mosaic
// (then with "Back" to the mosaic). Its remove button sits at the top right.
Item {
    id: root

    property AttachmentPreviewMosaic mosaic: null
    property var repository
    property bool editable: false
    // Function: remove(id).
    property var removeAction: null

    readonly property bool opened: mosaic !== null && mosaic.view === AttachmentPreviewMosaic.Opened

    objectName: "attachment-preview-single"

    // A new item is a new preview: the repeater makes it again when the shown id changes.
    Repeater {
        model: root.mosaic !== null && root.mosaic.shownId.length > 0 ? [root.mosaic.shownId] : []
        delegate: AttachmentPreviewMedia {
            objectName: "attachment-preview-original"
            width: root.width
            height: root.height
            attachment: root.mosaic.shownAttachment
            repository: root.repository
            thumbnail: false
            Accessible.role: root.mosaic.shownVisual ? Accessible.Graphic : Accessible.Grouping
            Accessible.name: root.mosaic.shownName
        }
    }

    VelmoIconButton {
        objectName: "attachment-preview-back"
        x: 4
        y: 4
        visible: root.opened
        tonal: true
        iconName: "back"
        iconSize: 20
        tooltip: L10n.tr("Back", "Назад")
        pressAction: () => root.mosaic.closeOriginal()
    }
    VelmoIconButton {
        objectName: "attachment-preview-single-remove"
        x: root.width - width - 4
        y: 4
        tonal: true
        iconName: "delete"
        iconSize: 20
        tooltip: L10n.tr("Remove attachment", "Убрать вложение")
        enabled: root.editable
        pressAction: () => { if (root.removeAction) root.removeAction(root.mosaic.shownId) }
    }
}
