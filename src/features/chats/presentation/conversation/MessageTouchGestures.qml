import QtQuick
import Velmo.Chats.Conversation
import Velmo.Chats.MessageActions
import Velmo.Chats.MessageViews
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// A message's gestures on phones, over its whole tile: a drag towards the end edge moves the
// message (the tile reads `offset`) and, let go past the reply distance, replies; a long press
// opens the message menu where the finger is. The tile makes it on phones only.
Item {
    id: root

    required property MessageTileModel tile
    required property MessageTileActions actions
    property bool selectionMode: false
    property bool busy: false
    // Where the reply icon is centred, in this item's coordinates (the message's middle).
    property real iconCentreY: height / 2

    readonly property real offset: swipe.offset

    // The message back in place at once: the tile is about to show another message.
    function reset() {
        swipeReturn.stop()
        swipe.reset()
    }

    MessageSwipeReply {
        id: swipe
        enabled: !root.selectionMode && !root.busy && root.tile.canReply
        desktop: Theme.isDesktop
        onStopRequested: swipeReturn.stop()
        onReturnRequested: {
            const duration = VelmoMotion.effective(220)
            swipeReturn.stop()
            if (duration <= 0) {
                swipe.offset = 0
                return
            }
            swipeReturn.duration = duration
            swipeReturn.start()
        }
        onReply: root.actions.run("reply")
    }

    NumberAnimation {
        id: swipeReturn
        target: swipe
        property: "offset"
        to: 0
        easing.type: Easing.OutQuad
    }

    DragHandler {
        id: swipeDrag
        enabled: swipe.active
        target: null
        yAxis.enabled: false
        property real _last: 0
        onActiveChanged: {
            if (active) {
                _last = 0
                swipe.pointerDown()
                swipe.dragStart()
            } else {
                swipe.dragEnd(centroid.velocity.x)
            }
        }
        onTranslationChanged: {
            if (!active) return
            swipe.dragUpdate(translation.x - _last)
            _last = translation.x
        }
        onCanceled: swipe.pointerCancel()
    }

    TapHandler {
        enabled: !root.selectionMode && !root.busy
        onLongPressed: root.actions.showMenuAt(point.scenePosition.x, point.scenePosition.y)
    }

    // The reply icon shows while the message is moved.
    // qmllint disable unqualified
    Loader {
        x: 12
        y: root.iconCentreY - height / 2
        active: swipe.offset > 0
        sourceComponent: VelmoIcon {
            objectName: "swipe-reply-icon-" + root.tile.messageId
            opacity: swipe.iconOpacity
            size: 20
            name: "reply"
            color: Theme.controlColor
            Accessible.role: Accessible.Graphic
            Accessible.name: L10n.tr("Reply", "Ответить")
        }
    }
    // qmllint enable unqualified
}
