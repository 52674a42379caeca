import QtQuick
import Velmo.Controls
import Velmo.Theme

// The loading, empty and error view: an indicator or icon, a title, a message and an optional
// action, centred and scrollable when space is short. Screen readers are told when it changes.
Flickable {
    id: root

    property string title
    property string message
    // "loading", "empty" or "error".
    property string status: "empty"
    property string iconName: "info"
    property string actionLabel
    // A function run by the action button; the button shows only with a label and an action.
    property var action: null

    // The icon shown first, or empty while the progress indicator turns.
    readonly property string shownIcon: VelmoControlRules.stateViewIcon(status, iconName, Theme.animationsDisabled)

    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: contentHeight > height

    Accessible.role: Accessible.AlertMessage
    Accessible.name: title
    Accessible.description: message

    Column {
        id: column
        x: 24
        width: Math.max(0, root.width - 48)
        y: Math.max(24, (root.contentHeight - implicitHeight) / 2)
        spacing: 0

        Item {
            width: parent.width
            height: root.shownIcon.length > 0 ? 32 : 24

            VelmoProgressRing {
                objectName: "state-view-progress"
                anchors.centerIn: parent
                width: 24
                height: 24
                strokeWidth: 2
                visible: root.shownIcon.length === 0
            }
            VelmoIcon {
                objectName: "state-view-icon"
                anchors.centerIn: parent
                visible: root.shownIcon.length > 0
                name: root.shownIcon
                size: 32
                color: Theme.textSecondary
            }
        }
        Item { width: 1; height: 16 }
        Text {
            objectName: "state-view-title"
            textFormat: Text.PlainText
            width: parent.width
            text: root.title
            font: Theme.titleMedium
            color: Theme.titleMediumColor
            lineHeight: Theme.titleMediumLineHeight
            lineHeightMode: Text.FixedHeight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 8 }
        Text {
            objectName: "state-view-message"
            textFormat: Text.PlainText
            width: parent.width
            text: root.message
            font: Theme.bodyMedium
            color: Theme.bodyMediumColor
            lineHeight: Theme.bodyMediumLineHeight
            lineHeightMode: Text.FixedHeight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 16
            visible: actionButton.visible
        }
        VelmoButton {
            id: actionButton
            objectName: "state-view-action"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.actionLabel.length > 0 && typeof root.action === "function"
            variant: "outlined"
            text: root.actionLabel
            onClicked: {
                const run = root.action
                run()
            }
        }
    }
}
