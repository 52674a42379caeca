pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The theme mode choice: a segmented button when `segmented` (the owner applies the width and
// text-scale rule), else a radio list with a subtitle under "System". Reports `chosen(value)`.
Loader {
    id: root

    property string preference
    property bool segmented: false
    // [{value, label}] in the order dark, light, system.
    property var options: []

    signal chosen(string value)

    objectName: "theme-mode-selector"
    sourceComponent: segmented ? segmentedForm : radioForm

    Component {
        id: segmentedForm

        VelmoSegmentedButton {
            width: root.width
            options: root.options
            currentValue: root.preference
            keyPrefix: "theme-mode-"
            onChosen: function (value) { root.chosen(value) }
        }
    }

    Component {
        id: radioForm

        Column {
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
}
