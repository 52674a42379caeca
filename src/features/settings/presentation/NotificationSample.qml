import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Notifications
import Velmo.Settings

// One sample notification of the preview: a badge, the title line and the text line; filled with
// the surface when its category is on and with the field colour when off.
Rectangle {
    id: root

    property notificationSample sample

    implicitHeight: Math.max(36, lines.implicitHeight) + 24
    radius: 12
    color: sample.on ? Theme.surface : Theme.field
    border.width: 1
    border.color: Theme.border
    Behavior on color { ColorAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic } }

    Rectangle {
        id: badge
        x: 12
        y: Math.round((root.height - height) / 2)
        width: 36
        height: 36
        radius: 18
        color: root.sample.on ? Theme.accentSoft : Theme.surfaceRaised
        Behavior on color { ColorAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic } }

        VelmoIcon {
            objectName: "notification-sample-icon"
            anchors.centerIn: parent
            name: root.sample.icon
            size: 18
            color: root.sample.on ? Theme.controlColor : Theme.textSecondary
        }
    }

    Column {
        id: lines
        x: badge.x + badge.width + 12
        y: Math.round((root.height - height) / 2)
        width: root.width - x - 12
        spacing: 2

        Text {
            objectName: "notification-sample-title"
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.text(root.sample.title)
            font: VelmoType.font("bodyMedium", 14, 600)
            color: Theme.textPrimary
            elide: Text.ElideRight
        }
        Text {
            objectName: "notification-sample-text"
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.text(root.sample.text)
            font: Theme.bodySmall
            color: Theme.textSecondary
            wrapMode: Text.Wrap
        }
    }
}
