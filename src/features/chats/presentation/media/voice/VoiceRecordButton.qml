import QtQuick
import Velmo.Controls
import Velmo.L10n

// The composer's record button: a tap records (locked) or sends; holding it records while held,
// and the press's offset from where it started goes to the voice session (left cancels, up locks).
// Its tooltip opens on hover only, since a long press records.
Item {
    id: root

    property bool recording: false
    // Off: the button is disabled. Holding also needs holdEnabled.
    property bool tapEnabled: true
    property bool holdEnabled: true

    // A tap: record (locked) or send.
    signal tapped()
    // A long press began, moved by `offset` from where it started, ended or was taken away.
    signal holdStarted()
    signal holdMoved(point offset)
    signal holdEnded()
    signal holdCanceled()

    property bool _holding: false
    // This press became a hold: its release is not a tap.
    property bool _held: false

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    VelmoIconButton {
        id: button
        objectName: "record-voice"
        anchors.fill: parent
        iconSize: 20
        tooltipOnButton: false
        filled: root.recording
        iconName: root.recording ? "send" : "mic"
        tooltip: root.recording ? L10n.tr("Send message", "Отправить сообщение")
                                : L10n.tr("Record voice message", "Записать голосовое")
        pressAction: root.tapEnabled ? function () { if (!root._held) root.tapped() } : null
    }

    // The press origin and its moves while a hold records.
    PointHandler {
        id: point
        enabled: root.tapEnabled && root.holdEnabled
        onTranslationChanged: {
            if (root._holding)
                root.holdMoved(Qt.point(translation.x, translation.y))
        }
        onActiveChanged: {
            if (active)
                root._held = false
            if (active || !root._holding)
                return
            root._holding = false
            root.holdEnded()
        }
        onCanceled: {
            if (!root._holding)
                return
            root._holding = false
            root.holdCanceled()
        }
    }

    TapHandler {
        enabled: point.enabled
        longPressThreshold: 0.3
        gesturePolicy: TapHandler.DragThreshold
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
        onLongPressed: {
            root._holding = true
            root._held = true
            root.holdStarted()
        }
    }
}
