pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme
import Velmo.Chats.Media

// The round icon button of media controls (play, pause): a circle of `size` in a square tap area
// of `size` kept within 48..64, the icon at 26 above 48 and at 22 otherwise. While `busy` a small
// ring replaces the icon and taps are ignored. `dark` draws it in the overlay colours (over video);
// otherwise in the theme's primary colours.
T.AbstractButton {
    id: control

    property string iconName
    property string tooltip
    // A function run on press; null disables the button.
    property var pressAction: null
    property bool dark: false
    property bool busy: false
    property real size: 48

    readonly property real tapSide: Math.min(64, Math.max(48, size))
    readonly property real iconSize: size > 48 ? 26 : 22
    readonly property color foreground: dark ? MediaOverlay.lightForeground : Theme.onPrimary

    implicitWidth: tapSide
    implicitHeight: tapSide
    padding: 0
    enabled: !busy && typeof pressAction === "function"
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: control._run()
    onClicked: _run()

    function _run() {
        const action = control.pressAction
        if (control.enabled && typeof action === "function") action()
    }

    readonly property bool _tipWanted: control.tooltip.length > 0 && Theme.isDesktop && control.hovered
                                       && control.Window.window !== null
    // Made the first time it is wanted, and kept: a history shows many of these buttons, and few
    // are ever hovered.
    property VelmoToolTip _tip: null
    on_TipWantedChanged: if (_tipWanted && !_tip) _tip = tipComponent.createObject(control, { parent: control }) as VelmoToolTip

    Component {
        id: tipComponent
        VelmoToolTip {
            text: control.tooltip
            visible: control._tipWanted
        }
    }

    background: Item {
        implicitWidth: control.tapSide
        implicitHeight: control.tapSide

        Rectangle {
            objectName: "media-round-button-circle"
            anchors.centerIn: parent
            width: control.size
            height: control.size
            radius: width / 2
            color: control.dark ? MediaOverlay.scrim : Theme.primary

            // Hover and press feedback, and a ring for keyboard focus.
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: control.foreground
                opacity: !control.enabled ? 0 : control.pressed ? 0.12 : control.hovered ? 0.08 : 0
                Behavior on opacity { NumberAnimation { duration: VelmoMotion.effective(100) } }
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: -3
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: Theme.controlColor
                visible: control.visualFocus
            }
        }
    }

    contentItem: Item {
        VelmoIcon {
            objectName: "media-round-button-icon"
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.foreground
            visible: !control.busy
        }
        VelmoProgressRing {
            objectName: "media-round-button-progress"
            anchors.centerIn: parent
            width: 18
            height: 18
            strokeWidth: 2
            color: control.foreground
            visible: control.busy
        }
    }
}
