pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Settings

// The accent choice: the sixteen presets (the one equal to the custom accent selected), "Choose
// another color", which opens the picker from the custom accent or else the theme's primary colour,
// and "Use default accent", enabled while a custom accent is set.
Column {
    id: root

    required property AppearanceSettingsModel model
    readonly property alias picker: picker

    spacing: 16

    function chooseColor() {
        picker.openWith(root.model.pickerInitialColor(Theme.primary), root.model.darkPalette)
    }

    Flow {
        width: root.width
        spacing: 8

        Repeater {
            model: root.model.presets

            AccentSwatch {
                required property var modelData
                objectName: "accent-preset-" + modelData.name
                label: L10n.colorName(modelData.name)
                swatchColor: modelData.color
                selected: root.model.selectedPreset === modelData.name
                onClicked: root.model.choosePreset(modelData.name)
            }
        }
    }

    Flow {
        width: root.width
        spacing: 8

        VelmoButton {
            objectName: "choose-custom-color"
            variant: "outlined"
            text: L10n.tr("Choose another color", "Другой цвет")
            onClicked: root.chooseColor()
        }
        VelmoButton {
            objectName: "clear-custom-accent"
            variant: "text"
            enabled: root.model.hasCustomAccent
            text: L10n.tr("Use default accent", "Вернуть исходный акцент")
            onClicked: root.model.clearCustomAccent()
        }
    }

    AccentColorPicker {
        id: picker
        onPicked: function (colour) { root.model.setCustomAccent(colour) }
    }
}
