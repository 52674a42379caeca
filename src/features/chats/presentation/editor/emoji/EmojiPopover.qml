import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Editor
import Velmo.L10n
import Velmo.Theme

// The desktop emoji popover: a raised surface holding the emoji panel with its close button (and
// its backspace button when deletions are wanted). Its place, its outside taps and its Escape are
// handled by the overlay controller that makes it.
T.Popup {
    id: popover
    objectName: "emoji-popover"

    // The controller's EmojiTapRegion.
    property EmojiTapRegion tapRegion: null
    property bool showBackspace: false

    signal selected(string emoji)
    signal backspaceRequested()
    signal closeRequested()

    modal: false
    dim: false
    focus: false
    padding: 0
    closePolicy: T.Popup.NoAutoClose

    background: Rectangle {
        radius: 17
        color: Theme.surface
        border.width: 1
        border.color: Theme.border

        // Elevation: a soft shadow under the surface.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.leftMargin: -1
            anchors.rightMargin: -1
            anchors.bottomMargin: -5
            radius: 19
            color: Theme.shadow
            opacity: Theme.dark ? 0.5 : 0.14
        }
    }

    // The popup's own item is its accessible node (a Popup takes no Accessible of its own).
    function _nameNode() {
        const node = popover.contentItem ? popover.contentItem.parent : null
        if (!node) return
        node.Accessible.role = Accessible.Dialog
        node.Accessible.name = L10n.tr("Emoji", "Эмодзи")
    }
    onAboutToShow: _nameNode()

    contentItem: Item {
        clip: true

        EmojiPanel {
            anchors.fill: parent
            anchors.margins: 1
            surfaceColor: "transparent"
            showCloseButton: true
            showBackspaceButton: popover.showBackspace
            tapRegion: popover.tapRegion
            onSelected: (emoji) => popover.selected(emoji)
            onBackspaceRequested: popover.backspaceRequested()
            onCloseRequested: popover.closeRequested()
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: VelmoMotion.effective(120); easing.type: Easing.OutCubic }
    }
}
