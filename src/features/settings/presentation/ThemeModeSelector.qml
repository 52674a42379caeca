pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The theme mode choice: a segmented button when `segmented` (the owner applies the width and
// text-scale rule), else a radio list with a subtitle under "System". Reports `chosen(value)`.
Item {
    id: root

    property string preference
    property bool segmented: false
    // [{value, label}] in the order dark, light, system.
    property var options: []

    signal chosen(string value)

    objectName: "theme-mode-selector"
    implicitHeight: segmented ? segmentedForm.implicitHeight : radioForm.implicitHeight

    // Only the form shown is visible, and so only it is reachable by focus and assistive tools.
    VelmoSegmentedButton {
        id: segmentedForm
        visible: root.segmented
        width: root.width
        options: root.options
        currentValue: root.preference
        keyPrefix: "theme-mode-"
        onChosen: function (value) { root.chosen(value) }
    }

    Column {
        id: radioForm
        visible: !root.segmented
        width: root.width

        Repeater {
            model: root.options

            VelmoRadioRow {
                required property var modelData
                objectName: "theme-mode-" + modelData.value
                width: parent.width
                title: modelData.label
                subtitle: modelData.value === "system"
                          ? L10n.tr("Follow your device’s appearance.", "Следовать оформлению устройства.") : ""
                checked: root.preference === modelData.value
                onChosen: root.chosen(modelData.value)
            }
        }
    }
}
