import QtQuick
import Velmo.Controls
import Velmo.Theme

// Shows snack bars over the content it covers: a floating raised box with a hairline border at the
// bottom, one at a time, each gone on its own after a few seconds unless persistent. A frame makes
// itself the nearest host of its pages by declaring `property Item velmoSnackBarHost: <this host>`.
Item {
    id: root

    // How long a snack bar stays.
    property int displayMs: 4000
    readonly property string currentText: _text
    readonly property bool showing: bar.opacity > 0 || _visible

    property string _text
    property bool _visible: false

    function show(text, persistent) {
        _text = text
        _visible = true
        if (persistent) hideTimer.stop()
        else hideTimer.restart()
    }
    function hide() {
        hideTimer.stop()
        _visible = false
    }

    Timer {
        id: hideTimer
        interval: root.displayMs
        onTriggered: root._visible = false
    }

    Rectangle {
        id: bar
        objectName: "snack-bar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root._visible ? 16 : 4
        width: Math.min(parent.width - 32, Math.max(label.implicitWidth + 32, 280), 560)
        height: label.implicitHeight + 28
        radius: 12
        color: Theme.surfaceRaised
        border.width: 1
        border.color: Theme.border
        opacity: root._visible ? 1 : 0
        visible: opacity > 0

        Accessible.role: Accessible.AlertMessage
        Accessible.name: root._text

        Behavior on opacity { NumberAnimation { duration: VelmoMotion.effective(150); easing.type: Easing.OutCubic } }
        Behavior on anchors.bottomMargin { NumberAnimation { duration: VelmoMotion.effective(150); easing.type: Easing.OutCubic } }

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            text: root._text
            font: Theme.bodyMedium
            color: Theme.textPrimary
            lineHeight: Theme.bodyMediumLineHeight
            lineHeightMode: Text.FixedHeight
            wrapMode: Text.Wrap
        }
    }
}
