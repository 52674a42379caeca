import QtQuick
import Velmo.Chats.ChatList
import Velmo.Controls
import Velmo.Theme

// One animated row of the chat list, bound to one chat for its whole life: it grows in when its
// chat is new, shrinks out in place when its chat is gone, and slides from where it stood when
// its chat changed position. A move that arrives during another keeps the remaining distance and
// adds the new one, so a row never jumps.
Item {
    id: motion

    // The rows model's roles.
    required property string chatId
    required property bool entering
    required property bool removing
    required property bool animate
    required property real moveOffset
    required property var row

    property ChatListRowsModel rowsModel: null
    property int rowExtent: 80
    property real horizontalInset: 0
    property bool selected: false
    // An action runs on this chat: its swipe row takes no drag or tap.
    property bool busy: false

    signal openRequested(var row)
    signal actionsRequested(var row, point position)
    signal previewRequested(var row)

    // The ease-out cubic curve as a Bézier (Qt's OutCubic is another curve), and the same curve
    // run backwards for a row that shrinks out.
    readonly property var _curve: [0.215, 0.61, 0.355, 1.0, 1, 1]
    readonly property var _reverseCurve: [0.645, 0.0, 0.785, 0.39, 1, 1]

    // Eased presence (0 to 1) and eased move progress (0 to 1); the displacement is where the
    // slide started from, relative to the row's place.
    property real presence: entering ? 0 : 1
    property real moveProgress: 1
    property real displacement: 0
    readonly property real shift: displacement * (1 - moveProgress)

    objectName: "chat-row-" + chatId
    height: Math.round(presence * rowExtent * 1000) / 1000
    clip: presence < 1
    z: shift !== 0 ? 1 : 0
    enabled: !removing

    // Where the row stands in its slot; on mobile it sits inside a swipe row that reveals the
    // chat's actions behind it.
    Item {
        id: holder
        x: motion.horizontalInset
        y: motion.shift
        width: motion.width - 2 * motion.horizontalInset
        height: motion.rowExtent
        opacity: motion.presence

        Loader {
            id: swipeLoader
            anchors.fill: parent
            active: !Theme.isDesktop
            sourceComponent: Component {
                ChatSwipeRow {}
            }
            onLoaded: {
                item.objectName = Qt.binding(() => "chat-swipe-row-" + motion.chatId)
                item.summary = Qt.binding(() => motion.row ? motion.row.summary : undefined)
                item.busy = Qt.binding(() => motion.busy || motion.removing)
                item.contentItem = tile
            }
        }

        ChatRow {
            id: tile
            anchors.fill: parent
            rowData: motion.row
            rowExtent: motion.rowExtent
            selected: motion.selected
            Accessible.ignored: motion.removing
            onOpenRequested: row => motion.openRequested(row)
            onActionsRequested: (row, position) => motion.actionsRequested(row, position)
            onPreviewRequested: row => motion.previewRequested(row)
        }
    }

    NumberAnimation {
        id: presenceAnimation
        target: motion
        property: "presence"
        onFinished: motion._presenceDone()
    }
    NumberAnimation {
        id: moveAnimation
        target: motion
        property: "moveProgress"
        from: 0
        to: 1
        easing.type: Easing.BezierSpline
        easing.bezierCurve: motion._curve
    }

    Component.onCompleted: _updatePresence()
    onRemovingChanged: _updatePresence()
    onEnteringChanged: _updatePresence()

    Connections {
        target: motion.rowsModel
        function onSynchronised() { motion._updateMove() }
    }
    Connections {
        target: Theme
        function onAnimationsDisabledChanged() {
            if (Theme.animationsDisabled) {
                moveAnimation.stop()
                motion.moveProgress = 1
                motion.displacement = 0
            }
        }
    }

    function _presenceDuration() {
        if (!animate)
            return 0
        return VelmoMotion.effective(removing ? 160 : 280)
    }

    function _updatePresence() {
        const duration = _presenceDuration()
        presenceAnimation.stop()
        if (removing) {
            if (duration <= 0 || presence <= 0) {
                presence = 0
                _presenceDone()
                return
            }
            // Backwards from where the row stands: the remaining part of the curve.
            presenceAnimation.from = presence
            presenceAnimation.to = 0
            presenceAnimation.duration = duration * presence
            presenceAnimation.easing.type = Easing.BezierSpline
            presenceAnimation.easing.bezierCurve = _reverseCurve
            presenceAnimation.start()
        } else if (presence < 1) {
            if (duration <= 0) {
                presence = 1
                return
            }
            presenceAnimation.from = presence
            presenceAnimation.to = 1
            presenceAnimation.duration = duration * (1 - presence)
            presenceAnimation.easing.type = Easing.BezierSpline
            presenceAnimation.easing.bezierCurve = _curve
            presenceAnimation.start()
        }
    }

    function _presenceDone() {
        // A row that came back before its shrink ended stays.
        if (removing && presence <= 0 && rowsModel)
            rowsModel.finishRemoval(chatId)
    }

    function _updateMove() {
        const duration = animate ? VelmoMotion.effective(280) : 0
        if (duration <= 0) {
            moveAnimation.stop()
            moveProgress = 1
            displacement = 0
            return
        }
        const remaining = displacement * (1 - moveProgress)
        moveAnimation.stop()
        displacement = remaining + moveOffset
        moveProgress = 0
        if (Math.abs(displacement) > 0.1) {
            moveAnimation.duration = duration
            moveAnimation.start()
        } else {
            moveProgress = 1
            displacement = 0
        }
    }
}
