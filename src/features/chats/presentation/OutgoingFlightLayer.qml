import QtQuick
import Velmo.Chats
import Velmo.Controls
import Velmo.Theme

// The layer the copies of just-sent bubbles fly in, above the history and the composer. Each copy
// grows from the composer's text field to where its bubble lands, over the coordinator's duration
// on an ease-out cubic curve, following the destination every frame. It ignores pointers and is
// not in the accessibility tree; the real bubble shows in the frame the copy goes.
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

            // The landing bubble's final layout, revealed from its top end corner.
            VelmoMessageBubble {
                x: copy.width - width
                width: copy.layoutWidth
                text: copy.flight.text !== undefined ? copy.flight.text : ""
                outgoing: true
                inlineMetadataAllowed: false
            }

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

            NumberAnimation {
                target: copy
                property: "progress"
                // Starts once the repeater handed the coordinator over.
                running: copy.coordinator !== null
                from: 0
                to: 1
                duration: copy.coordinator ? copy.coordinator.duration : 0
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
                onFinished: if (copy.coordinator) copy.coordinator.land(copy.modelData)
            }
        }
    }
}
