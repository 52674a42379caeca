pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Media.Preview
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// The staged media: the one item at full size, the original the user opened from the mosaic, or
// the mosaic the send will make. Tiles near the view are built and keep their view across
// reorders; a long press drags a tile (a card follows the pointer above the dialog, the order
// follows the pointer, the content scrolls near the edges, the move is committed once on a drop
// inside the mosaic). The layout, the hit test and the scrolling are AttachmentPreviewMosaic's;
// this file places what it decides.
Item {
    id: gallery

    property AttachmentPreviewMosaic mosaic: null
    property var repository
    property bool editable: false
    property int itemCount: 0
    // Functions: move(from, to) and remove(id).
    property var moveAction: null
    property var removeAction: null

    readonly property bool dragging: mosaic !== null && mosaic.dragging
    readonly property bool showsMosaic: mosaic !== null && mosaic.shownId.length === 0
    // The dragged item's card, in the window overlay's coordinates.
    property point dragPoint
    property string dragName
    property string dragIcon

    objectName: "attachment-preview-gallery"

    AttachmentPreviewSingle {
        anchors.fill: parent
        visible: !gallery.showsMosaic
        mosaic: gallery.mosaic
        repository: gallery.repository
        editable: gallery.editable
        removeAction: gallery.removeAction
    }

    Flickable {
        id: flick
        objectName: "attachment-preview-mosaic"
        anchors.fill: parent
        visible: gallery.showsMosaic
        clip: true
        contentWidth: width
        contentHeight: gallery.mosaic ? gallery.mosaic.contentHeight : 0
        boundsBehavior: Flickable.StopAtBounds
        interactive: !gallery.dragging
        T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: flick.Accessible.name }
        Accessible.role: Accessible.List
        Accessible.name: L10n.mediaSelectionCount(gallery.itemCount)

        onWidthChanged: if (gallery.mosaic) gallery.mosaic.setViewport(width, height)
        onHeightChanged: if (gallery.mosaic) gallery.mosaic.setViewport(width, height)
        onContentYChanged: if (gallery.mosaic && gallery.mosaic.scrollOffset !== contentY) gallery.mosaic.scrollOffset = contentY

        Repeater {
            model: gallery.mosaic ? gallery.mosaic.tileModel : null
            delegate: Item {
                id: slot
                required property string itemId
                required property int itemIndex
                required property var attachment
                required property bool visual
                required property string name
                required property string sizeLabel
                required property string iconName
                required property rect rect
                readonly property bool dragged: gallery.mosaic.draggedId === slot.itemId

                x: slot.rect.x
                y: slot.rect.y
                width: slot.rect.width
                height: slot.rect.height
                z: dragged ? 1 : 0
                opacity: dragged ? 0.35 : 1
                Behavior on x { NumberAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic } }
                Behavior on y { NumberAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic } }
                Behavior on width { NumberAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic } }
                Behavior on height { NumberAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic } }
                Behavior on opacity { NumberAnimation { duration: VelmoMotion.effective(160) } }

                AttachmentPreviewTile {
                    id: tile
                    anchors.fill: parent
                    itemId: slot.itemId
                    attachment: slot.attachment
                    repository: gallery.repository
                    name: slot.name
                    sizeLabel: slot.sizeLabel
                    iconName: slot.iconName
                    visual: slot.visual
                    index: slot.itemIndex
                    count: gallery.itemCount
                    editable: gallery.editable && !gallery.dragging
                    grabbable: gallery.editable
                    openAction: () => gallery.mosaic.openOriginal(slot.itemId)
                    moveAction: gallery.moveAction
                    removeAction: gallery.removeAction
                    dragged: slot.dragged
                    onLongPressed: (area, x, y) => {
                        if (!gallery.editable || !gallery.mosaic.startDrag(slot.itemId)) return
                        gallery.dragName = slot.name
                        gallery.dragIcon = slot.iconName
                        gallery.follow(area, x, y)
                    }
                    onPointerMoved: (area, x, y) => { if (slot.dragged) gallery.follow(area, x, y) }
                    onPointerReleased: (area, x, y) => { if (slot.dragged) gallery.drop(slot.itemId, area, x, y) }
                    onPointerCanceled: if (slot.dragged) gallery.mosaic.endDrag()
                }
            }
        }
    }

    // The pointer of a drag: the model takes it in the mosaic's box, the card in the overlay.
    // Both points are taken before the model reorders: the tile under the pointer may move then.
    function follow(source, x, y) {
        const inBox = source.mapToItem(flick, x, y)
        if (dragCard.parent) dragPoint = source.mapToItem(dragCard.parent, x, y)
        mosaic.updatePointer(inBox.x, inBox.y)
    }

    // A drop inside the mosaic commits the order shown; anywhere else it moves nothing.
    function drop(id, source, x, y) {
        if (dragCard.parent) dragPoint = source.mapToItem(dragCard.parent, x, y)
        const point = source.mapToItem(flick, x, y)
        if (point.x >= 0 && point.y >= 0 && point.x <= flick.width && point.y <= flick.height)
            mosaic.acceptDrop(id)
        else
            mosaic.endDrag()
    }

    Component.onCompleted: if (mosaic) { mosaic.setViewport(flick.width, flick.height); mosaic.setMirrored(LayoutMirroring.enabled) }
    onMosaicChanged: if (mosaic) { mosaic.setViewport(flick.width, flick.height); mosaic.setMirrored(LayoutMirroring.enabled) }
    LayoutMirroring.onEnabledChanged: if (mosaic) mosaic.setMirrored(LayoutMirroring.enabled)

    Connections {
        target: gallery.mosaic
        function onScrollOffsetChanged() {
            if (flick.contentY !== gallery.mosaic.scrollOffset) flick.contentY = gallery.mosaic.scrollOffset
        }
    }

    // The drag's clock: the model steps the edge scroll by the frame time it is given.
    FrameAnimation {
        running: gallery.dragging
        onTriggered: gallery.mosaic.tick(elapsedTime)
    }

    // The card that follows the pointer while a tile is dragged, above everything in the window.
    Rectangle {
        id: dragCard
        objectName: "attachment-preview-drag-card"
        // The gallery's overlay: the card itself has no window until it has a parent.
        parent: gallery.T.Overlay.overlay
        visible: gallery.dragging
        z: 1000
        x: gallery.dragPoint.x - 24
        y: gallery.dragPoint.y - height / 2
        width: 200
        height: Math.max(48, cardName.implicitHeight + 20)
        radius: 6
        color: Theme.primaryContainer
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.12)
        Accessible.ignored: true
        Row {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            VelmoIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: gallery.dragIcon.length > 0 ? gallery.dragIcon : "file"
                size: 20
                color: Theme.onPrimaryContainer
            }
            Text {
                id: cardName
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: dragCard.width - 54
                text: gallery.dragName
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Theme.bodyMedium
                color: Theme.onPrimaryContainer
            }
        }
    }
}
