import QtQuick
import QtQuick.Templates as T

// The base of every custom button of the application. The templates run nothing for an
// assistive technology's press (or toggle) action, so this base turns both into the same click a
// pointer or the keyboard makes: a screen-reader user reaches exactly the code a click reaches.
T.AbstractButton {
    id: control

    // Each button sets its own role and name: an attached value set here would win over the
    // derived type's.
    Accessible.onPressAction: control._activate()
    Accessible.onToggleAction: control._activate()

    function _activate() {
        if (!control.enabled)
            return
        if (control.checkable)
            control.toggle()
        control.clicked()
    }
}
