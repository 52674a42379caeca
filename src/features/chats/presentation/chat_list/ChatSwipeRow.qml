pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Chats.ChatList
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// A chat row on mobile: a horizontal drag slides the row aside and reveals its actions (read or
// unread and pin on the left, mute, delete and archive on the right); released past a quarter of
// the actions it stays open, dragged far enough it runs the side's main action at once. The row
// tile is the child (or `contentItem`). Actions run through the chat actions of this row, or,
// with `handlesActions`, through `actionRequested` (the handler calls `done()` when it is done).
Item {
    id: root

    property var summary
    property bool busy: false
    property Item contentItem: null
    property bool handlesActions: false
    default property alias content: front.data

    // The drawn offset (positive: moved right); animated here, decided by the model.
    property real slide: 0
    property real _lastX: 0
    property real _velocity: 0
    property bool _dragging: false

    implicitWidth: front.childrenRect.width
    implicitHeight: Math.max(48, front.childrenRect.height)
    clip: true

    signal actionRequested(string action, var done)

    // Closes an open row (a tap outside it, a cancelled drag).
    function close() { swipe.close() }

    onContentItemChanged: if (contentItem) contentItem.parent = front
    onSlideChanged: swipe.setSlide(slide)

    ChatActionsModel {
        id: actions
        summary: root.summary
        russian: L10n.isRussian
    }

    ChatSwipeRowModel {
        id: swipe
        chatId: actions.chatId
        busy: root.busy
        rowWidth: root.width
        onSettle: (generation, target) => root._animateTo(target, generation)
        onSlideOut: target => root._animateTo(target, -1)
        onExecute: action => root._run(action)
    }

    function _animateTo(target, generation) {
        slideAnimation.stop()
        const duration = VelmoMotion.effective(220)
        if (duration === 0 || root.slide === target) {
            root.slide = target
            if (generation >= 0) swipe.settleFinished(generation)
            return
        }
        slideAnimation.generation = generation
        slideAnimation.to = target
        slideAnimation.duration = duration
        slideAnimation.start()
    }
    function _run(action) {
        const done = function () { swipe.executeFinished() }
        if (root.handlesActions) root.actionRequested(action, done)
        else ChatActions.run(root, root.summary, action, done)
    }

    NumberAnimation {
        id: slideAnimation
        property int generation: -1
        target: root
        property: "slide"
        easing.type: Easing.OutQuad
        onFinished: if (generation >= 0) swipe.settleFinished(generation)
    }

    // The revealed actions, behind the row.
    Item {
        id: panel
        visible: swipe.panelWidth > 0
        width: swipe.panelWidth
        height: root.height
        x: root.slide > 0 ? 0 : root.width - width

        Row {
            anchors.fill: parent
            Repeater {
                model: swipe.sideActions
                delegate: VelmoAbstractButton {
                    id: button
                    required property string modelData
                    readonly property var look: { swipe.slide; swipe.phase; return swipe.buttonState(modelData) }
                    readonly property real totalShare: {
                        swipe.slide
                        let total = 0
                        for (const name of swipe.sideActions) total += swipe.buttonState(name).widthShare
                        return Math.max(1, total)
                    }
                    readonly property bool destructive: modelData === "delete"
                    readonly property color foreground: destructive ? Theme.onErrorContainer : Theme.onSurface
                    readonly property color fill: destructive ? Theme.errorContainer : Theme.accentSoft

                    objectName: "chat-swipe-" + actions.chatId + "-" + modelData
                    width: panel.width * (look.widthShare || 100) / totalShare
                    height: panel.height
                    enabled: !root.busy && !swipe.executing
                    Accessible.role: Accessible.Button
                    // rowActions notifies on every change of the chat: label and icon follow it.
                    Accessible.name: { actions.rowActions; return actions.label(modelData) }
                    onClicked: swipe.tap(modelData)

                    VelmoToolTip {
                        visible: button.hovered
                        text: button.Accessible.name
                    }

                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 4
                        radius: 12
                        color: button.look.armed ? Qt.tint(button.fill, Qt.rgba(button.foreground.r, button.foreground.g, button.foreground.b, 0.12))
                                                 : button.fill
                        Behavior on color { ColorAnimation { duration: VelmoMotion.effective(200) } }
                        VelmoIcon {
                            anchors.centerIn: parent
                            size: 20
                            name: { actions.rowActions; return actions.icon(button.modelData) }
                            color: button.foreground
                            opacity: Math.max(0, Math.min(1, (button.look.progress || 0) * 0.55 + 0.45))
                            scale: button.look.armed ? 1.16 : 1
                            Behavior on scale { NumberAnimation { duration: VelmoMotion.effective(160) } }
                        }
                    }
                }
            }
        }
    }

    // The row's drag: only between 32 px from either edge (drags nearer an edge belong to the
    // folder pager), so its area is that strip; the tile lies across the whole row inside it, so
    // taps and presses reach the tile first and the drag takes over once the finger moves
    // sideways. Once it has the pointer, neither the list nor the pager takes it over.
    Item {
        id: dragArea
        x: 32
        width: Math.max(0, root.width - 63)
        height: root.height

        // The row tile, moved by the drag.
        Item {
            id: front
            x: root.slide - dragArea.x
            width: root.width
            height: root.height
            enabled: !swipe.executing
        }

        DragHandler {
            id: drag
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            enabled: !root.busy && !swipe.executing
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            // Sooner than the pages and the list notice a drag (10 px and more), so a sideways
            // move inside the row is the row's.
            dragThreshold: 5
            onActiveChanged: {
                if (active) {
                    root._dragging = swipe.acceptsPointer(centroid.pressPosition.x + dragArea.x)
                    root._lastX = 0
                    root._velocity = 0
                    if (!root._dragging) return
                    slideAnimation.stop()
                    swipe.dragStart()
                } else if (root._dragging) {
                    root._dragging = false
                    swipe.dragEnd(root._velocity)
                    if (!slideAnimation.running) root.slide = swipe.slide
                }
            }
            onTranslationChanged: {
                if (!root._dragging) return
                const delta = translation.x - root._lastX
                root._lastX = translation.x
                root._velocity = centroid.velocity.x
                swipe.dragUpdate(delta)
                root.slide = swipe.slide
            }
            onCanceled: {
                if (!root._dragging) return
                root._dragging = false
                swipe.close()
            }
        }
    }
}
