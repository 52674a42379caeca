import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Settings

// One row of a settings section: icon, title, an optional value or description, and the trailing
// chevron, value or info mark. Only a row with an action that is enabled reacts; any other row
// says why in its description and tooltip (hovered on the row's frame, as a disabled control gets
// no hover of its own) and reports itself disabled.
Item {
    id: root

    property string iconName
    property string title
    property string value
    property string description
    // A function run on tap; null: none.
    property var action: null
    property bool divided: false

    readonly property bool hasAction: typeof action === "function"
    readonly property bool actionable: hasAction && enabled
    readonly property bool stacked: Theme.textScaleFactor > 1.3
    readonly property string _explanation: description.length > 0 ? description
                                                                   : L10n.tr("Unavailable action", "Недоступное действие")

    implicitHeight: Math.max(56, content.implicitHeight + 24) + (divided ? 1 : 0)

    Rectangle {
        x: 18
        width: root.width - 36
        height: 1
        color: Theme.border
        visible: root.divided
    }

    HoverHandler { id: frameHover }

    VelmoToolTip {
        text: root._explanation
        visible: !root.actionable && frameHover.hovered
    }

    // Back from the page this row led to, on a settings home made anew.
    Component.onCompleted: if (SettingsNavigation.takeOpener(root.objectName)) button.forceActiveFocus(Qt.OtherFocusReason)

    T.AbstractButton {
        id: button
        objectName: "settings-row-button"
        y: root.divided ? 1 : 0
        width: root.width
        height: root.height - y
        enabled: root.actionable
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus

        Accessible.role: Accessible.Button
        Accessible.name: root.title
        Accessible.description: root.value.length > 0 ? root.value : (root.hasAction ? root.description : root._explanation)
        Accessible.onPressAction: button._run()
        onClicked: _run()
        function _run() {
            const action = root.action
            if (!root.actionable || typeof action !== "function") return
            // The row takes the keyboard, also when pressed by a screen reader, so that the dialog
            // or page it opens hands the focus back to it.
            button.forceActiveFocus(Qt.OtherFocusReason)
            action()
        }

        background: Rectangle {
            color: button.pressed ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.10)
                 : button.hovered ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.05)
                 : "transparent"
            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 8
                color: "transparent"
                border.width: 2
                border.color: Theme.controlColor
                visible: button.visualFocus
            }
        }
    }

    Item {
        id: content
        readonly property real topLine: Math.max(19, trailing.height)
        readonly property real labelsX: root.stacked ? 0 : 19 + 14
        readonly property real labelsWidth: root.stacked ? width : width - labelsX - trailing.width - 14
        x: 18
        y: (root.divided ? 1 : 0) + Math.round((root.height - (root.divided ? 1 : 0) - height) / 2)
        width: root.width - 36
        height: implicitHeight
        // One line: icon, the labels taking the free width, the trailing part. Large text: icon and
        // trailing part on one line, the labels (with the value) under them.
        implicitHeight: root.stacked ? topLine + 8 + labels.implicitHeight : Math.max(topLine, labels.implicitHeight)

        VelmoIcon {
            y: root.stacked ? Math.round((content.topLine - height) / 2) : Math.round((content.height - height) / 2)
            name: root.iconName
            size: 19
            color: root.actionable ? Theme.textSecondary : Theme.textMuted
        }

        Item {
            id: trailing
            anchors.right: parent.right
            y: root.stacked ? 0 : Math.round((content.height - height) / 2)
            width: valueText.visible ? valueText.width : mark.width
            height: valueText.visible ? valueText.implicitHeight : mark.height

            Text {
                id: valueText
                objectName: "settings-row-value"
                textFormat: Text.PlainText
                width: Math.min(160, implicitWidth)
                anchors.right: parent.right
                visible: root.value.length > 0 && !root.stacked
                text: root.value
                font: Theme.labelLarge
                color: Theme.textSecondary
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
            }
            VelmoIcon {
                id: mark
                anchors.right: parent.right
                visible: !valueText.visible && (!root.hasAction || root.value.length === 0)
                name: root.hasAction ? "chevron" : "info"
                size: root.hasAction ? 14 : 16
                color: Theme.textMuted
            }
        }

        Column {
            id: labels
            x: content.labelsX
            y: root.stacked ? content.topLine + 8 : Math.round((content.height - implicitHeight) / 2)
            width: content.labelsWidth
            spacing: 2

            Text {
                objectName: "settings-row-title"
                textFormat: Text.PlainText
                width: parent.width
                text: root.title
                font: Theme.bodyLarge
                color: root.actionable ? Theme.textPrimary : Theme.textSecondary
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "settings-row-stacked-value"
                textFormat: Text.PlainText
                width: parent.width
                visible: root.stacked && root.value.length > 0
                text: root.value
                font: Theme.labelLarge
                color: Theme.textSecondary
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "settings-row-description"
                textFormat: Text.PlainText
                width: parent.width
                visible: !root.hasAction
                text: root._explanation
                font: Theme.bodySmall
                color: Theme.textSecondary
                lineHeight: Theme.bodySmallLineHeight
                lineHeightMode: Text.FixedHeight
                wrapMode: Text.Wrap
            }
        }
    }
}
