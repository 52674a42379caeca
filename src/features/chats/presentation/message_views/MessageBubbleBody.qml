import QtQuick
import Velmo.Chats.MessageViews
import Velmo.Chats.Media
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The body of a bubble: the attachment part (one attachment view, or an album as a mosaic of
// images and videos or as a column) and then the formatted text, 8 px under the attachments.
Item {
    id: root

    required property MessageTileModel tile
    property string searchQuery
    // The text's selection may be quoted (the message can be replied to).
    property bool quotingAllowed: false
    // The action button of one album member, made once per member; the body sets its `message`
    // (a MessageTileRef of the member alone) and `overlay` (true over a mosaic tile). None: no
    // per-member buttons.
    property Component memberActions: null
    // The members' delivery statuses show their tooltips on their own hover; false where the list
    // that holds the body tracks the pointer (see deliveryStatusAt).
    property bool statusToolTips: true

    signal contentReady(MessageContentView view)
    // A media tile asks for the gallery at its attachment (the message that carries it).
    signal mediaOpenRequested(Item tile, string messageId)

    // A list reuses the tile for another message: the attachment views let their players go and
    // the text shows as a new view would.
    function prepareForReuse() {
        const shown = attachments.item as MessageAttachmentStack
        if (shown) shown.prepareForReuse()
        textView.prepareForReuse()
    }
    // Shown again, now for the next message.
    function finishReuse() { textView.finishReuse() }

    // The album member's delivery status shown at (x, y) of this body, or null.
    function deliveryStatusAt(x, y) {
        const shown = attachments.item as MessageAttachmentStack
        if (!shown) return null
        const point = shown.mapFromItem(root, x, y)
        return shown.deliveryStatusAt(point.x, point.y)
    }

    // Whether the owner reads the text's natural width (see MessageBlockView): a bubble that places
    // its metadata beside the text has already measured it.
    property bool textNaturalWidthNeeded: true

    implicitWidth: Math.max(attachments.visible ? attachments.implicitWidth : 0,
                            textView.visible ? textView.implicitWidth : 0)
    implicitHeight: body.implicitHeight

    Column {
    id: body
    width: root.width

    // One attachment, or an album. Made only for a message that has attachments: most of a
    // history is text. (A loader makes its item in a context of its own, so its component cannot
    // be bound; it reads the body through its ids, which qmllint cannot follow.)
    // qmllint disable unqualified
    Loader {
        id: attachments
        active: root.tile.attachments.length > 0
        visible: active
        width: body.width
        sourceComponent: MessageAttachmentStack {
            tile: root.tile
            memberActions: root.memberActions
            statusToolTips: root.statusToolTips
            onMediaOpenRequested: (tile, messageId) => root.mediaOpenRequested(tile, messageId)
        }
    }
    // qmllint enable unqualified

    Item {
        width: 1
        height: 8
        visible: attachments.visible && textView.visible && root.tile.gapAboveText
    }

    MessageContentView {
        id: textView
        visible: root.tile.hasText
        width: body.width
        naturalWidthNeeded: root.textNaturalWidthNeeded
        tile: root.tile
        searchQuery: root.searchQuery
        selectionMenus: true
        quotingAllowed: root.quotingAllowed
        Component.onCompleted: root.contentReady(textView)
    }
}
}
