import QtQuick
import Velmo.Chats.Composer
import Velmo.Chats.MessageViews
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The layer the copies of just-sent bubbles fly in, above the history and the composer. Each copy
// is the message's own bubble with its formatted text, growing from the composer's text field to
// where its bubble lands, over the coordinator's duration on an ease-out cubic curve, following
// the destination every frame. It ignores pointers and is not in the accessibility tree; the real
// bubble shows in the frame the copy goes.
Item {
    id: layer

    property OutgoingMessageTransitionCoordinator coordinator: null

    Accessible.ignored: true

    // While a flight waits for its bubble, look for it once a frame.
    FrameAnimation {
        running: layer.coordinator ? layer.coordinator.pending : false
        onTriggered: if (layer.coordinator) layer.coordinator.attachPending()
    }

    Repeater {
        model: layer.coordinator ? layer.coordinator.running : []
        onItemAdded: function (index, item) { item.coordinator = layer.coordinator }

        delegate: Item {
            id: copy

            required property string modelData
            // Set once by the repeater: the delegate never reads the layer again.
            property OutgoingMessageTransitionCoordinator coordinator: null
            readonly property var flight: coordinator ? coordinator.flightOf(modelData) : ({})
            property real progress: 0
            property rect destination: coordinator ? coordinator.destinationOf(modelData) : Qt.rect(0, 0, 0, 0)
            property real layoutWidth: flight.width !== undefined ? flight.width : destination.width
            readonly property rect source: flight.source !== undefined ? flight.source : Qt.rect(0, 0, 0, 0)
            readonly property real startWidth: Math.min(source.width, destination.width)
            readonly property real startHeight: Math.min(source.height, destination.height)

            x: source.x + (destination.x - source.x) * progress
            y: source.y + (destination.y - source.y) * progress
            width: startWidth + (destination.width - startWidth) * progress
            height: startHeight + (destination.height - startHeight) * progress
            clip: true

            // The copy is the tile's bubble of the message alone (its formatted text, reply
            // header, time and status), laid out at the landing bubble's final width, aligned to
            // the top end and revealed from that corner as the copy grows.
            MessageTileModel {
                id: copyTile
                message: copy.flight.message
            }

            VelmoMessageBubble {
                id: copyBubble
                objectName: "outgoing-flight-" + copy.modelData
                x: LayoutMirroring.enabled ? 0 : copy.width - width
                width: copy.layoutWidth
                enabled: false
                bubbleObjectName: "outgoing-flight-box-" + copy.modelData
                text: copyTile.text
                time: copy.flight.time !== undefined ? copy.flight.time : ""
                outgoing: true
                groupedWithPrevious: copy.flight.groupedWithPrevious === true
                groupedWithNext: copy.flight.groupedWithNext === true
                fillWidth: copyTile.fillWidth
                inlineMetadataAllowed: copyTile.inlineMetadataAllowed
                statusWidth: 14
                status: copyStatus
                contextHeader: copyTile.hasContextHeader ? copyHeader : null
                content: copyBody
            }

            // The bubble instantiates these slots in its own loaders; they read the copy's tile
            // through its id, which qmllint cannot follow.
            // qmllint disable unqualified
            Component {
                id: copyStatus
                MessageDeliveryStatus {
                    iconName: copyTile.statusIcon
                    label: L10n.text(copyTile.statusLabel)
                    color: Theme.onBubbleOutgoing
                    size: 14
                }
            }

            Component {
                id: copyHeader
                MessageContextHeader {
                    tile: copyTile
                    canOpenSource: false
                }
            }

            Component {
                id: copyBody
                MessageBubbleBody {
                    tile: copyTile
                    searchQuery: ""
                }
            }
            // qmllint enable unqualified

            FrameAnimation {
                running: copy.coordinator !== null
                onTriggered: {
                    if (!copy.coordinator) return
                    const next = copy.coordinator.destinationOf(copy.modelData)
                    if (next.width <= 0 || next.height <= 0) {
                        copy.coordinator.land(copy.modelData)
                        return
                    }
                    copy.destination = next
                    copy.layoutWidth = copy.coordinator.flightOf(copy.modelData).width
                }
            }

            // Started by hand once the repeater handed the coordinator over, with the duration
            // set first: bound to the coordinator, `running` could turn true before `duration`
            // did, and an animation started at no duration lands the copy at once.
            onCoordinatorChanged: {
                if (!copy.coordinator) return
                progressAnimation.duration = copy.coordinator.duration
                progressAnimation.restart()
            }
            NumberAnimation {
                id: progressAnimation
                target: copy
                property: "progress"
                from: 0
                to: 1
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
                onFinished: if (copy.coordinator) copy.coordinator.land(copy.modelData)
            }
        }
    }
}
