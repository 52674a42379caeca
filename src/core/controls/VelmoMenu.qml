import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// The anchored popup menu on the raised surface, shared by the shell and the features. On desktop
// it fades in and out over 120 ms (at once with animations disabled); on mobile it keeps a plain
// fade. A VelmoMenu placed inside another cascades as a submenu.
T.Menu {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    margins: 8
    padding: 6
    overlap: 6
    modal: false

    delegate: VelmoMenuItem {}

    // The popup's own item is a dialog node whatever role it is given (a Popup takes no
    // Accessible of its own): it stays out of the tree, so the menu inside it is read once, as a
    // menu, and not as a dialog around a menu of the same name.
    function _nameNode() {
        const node = control.contentItem ? control.contentItem.parent : null
        if (!node) return
        node.Accessible.name = control.title
        node.Accessible.ignored = true
    }
    // Where the focus goes when the menu closes and the control that opened it is gone or hidden
    // (the row a menu served, the composer).
    property Item returnFocus: null
    // The control that held the focus when the menu opened (null once it is gone).
    property Item _opener: null

    onAboutToShow: {
        _opener = VelmoControlRules.focusedItem(control.parent)
        _nameNode()
    }
    // Closed by a pick or by Escape, the focus goes back to where the menu came from, unless the
    // pick opened a dialog that holds it now.
    onClosed: {
        const opener = _opener
        _opener = null
        VelmoControlRules.returnFocus(opener, control.returnFocus)
    }
    onTitleChanged: _nameNode()
    // Opened from the keyboard, the first entry takes the keyboard, so that it is read out.
    onOpened: if (control.focus) VelmoControlRules.focusFirstEntry(control)

    contentItem: ListView {
        implicitHeight: contentHeight
        implicitWidth: 240
        model: control.contentModel
        interactive: Window.window ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: control.currentIndex
        Accessible.role: Accessible.PopupMenu
        Accessible.name: control.title
    }

    background: Rectangle {
        implicitWidth: 240
        color: Theme.surfaceRaised
        border.color: Theme.border
        border.width: 1
        radius: 14
    }

    enter: Transition {
        NumberAnimation {
            property: "opacity"; from: 0; to: 1
            duration: VelmoMotion.menuHasOwnStyle ? VelmoMotion.menuEnterDuration : 150
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "opacity"; from: 1; to: 0
            duration: VelmoMotion.menuHasOwnStyle ? VelmoMotion.menuExitDuration : 75
            easing.type: Easing.InCubic
        }
    }
}
