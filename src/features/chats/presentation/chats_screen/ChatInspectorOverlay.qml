import QtQuick
import Velmo.Chats
import Velmo.Chats.Common
import Velmo.Theme
import Velmo.L10n

// The inspector over the panes when it does not fit beside them: a dimming barrier that closes
// it, and a full-height panel at the end side. An item of the screen (not a popup), so Escape
// still reaches the screen; Tab and Shift+Tab stay inside the panel.
Item {
    id: root
    objectName: "chat-inspector-overlay"

    property var summary: null
    property var chatId
    property ChatFocusNode closeFocus: null
    property Component content: null
    property real panelWidth: 320

    signal closeRequested()
    signal searchRequested()

    // Takes the focus into the panel (the close button when there is one).
    function takeFocus() {
        if (!root.closeFocus || !root.closeFocus.requestFocus()) panel.forceActiveFocus(Qt.OtherFocusReason)
    }

    function _inside(item) {
        for (let at = item; at; at = at.parent) {
            if (at === panel) return true
        }
        return false
    }
    // The next (or previous) control of the whole focus chain that lies inside the panel: the
    // chain wraps around, so leaving the panel's last control comes back to its first.
    function _cycle(forward) {
        const start = panel.Window.activeFocusItem
        let next = start
        for (let i = 0; i < 500 && next; ++i) {
            next = next.nextItemInFocusChain(forward)
            if (next === start) break
            if (next && _inside(next) && next.visible && next.enabled) {
                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                return
            }
        }
    }

    Rectangle {
        id: barrier
        objectName: "inspector-overlay-barrier"
        // The whole screen under the panel; the panel covers its end.
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.35)
        Accessible.role: Accessible.Button
        Accessible.name: L10n.tr("Close profile", "Закрыть профиль")
        Accessible.onPressAction: root.closeRequested()

        // Modal: nothing under the barrier takes a press, the wheel or hover while it is shown.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onClicked: function (mouse) {
                if (mouse.button === Qt.LeftButton) root.closeRequested()
            }
            onWheel: function (wheel) { wheel.accepted = true }
        }
    }

    // Elevation: a soft shadow along the panel's inner edge.
    Rectangle {
        x: panel.x - 12
        width: 12
        height: parent.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, 0.28) }
        }
    }

    FocusScope {
        id: panel
        objectName: "chat-inspector-panel"
        x: LayoutMirroring.enabled ? 0 : parent.width - width
        width: root.panelWidth
        height: parent.height
        focus: true

        // Shortcuts, as Tab moves the focus before the key reaches the panel.
        Shortcut {
            enabled: panel.activeFocus
            sequences: ["Tab"]
            onActivated: root._cycle(true)
        }
        Shortcut {
            enabled: panel.activeFocus
            sequences: ["Shift+Tab", "Shift+Backtab", "Backtab"]
            onActivated: root._cycle(false)
        }

        Rectangle {
            anchors.fill: parent
            color: Theme.surface
        }
        // Presses on the panel's empty parts stay in the panel.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: function (wheel) { wheel.accepted = true }
        }

        ChatInspectorContent {
            anchors.fill: parent
            summary: root.summary
            chatId: root.chatId
            closeFocus: root.closeFocus
            content: root.content
            onCloseRequested: root.closeRequested()
            onSearchRequested: root.searchRequested()
        }
    }
}
