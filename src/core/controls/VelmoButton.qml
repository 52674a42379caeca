import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// A text button of the application theme: "filled" (accent fill), "outlined" (hairline border,
// control colour text) or "text" (control colour text only). At least 48 by 48.
T.Button {
    id: control

    property string variant: "filled"
    // A filled button that confirms a removal: the error colour instead of the accent.
    property bool destructive: false

    readonly property bool _filled: variant === "filled"
    readonly property bool _outlined: variant === "outlined"
    readonly property color _disabled: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
    readonly property color foregroundColor: !enabled ? _disabled
                                                      : _filled ? (destructive ? Theme.onError : Theme.onPrimary)
                                                      : destructive ? Theme.error : Theme.controlColor

    implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: variant === "text" ? 12 : 24
    rightPadding: leftPadding
    topPadding: 10
    bottomPadding: 10
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    font: Theme.labelLarge

    Accessible.role: Accessible.Button
    Accessible.name: text
    // The template runs nothing for an assistive technology's press: make it the click.
    Accessible.onPressAction: if (control.enabled) control.clicked()

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.foregroundColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 48
        implicitHeight: 48
        radius: control.variant === "text" ? height / 2 : 12
        color: control._filled ? (control.enabled ? (control.destructive ? Theme.error : Theme.primary)
                                                  : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12))
                               : "transparent"
        border.width: control._outlined ? 1 : 0
        border.color: Theme.border

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.foregroundColor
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
