import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The full-width button of the sign-in screens: filled in the accent colour, or outlined on the
// raised surface. No action, or busy, disables it; busy shows a spinner and "Please wait…".
VelmoAbstractButton {
    id: control

    // A function run on press; null disables the button.
    property var pressAction: null
    property bool busy: false
    property bool outlined: false

    readonly property color _foreground: !enabled && !busy
                                         ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
                                         : outlined ? Theme.controlColor : Theme.onPrimary

    width: parent ? parent.width : implicitWidth
    implicitWidth: 200
    implicitHeight: Math.max(Theme.platformName === "android" ? 54 : 52,
                             contentItem.implicitHeight + topPadding + bottomPadding)
    topPadding: 12
    bottomPadding: 12
    leftPadding: 20
    rightPadding: 20
    enabled: typeof pressAction === "function" && !busy
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: busy ? L10n.tr("Please wait…", "Подождите…") : text

    onClicked: {
        const run = control.pressAction
        if (typeof run === "function") run()
    }

    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight

        // Centred as a whole; the label wraps when the button is too narrow.
        Row {
            anchors.centerIn: parent
            spacing: 10

            VelmoProgressRing {
                objectName: "auth-button-spinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.busy && !Theme.animationsDisabled
                width: 18
                height: 18
                color: control.outlined ? Theme.controlColor : Theme.onPrimary
            }
            Text {
                objectName: "auth-button-label"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, control.availableWidth - (control.busy && !Theme.animationsDisabled ? 28 : 0))
                text: control.busy ? L10n.tr("Please wait…", "Подождите…") : control.text
                font: VelmoType.font("labelLarge", 15, 600)
                color: control._foreground
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }

    background: Rectangle {
        radius: 14
        color: control.outlined ? Theme.surfaceRaised
             : control.enabled || control.busy ? Theme.primary
             : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
        border.width: control.outlined ? 1 : 0
        border.color: Theme.border

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control._foreground
            opacity: !control.enabled ? 0 : control.pressed ? 0.12 : control.hovered ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: VelmoMotion.effective(100) } }
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: Theme.controlColor
            visible: control.visualFocus
        }
    }
}
