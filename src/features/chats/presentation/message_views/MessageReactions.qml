pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// The reactions under a bubble: one pill per reaction in stored order, at the end side for an
// outgoing message. Each pill is a toggle button named "<emoji> <count>", checked for the user's
// own reaction; a tap toggles it unless the row is read-only. Once laid out, the wrap's height
// follows a change (a pill added or removed, a new line) over 160 ms from its top edge, and a
// pill's width follows its counter; with reduced motion both change at once. When the last
// reaction goes, the wrap closes to no height over the same 160 ms and is then hidden, so no gap
// stays under the bubble.
Item {
    id: root

    property var reactions: []
    property string messageId
    property bool outgoing: false
    property bool readOnly: false
    property alias topPadding: flow.topPadding
    // Made for a reaction that came to a message already on screen: the first pills grow the wrap
    // from no height, as they would in a wrap laid out before them.
    property bool growsIn: false
    property bool _firstLayout: true

    signal toggled(string emoji)

    implicitWidth: flow.implicitWidth
    implicitHeight: _shownHeight
    clip: heightAnimation.running
    // Shown while it has pills, and while it closes after the last one went.
    visible: reactions.length > 0 || _shownHeight > 0

    property real _shownHeight: 0
    property bool _laidOut: false

    // A list reuses this view for another message: its pills show at once, without growing from
    // the old message's height.
    function prepareForReuse() {
        heightAnimation.stop()
        _laidOut = false
    }

    // The first layout shows at once; later ones animate from the height shown now.
    function _follow() {
        // Without pills the wrap has no height at all (not even the padding above it).
        const target = root.reactions.length > 0 ? flow.implicitHeight : 0
        if (_firstLayout) {
            _firstLayout = false
            if (growsIn) _laidOut = true
        }
        if (!_laidOut || VelmoMotion.effective(160) === 0) {
            heightAnimation.stop()
            _shownHeight = target
            _laidOut = true
            return
        }
        if (target === (heightAnimation.running ? heightAnimation.to : _shownHeight)) return
        heightAnimation.stop()
        heightAnimation.from = _shownHeight
        heightAnimation.to = target
        heightAnimation.start()
    }

    NumberAnimation {
        id: heightAnimation
        objectName: "reactions-size-animation"
        target: root
        property: "_shownHeight"
        duration: VelmoMotion.effective(160)
        easing.type: Easing.OutCubic
    }

    Flow {
        id: flow
        width: root.width
        spacing: 4
        layoutDirection: root.outgoing !== LayoutMirroring.enabled ? Qt.RightToLeft : Qt.LeftToRight
        onPositioningComplete: root._follow()
        onImplicitHeightChanged: if (root._laidOut) root._follow()

        Repeater {
            model: root.reactions
            delegate: T.AbstractButton {
                id: pill

                required property var modelData
                readonly property bool mine: modelData.mine
                readonly property color foreground: mine ? Theme.onAccent : Theme.textSecondary

                objectName: "reaction-" + root.messageId + "-" + modelData.emoji
                enabled: !root.readOnly
                focusPolicy: Qt.StrongFocus
                implicitWidth: Math.max(Theme.actionTarget, box.width)
                implicitHeight: Math.max(Theme.actionTarget, box.height)
                opacity: (root.readOnly ? 0.55 : 1) * shown
                property real shown: Theme.animationsDisabled ? 1 : 0
                Component.onCompleted: shown = 1
                Behavior on shown { NumberAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic } }

                // A toggle button: the button itself is not checkable (that would make it a check box
                // for assistive technologies); its checked state is the stored reaction's.
                Accessible.role: Accessible.Button
                Accessible.name: modelData.emoji + " " + modelData.count
                Accessible.checkable: true
                Accessible.checked: mine
                onClicked: root.toggled(modelData.emoji)

                // The assistive press, found by name when no press handler is connected: the role
                // lists the press once, and it runs one click. A handler (as the application's
                // base button has) would list it a second time beside the role's own.
                function accessiblePressAction() {
                    if (pill.enabled)
                        pill.clicked()
                }

                Rectangle {
                    id: box
                    anchors.centerIn: parent
                    width: content.implicitWidth + 16
                    height: content.implicitHeight + 8
                    radius: height / 2
                    // The counter gaining or losing a digit.
                    Behavior on width {
                        enabled: VelmoMotion.effective(160) > 0
                        NumberAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic }
                    }
                    color: pill.mine ? Theme.accent : Theme.surfaceRaised
                    border.width: 1
                    border.color: pill.activeFocus ? pill.foreground : pill.mine ? Theme.accent : Theme.border
                    Behavior on color { ColorAnimation { duration: VelmoMotion.effective(160) } }

                    Row {
                        id: content
                        anchors.centerIn: parent
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            text: pill.modelData.emoji
                            font: Theme.labelLarge
                            color: pill.foreground
                            Accessible.ignored: true
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: pill.modelData.count
                            font: Theme.labelLarge
                            color: pill.foreground
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
