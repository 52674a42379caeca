pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Chats.MessageViews
import Velmo.Chats.Media
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The attachment part of a bubble: one attachment view, or an album, as a mosaic of images and
// videos or as a column of any other kind (each member with its action button and delivery status).
Item {
    id: attachments

    required property MessageTileModel tile
    // The action button of one album member (see MessageBubbleBody), or null.
    property Component memberActions: null
    property bool statusToolTips: true

    // A media tile asks for the gallery at its attachment (the message that carries it).
    signal mediaOpenRequested(Item tile, string messageId)

    // A list reuses the tile for another message: the attachment views let their players go.
    // (Plain loops over the two repeaters: this runs for every row a history binds, and a for-of
    // over an array made for it leaves garbage each time.)
    function prepareForReuse() {
        for (let r = 0; r < 2; ++r) {
            const repeater = r === 0 ? albumViews : columnTiles
            for (let i = 0; i < repeater.count; ++i) {
                const view = repeater.itemAt(i) as MessageAttachmentView
                if (view) view.resetForReuse()
            }
        }
    }

    // The album member's delivery status shown at (x, y) of this stack, or null.
    function deliveryStatusAt(x, y) {
        for (let r = 0; r < 2; ++r) {
            const repeater = r === 0 ? albumViews : columnTiles
            for (let i = 0; i < repeater.count; ++i) {
                const view = repeater.itemAt(i)
                const status = view ? view.deliveryStatus : null
                if (status && status.visible && status.contains(status.mapFromItem(attachments, x, y))) return status
            }
        }
        return null
    }

    readonly property var items: tile.attachments
    readonly property bool mosaic: items.length >= 2 && items.every(item => item.visual)
    // Each member of an album carries its own actions and delivery status.
    readonly property bool album: items.length >= 2
    readonly property bool memberButtons: album && attachments.memberActions !== null
    // The column's natural width is its widest tile's, not the column's own (a positioner
    // reports its children's laid-out widths, which follow the bubble: it would never grow).
    readonly property real columnNaturalWidth: {
        let widest = 0
        for (let i = 0; i < columnTiles.count; ++i) {
            const view = columnTiles.itemAt(i)
            if (view)
                widest = Math.max(widest, view.implicitWidth)
        }
        return widest
    }
    // An album fills its bubble: its rows, narrowed for their buttons, must not size it.
    implicitWidth: mosaic || album ? 320 : columnNaturalWidth
    height: mosaic ? album.contentHeight : column.height

    MediaAlbumGeometry {
        id: album
        ratios: attachments.mosaic ? attachments.items.map(item => item.aspectRatio) : []
        availableWidth: attachments.width
    }

    Repeater {
        id: albumViews
        model: attachments.mosaic ? album.tiles : []
        delegate: MessageAttachmentView {
            id: albumTile
            required property var modelData
            objectName: "album-tile-" + modelData.index
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            inAlbum: true
            albumPosition: modelData.index
            albumCount: attachments.items.length
            readonly property Item deliveryStatus: tileStatus
            // A shrinking album drops its items before its layout follows: a tile past the end
            // shows nothing until it goes.
            readonly property var member: attachments.items[modelData.index] ?? ({})
            attachment: member.attachment ?? null
            onOpenRequested: attachments.mediaOpenRequested(albumTile, attachments.items[modelData.index].messageId)

            Loader {
                id: tileActions
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 4
                active: attachments.memberButtons
                sourceComponent: attachments.memberActions
            }
            Binding { target: tileActions.item; property: "message"; value: albumTile.member.member }
            Binding { target: tileActions.item; property: "overlay"; value: true }

            // The member's delivery status on a pill over the picture.
            Rectangle {
                visible: albumTile.member.outgoing === true
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                width: tileStatus.width + 12
                height: tileStatus.height + 6
                radius: height / 2
                color: MediaOverlay.scrim
                MessageDeliveryStatus {
                    id: tileStatus
                    anchors.centerIn: parent
                    ownToolTip: attachments.statusToolTips
                    iconName: albumTile.member.statusIcon ?? ""
                    label: L10n.tr(albumTile.member.statusEn ?? "", albumTile.member.statusRu ?? "")
                    color: MediaOverlay.lightForeground
                    size: 18
                }
            }
        }
    }

    Column {
        id: column
        visible: !attachments.mosaic
        width: attachments.width
        spacing: 8
        Repeater {
            id: columnTiles
            model: attachments.mosaic ? [] : attachments.items
            delegate: MessageAttachmentView {
                id: columnTile
                required property var modelData
                required property int index
                objectName: "message-attachment-" + modelData.name
                // A bubble that takes its whole width (pictures, videos, players, albums) is
                // filled; a file row keeps its natural width in a bubble that hugs it.
                // An album's row leaves room at its end for the member's action button.
                width: attachments.memberButtons ? column.width - Theme.actionTarget
                     : attachments.tile.fillWidth ? column.width : Math.min(column.width, implicitWidth)
                attachment: modelData.attachment
                albumPosition: attachments.album ? index : -1
                albumCount: attachments.album ? attachments.items.length : 0
                onOpenRequested: attachments.mediaOpenRequested(columnTile, modelData.messageId)
                readonly property Item deliveryStatus: memberStatus

                Loader {
                    id: rowActions
                    anchors.top: parent.top
                    anchors.left: parent.right
                    active: attachments.memberButtons
                    sourceComponent: attachments.memberActions
                }
                Binding { target: rowActions.item; property: "message"; value: columnTile.modelData.member }
                Binding { target: rowActions.item; property: "overlay"; value: false }

                MessageDeliveryStatus {
                    id: memberStatus
                    ownToolTip: attachments.statusToolTips
                    visible: attachments.album && columnTile.modelData.outgoing
                    anchors.bottom: parent.bottom
                    anchors.left: parent.right
                    anchors.leftMargin: (attachments.memberButtons ? Theme.actionTarget : 0) - 8 - width
                    iconName: columnTile.modelData.statusIcon
                    label: L10n.tr(columnTile.modelData.statusEn, columnTile.modelData.statusRu)
                    size: 14
                }
            }
        }
    }
}
