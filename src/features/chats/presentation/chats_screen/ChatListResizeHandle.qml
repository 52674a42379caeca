import QtQuick
import Velmo.Chats
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The 8 px strip between the chat list and the conversation that resizes the list: drag it,
// focus it and use the arrows (16 px), Home (the default width) and End (the largest width), or
// double-click it to go back to the default. Assistive technology meets a slider over the list
// width with increase and decrease actions equal to the arrows.
Item {
    id: handle
    objectName: "chat-list-resize-handle"

    // The screen's layout model, which keeps the width and its bounds.
    property ChatsScreenLayoutModel layout: null

    readonly property real step: 16
    // Read by the accessibility value interface of a slider.
    readonly property real value: Math.round(handle.layout.listWidth)
    readonly property real from: handle.layout.smallestListWidth
    readonly property real to: handle.layout.largestListWidth
    readonly property real stepSize: step
    readonly property bool highlighted: hover.hovered || drag.active || handle.activeFocus
    readonly property bool mirrored: LayoutMirroring.enabled
    readonly property string label: L10n.tr("Resize chat list. Double-click to reset.",
                                            "Изменить ширину списка чатов. Двойной щелчок — сбросить.")

    function widthText(width) {
        return Math.round(width) + L10n.tr(" pixels", " пикселей")
    }
    function narrow() {
        handle.layout.resizeBy(handle.mirrored ? handle.step : -handle.step)
    }
    function widen() {
        handle.layout.resizeBy(handle.mirrored ? -handle.step : handle.step)
    }

    implicitWidth: 8
    activeFocusOnTab: true

    Accessible.role: Accessible.Slider
    Accessible.name: label
    Accessible.description: widthText(handle.layout.listWidth)
    Accessible.focusable: true
    Accessible.onIncreaseAction: handle.widen()
    Accessible.onDecreaseAction: handle.narrow()

    Keys.onLeftPressed: handle.narrow()
    Keys.onRightPressed: handle.widen()
    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_Home) {
            handle.layout.resetWidth()
            event.accepted = true
        } else if (event.key === Qt.Key_End) {
            handle.layout.resizeTo(handle.layout.largestListWidth)
            event.accepted = true
        }
    }

    Rectangle {
        objectName: "chat-list-resize-line"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 1
        height: parent.height
        color: handle.highlighted ? Theme.primary : Theme.border
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.SizeHorCursor
    }
    TapHandler {
        onTapped: handle.forceActiveFocus(Qt.MouseFocusReason)
        onDoubleTapped: handle.layout.resetWidth()
    }
    DragHandler {
        id: drag
        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        cursorShape: Qt.SizeHorCursor
        property real _reported: 0
        onActiveChanged: {
            if (active) {
                handle.forceActiveFocus(Qt.MouseFocusReason)
                _reported = 0
                handle.layout.startDrag()
            } else {
                handle.layout.endDrag()
            }
        }
        onTranslationChanged: {
            if (!active) return
            const delta = translation.x - _reported
            _reported = translation.x
            handle.layout.dragBy(handle.mirrored ? -delta : delta)
        }
    }

    VelmoToolTip {
        visible: hover.hovered && !drag.active
        text: handle.label
        x: handle.width + 4
        y: Math.max(0, Math.min(handle.height - height, hover.point.position.y + 16))
    }
}
