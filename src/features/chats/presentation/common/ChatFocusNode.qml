import QtQuick

// A named place the keyboard focus can be sent to: whichever control registers itself as the
// target (the header's profile button, the inspector's close button).
QtObject {
    id: node

    property string label
    property Item target: null

    // False when no control is registered.
    function requestFocus() {
        const item = node.target
        if (!item || !item.visible) return false
        item.forceActiveFocus(Qt.OtherFocusReason)
        return true
    }
}
