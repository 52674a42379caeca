pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// The standard icon button: a square target of the platform's action size with the icon in the
// middle. Variants: plain (transparent), tonal (soft accent circle) and filled (accent circle).
// No press action means disabled. The tooltip text is also the accessibility label.
T.AbstractButton {
    id: control

    property string iconName
    property string tooltip
    // A function run on press; null disables the button.
    property var pressAction: null
    property bool tonal: false
    property bool filled: false
    // Show the tooltip on the button itself (hover and long press). Callers clear it where a long
    // press means something else; the tooltip then opens on hover only.
    property bool tooltipOnButton: true
    property real iconSize: 20
    // A toggle (show or hide something): assistive technology meets a check box named
    // `accessibleName` whose checked state is `toggleOn`, which the owner keeps.
    property bool toggleButton: false
    property bool toggleOn: false
    property string accessibleName: tooltip

    readonly property int side: VelmoControlRules.iconButtonSide(Theme.actionTarget, filled)
    // An icon colour of the caller's when the button stands on something other than a surface
    // (a video picture); transparent keeps the variant's colour.
    property color foreground: "transparent"
    // A caller's colour dims to 38 % when disabled, as the surface colour does.
    readonly property color iconColor: !enabled ? (foreground.a > 0 ? Qt.rgba(foreground.r, foreground.g, foreground.b, 0.38)
                                                                    : _disabledForeground)
                                     : foreground.a > 0 ? foreground
                                     : filled ? Theme.onPrimary
                                     : tonal ? Theme.onPrimaryContainer
                                     : Theme.onSurfaceVariant
    readonly property color _disabledForeground: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
    property bool _holdTip: false
    property string _shownIcon
    property bool _complete: false

    implicitWidth: side
    implicitHeight: side
    padding: 0
    enabled: typeof pressAction === "function"
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // The template decides the role from `checkable` (a check box) whatever is bound below; the
    // owner keeps the state, which a click's own flip never outlives.
    checkable: toggleButton
    checked: toggleButton && toggleOn

    Accessible.role: toggleButton ? Accessible.CheckBox : Accessible.Button
    Accessible.name: accessibleName
    Accessible.checkable: toggleButton
    Accessible.checked: toggleButton && toggleOn
    Accessible.onPressAction: control._run()
    Accessible.onToggleAction: control._run()

    onClicked: _run()

    function _run() {
        const action = control.pressAction
        if (typeof action === "function") action()
    }
    onPressAndHold: if (tooltipOnButton && tooltip.length > 0) { _holdTip = true; holdTimer.restart() }

    // The icon is keyed by its name: a new name cross-fades from the old icon.
    Component.onCompleted: {
        _shownIcon = iconName
        _complete = true
    }
    onIconNameChanged: {
        if (!_complete || _shownIcon === iconName) return
        outgoingIcon.name = _shownIcon
        _shownIcon = iconName
        crossFade.restart()
    }

    ParallelAnimation {
        id: crossFade
        NumberAnimation {
            target: outgoingIcon; property: "opacity"; from: 1; to: 0
            duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: currentIcon; property: "opacity"; from: 0; to: 1
            duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic
        }
    }

    Timer {
        id: holdTimer
        interval: 1500
        onTriggered: control._holdTip = false
    }

    // Touch has no hover: there the tip shows only after a long press (a pointer left resting
    // where a new page's button appears must not open it). Never on an item that left its window.
    readonly property bool _tipWanted: control.tooltip.length > 0 && ((Theme.isDesktop && control.hovered) || control._holdTip)
                                       && control.Window.window !== null
    // The tooltip is made the first time it is wanted, and kept: most buttons on a screen are never
    // hovered, and a tooltip is a popup with its text, box and transitions.
    property VelmoToolTip _tip: null
    on_TipWantedChanged: if (_tipWanted && !_tip) _tip = tipComponent.createObject(control, { parent: control }) as VelmoToolTip

    Component {
        id: tipComponent
        VelmoToolTip {
            text: control.tooltip
            visible: control._tipWanted
        }
    }

    // The icons are plain children rather than the contentItem: they need ids for the cross-fade.
    Item {
        anchors.fill: parent

        VelmoIcon {
            id: outgoingIcon
            objectName: "icon-button-outgoing-icon"
            anchors.centerIn: parent
            size: control.iconSize
            color: control.iconColor
            opacity: 0
            visible: opacity > 0
        }
        VelmoIcon {
            id: currentIcon
            objectName: "icon-button-icon"
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.iconColor
        }
    }

    background: Rectangle {
        implicitWidth: control.side
        implicitHeight: control.side
        radius: width / 2
        color: control.filled ? (control.enabled ? Theme.primary
                                                 : Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.18))
             : control.tonal ? Theme.primaryContainer
             : "transparent"

        // Hover and press feedback in the icon's colour, and a ring for keyboard focus.
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: control.iconColor
            opacity: !control.enabled ? 0 : control.pressed ? 0.12 : control.hovered ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: VelmoMotion.effective(100) } }
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Theme.controlColor
            visible: control.visualFocus
        }
    }
}
