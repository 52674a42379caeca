pragma Singleton
import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// Presenting forms and the copy confirmation.
QtObject {
    id: ui

    // Shows the form built by `component` (a VelmoFormSurface) with `properties`: a modal dialog on
    // desktop that clicks outside do not close, a full-screen page over everything on mobile.
    // Returns a promise of the value the form finishes with (undefined when dismissed).
    // `opener`, when given, is the control that gets the focus back if the one that held it at the
    // opening is gone (by default `context`).
    function showVelmoForm(context, component, properties, opener) {
        if (!context || !component || !VelmoControlRules.isAttached(context))
            return Promise.resolve(undefined)
        const host = formHost.createObject(context)
        const surface = component.createObject(host.contentItem, properties || {})
        if (!surface) {
            host.destroy()
            return Promise.resolve(undefined)
        }
        host.surface = surface
        host.returnFocus = opener || context
        // The title names the dialog node, and follows the form's heading as it changes.
        host.title = Qt.binding(function () { return surface.title || "" })
        host.dismissible = Qt.binding(function () { return surface.dismissible !== false })
        host.keyboardHome = Qt.binding(function () { return surface.keyboardHome || null })
        return new Promise(function (resolve) {
            surface.finished.connect(function (result) {
                host.result = result
                host.close()
            })
            host.closed.connect(function () {
                resolve(host.result)
                // A host torn down with its screen closes from its destructor, where it and its
                // form can be neither read nor destroyed again; they are on their way out already.
                if (!host.whole) return
                // Its menus and tooltips leave the window's overlay while they are whole; then the
                // form goes first: its bindings must not see the host's content leave.
                VelmoControlRules.releasePopups(host)
                surface.destroy()
                host.destroy()
            })
            host.open()
        })
    }

    // Shows a snack bar through the nearest host of `context` (the window root's for every page):
    // `persistent` bars stay until hidden or replaced; `actionLabel`/`onAction` add one action.
    // Returns whether a host was found. Does nothing when `context` has left its screen.
    function showSnackBar(context, text, persistent, actionLabel, onAction) {
        if (!context || !VelmoControlRules.isAttached(context)) return false
        const host = VelmoControlRules.nearestAncestorObject(context, "velmoSnackBarHost")
        if (!host) return false
        host.show(text, !!persistent, actionLabel || "", onAction || null)
        return true
    }
    // Hides the snack bar shown by the nearest host of `context`, if any.
    function hideSnackBar(context) {
        if (!context) return
        const host = VelmoControlRules.nearestAncestorObject(context, "velmoSnackBarHost")
        if (host) host.hideCurrent()
    }

    // After a copy: silent on desktop; on mobile a short snack bar through the nearest host. Does
    // nothing when `context` has left its screen.
    function showClipboardFeedback(context, text) {
        if (!context || !VelmoControlRules.isAttached(context)) return
        if (Theme.isDesktop) return
        const host = VelmoControlRules.nearestAncestorObject(context, "velmoSnackBarHost")
        if (host) host.show(text, false)
    }

    // The component of the document at `url` (made absolute by the caller, Qt.resolvedUrl), made
    // the first time it is asked for and then kept. For what a screen shows only on request
    // (dialogs, menus, the profile inspector): a document that names a type loads that type, and
    // every type it names in turn, as it loads itself, so naming them would load them all with
    // the screen.
    function deferredComponent(url) {
        const key = String(url)
        let component = ui._deferredComponents[key]
        if (!component) {
            component = Qt.createComponent(url)
            if (component.status === Component.Error)
                console.warn(component.errorString())
            ui._deferredComponents[key] = component
        }
        return component
    }
    property var _deferredComponents: ({})

    property Component formHost: Component {
        T.Popup {
            id: popup

            property Item surface: null
            property var result: undefined
            // Reads as undefined, like every property, once the popup is being destroyed.
            readonly property bool whole: true
            // The form's title, which names the popup.
            property string title
            // The control that held the focus when the form opened (null once it is gone), and
            // where the focus goes when that control is gone.
            property Item opener: null
            property Item returnFocus: null
            // False while the form must stay (it is saving): Escape then does not close it.
            property bool dismissible: true

            parent: T.Overlay.overlay
            modal: true
            dim: Theme.isDesktop
            focus: true
            // A form that is saving cannot be closed until it is done.
            closePolicy: dismissible ? T.Popup.CloseOnEscape : T.Popup.NoAutoClose
            padding: 0
            margins: Theme.isDesktop ? 24 : 0
            x: Theme.isDesktop ? Math.round(((parent ? parent.width : 0) - width) / 2) : 0
            y: Theme.isDesktop ? Math.round(((parent ? parent.height : 0) - height) / 2) : 0
            width: Theme.isDesktop ? (surface ? surface.implicitWidth : 0) : (parent ? parent.width : 0)
            height: Theme.isDesktop ? (surface ? surface.implicitHeight : 0) : (parent ? parent.height : 0)

            // The popup's own item is a dialog node around the form's (a Popup takes no
            // Accessible of its own): named by the form's title, never an unnamed dialog.
            function _nameNode() {
                const node = popup.contentItem ? popup.contentItem.parent : null
                if (node) node.Accessible.name = popup.title
            }
            onAboutToShow: {
                opener = VelmoControlRules.focusedItem(popup.parent)
                _nameNode()
            }
            // However it closes (Escape included), the focus goes back to where it was.
            onClosed: {
                const previous = opener
                opener = null
                VelmoControlRules.returnFocus(previous, popup.returnFocus)
            }

            onTitleChanged: _nameNode()
            onSurfaceChanged: {
                if (!surface) return
                surface.anchors.fill = popup.contentItem
                surface.availableHeight = Qt.binding(function () {
                    return (popup.parent ? popup.parent.height : 0) - (Theme.isDesktop ? 48 : 0)
                })
            }

            // The focused control of the open form went away (a removed row, the menu of one):
            // the keyboard stays in the form, at its home, not with the window behind it.
            property Item keyboardHome: null
            VelmoFocusKeeper {
                scope: popup.contentItem
                home: popup.keyboardHome
                active: popup.opened
            }

            background: Item {}

            T.Overlay.modal: Rectangle {
                color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.4)
            }

            enter: Transition {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: VelmoMotion.effective(150); easing.type: Easing.OutCubic }
            }
            exit: Transition {
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: VelmoMotion.effective(100); easing.type: Easing.InCubic }
            }
        }
    }
}
