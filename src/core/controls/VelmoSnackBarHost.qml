import QtQuick
import Velmo.Controls
import Velmo.Theme

// Shows snack bars over the content it covers: a floating raised box with a hairline border at the
// bottom, one at a time, each gone on its own after a few seconds unless persistent, optionally with
// one action ("Undo", "Copy link") that runs its callback and hides the bar. A frame makes itself
// the nearest host of its pages by declaring `property Item velmoSnackBarHost: <this host>`; the
// main window's root is the host of every page (`VelmoUi.showSnackBar` finds it).
Item {
    id: root

    // How long a snack bar stays.
    property int displayMs: 4000
    readonly property string currentText: _text
    readonly property string currentActionLabel: _actionLabel
    readonly property bool showing: bar.opacity > 0 || _visible

    // Space kept free at the bottom, for controls no bar may cover (a composer registers itself
    // through VelmoSnackBarClearance); the largest request wins.
    readonly property real bottomClearance: _clearance

    property real _clearance: 0
    property var _clearances: []
    property string _text
    property string _actionLabel
    property var _onAction: null
    property bool _visible: false

    // Replaces whatever is shown. `actionLabel` and `onAction` are optional; a persistent bar stays
    // until it is hidden or replaced.
    function show(text, persistent, actionLabel, onAction) {
        _text = text
        _actionLabel = actionLabel || ""
        _onAction = onAction || null
        _visible = true
        if (persistent) hideTimer.stop()
        else hideTimer.restart()
    }
    function hide() {
        hideTimer.stop()
        _visible = false
        _onAction = null
    }
    // Keeps `pixels` free at the bottom for `owner`; 0 releases its request.
    function keepClear(owner, pixels) {
        const requests = _clearances.filter(function (entry) { return entry.owner !== owner })
        if (pixels > 0) requests.push({ owner: owner, pixels: pixels })
        _clearances = requests
        let largest = 0
        for (let i = 0; i < requests.length; ++i) largest = Math.max(largest, requests[i].pixels)
        _clearance = largest
    }
    // Hides the bar shown now (before another one takes its place).
    function hideCurrent() { hide() }
    // Runs the shown bar's action once, then hides the bar.
    function triggerAction() {
        const action = _onAction
        hide()
        if (action) action()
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
        anchors.bottomMargin: root._clearance + (root._visible ? 16 : 4)
        width: Math.min(parent.width - 32, Math.max(label.implicitWidth + actionButton.width + 32, 280), 560)
        height: Math.max(label.implicitHeight + 28, actionButton.visible ? actionButton.height + 8 : 0)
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
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32 - (actionButton.visible ? actionButton.width : 0)
            text: root._text
            font: Theme.bodyMedium
            color: Theme.textPrimary
            lineHeight: Theme.bodyMediumLineHeight
            lineHeightMode: Text.FixedHeight
            wrapMode: Text.Wrap
        }

        VelmoButton {
            id: actionButton
            objectName: "snack-bar-action"
            variant: "text"
            visible: root._actionLabel.length > 0
            width: visible ? implicitWidth : 0
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: root._actionLabel
            onClicked: root.triggerAction()
        }
    }
}
