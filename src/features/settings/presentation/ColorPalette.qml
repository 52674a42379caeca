import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Settings

// The saturation-brightness area of the picker: white running into the pure hue from left to
// right, darkened towards black from top to bottom, with the thumb at the draft's saturation and
// brightness. Pressing or dragging sets both from the point (kept inside the area).
Item {
    id: root

    required property AccentPickerModel draft

    objectName: "color-area"
    implicitHeight: 128

    Accessible.role: Accessible.Graphic
    Accessible.name: L10n.tr("Color palette", "Цветовая палитра")
    Accessible.description: L10n.tr("Saturation", "Насыщенность") + ", " + L10n.tr("Brightness", "Яркость")

    Rectangle {
        anchors.fill: parent
        radius: 12
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "white" }
            GradientStop { position: 1; color: root.draft.pureHueColor }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: "black" }
        }
    }

    // The thumb's soft shadow: a translucent ring just outside it (effects need a GPU renderer).
    Rectangle {
        x: thumb.x - 2
        y: thumb.y - 1
        width: thumb.width + 4
        height: thumb.height + 4
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.22)
    }
    Rectangle {
        id: thumb
        objectName: "color-area-thumb"
        x: root.draft.thumbX
        y: root.draft.thumbY
        width: 20
        height: 20
        radius: 10
        color: root.draft.draftColor
        border.width: 2
        border.color: "white"
    }

    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: function (mouse) { root.draft.pickAt(mouse.x, mouse.y) }
        onPositionChanged: function (mouse) {
            if (pressed) root.draft.pickAt(mouse.x, mouse.y)
        }
    }
}
