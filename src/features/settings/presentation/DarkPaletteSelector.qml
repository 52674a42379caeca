pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Settings

// The dark palette choice: its heading, one chip per palette with a circle of the palette's
// raised surface running into its accent, the description of the current palette and, while the
// light theme shows, a note that the palette belongs to dark mode. Every tap, on the selected chip
// too, reports `chosen(palette)`.
Column {
    id: root

    required property AppearanceSettingsModel model
    property string palette

    signal chosen(string palette)

    spacing: 12

    Text {
        textFormat: Text.PlainText
        width: root.width
        text: L10n.tr("Dark background", "Тёмная палитра")
        font: Theme.titleSmall
        color: Theme.textPrimary
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Flow {
        width: root.width
        spacing: 8

        Repeater {
            model: root.model.palettes

            VelmoChoiceChip {
                required property string modelData
                objectName: "dark-palette-" + modelData
                text: L10n.text(root.model.paletteLabel(modelData))
                selected: root.palette === modelData
                swatch: true
                swatchStart: root.model.paletteSwatchStart(modelData)
                swatchEnd: root.model.paletteSwatchEnd(modelData)
                onClicked: root.chosen(modelData)
            }
        }
    }

    Text {
        objectName: "dark-palette-description"
        textFormat: Text.PlainText
        width: root.width
        text: L10n.text(root.model.paletteDescription(root.palette))
        font: Theme.bodyMedium
        color: Theme.textSecondary
        lineHeight: Theme.bodyMediumLineHeight
        lineHeightMode: Text.FixedHeight
        wrapMode: Text.Wrap
    }

    Text {
        objectName: "dark-palette-hint"
        textFormat: Text.PlainText
        width: root.width
        visible: !Theme.dark
        text: L10n.tr("This background is used in dark mode.", "Эта палитра будет видна в тёмном режиме.")
        font: Theme.bodySmall
        color: Theme.textMuted
        lineHeight: Theme.bodySmallLineHeight
        lineHeightMode: Text.FixedHeight
        wrapMode: Text.Wrap
    }
}
