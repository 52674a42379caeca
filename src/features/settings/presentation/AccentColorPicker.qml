import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Settings

// The accent colour picker: on desktop a dialog at most 440 wide and the window's height less 64,
// elsewhere a bottom sheet whose content takes 90 % of the height, kept inside the safe area and
// dismissed by dragging its handle down. The draft starts from the colour given to `openWith` and
// is applied only by "Apply", which reports `picked(colour)` with the initial alpha; "Cancel",
// Escape, a press outside or a dismissed sheet report nothing.
T.Popup {
    id: picker

    readonly property bool sheet: !Theme.isDesktop
    readonly property real _parentWidth: parent ? parent.width : 440
    readonly property real _parentHeight: parent ? parent.height : 600
    property bool _apply: false
    // The screen's safe area (system bars, cut-outs) on a phone; a desktop window has none.
    property real safeAreaTop: 0
    property real safeAreaRight: 0
    property real safeAreaBottom: 0
    property real safeAreaLeft: 0
    readonly property rect _sheetBox: pickerDraft.sheetGeometry(_parentWidth, _parentHeight, safeAreaTop,
                                                                safeAreaRight, safeAreaBottom, safeAreaLeft)
    // How far the sheet is pulled down by its handle.
    property real _dragOffset: 0

    signal picked(color colour)

    function openWith(colour, palette) {
        pickerDraft.darkPalette = palette
        pickerDraft.start(colour)
        picker.open()
    }
    function apply() {
        _apply = true
        close()
    }

    objectName: "accent-color-picker"
    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 0
    width: sheet ? _sheetBox.width : Math.min(440, _parentWidth - 48)
    height: sheet ? _sheetBox.height : Math.min(implicitHeight, _parentHeight - 64)
    implicitHeight: layout.implicitHeight
    x: sheet ? _sheetBox.x : Math.round((_parentWidth - width) / 2)
    y: sheet ? _sheetBox.y + _dragOffset : Math.round((_parentHeight - height) / 2)
    clip: true

    onAboutToShow: {
        _apply = false
        settleAnimation.stop()
        _dragOffset = 0
        _nameNode()
    }

    // The handle let go: close when pulled far or fast enough, else settle back.
    function _releaseDrag(velocity) {
        if (pickerDraft.sheetDragDismisses(_dragOffset, height, velocity)) {
            close()
            return
        }
        settleAnimation.from = _dragOffset
        settleAnimation.restart()
    }

    NumberAnimation {
        id: settleAnimation
        target: picker
        property: "_dragOffset"
        to: 0
        duration: VelmoMotion.effective(200)
        easing.type: Easing.OutCubic
    }
    onClosed: if (_apply) picked(pickerDraft.result())

    // A Popup takes no Accessible of its own: its popup item is the dialog node.
    function _nameNode() {
        const node = picker.contentItem ? picker.contentItem.parent : null
        if (!node) return
        node.Accessible.role = Accessible.Dialog
        node.Accessible.name = title.text
    }

    AccentPickerModel {
        id: pickerDraft
        dark: Theme.dark
        areaWidth: area.width
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.4)
    }

    background: VelmoRoundedBox {
        topLeftRadius: 22
        topRightRadius: 22
        bottomLeftRadius: picker.sheet ? 0 : 22
        bottomRightRadius: picker.sheet ? 0 : 22
        color: Theme.surface
        borderWidth: 1
        borderColor: Theme.border
    }

    Column {
        id: layout
        width: picker.availableWidth

        // The sheet's handle: drag it down to dismiss; pressed through accessibility it closes
        // the sheet like "Cancel".
        Item {
            id: handle
            objectName: "accent-sheet-handle"
            visible: picker.sheet
            width: layout.width
            height: picker.sheet ? 28 : 0

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 12
                width: 32
                height: 4
                radius: 2
                color: Theme.textSecondary
                opacity: 0.4
            }

            DragHandler {
                id: sheetDrag
                target: null
                xAxis.enabled: false
                enabled: picker.sheet
                onCentroidChanged: if (active) picker._dragOffset = Math.max(0, centroid.scenePosition.y
                                                                                 - centroid.scenePressPosition.y)
                onActiveChanged: {
                    if (active) {
                        settleAnimation.stop()
                    } else {
                        picker._releaseDrag(centroid.velocity.y)
                    }
                }
            }

            Accessible.role: Accessible.Button
            Accessible.name: L10n.tr("Close", "Закрыть")
            Accessible.ignored: !picker.sheet
            Accessible.onPressAction: picker.close()
        }

        Flickable {
            id: scroller
            width: layout.width
            // Desktop: as tall as the controls until the dialog's limit; the sheet: all the room
            // above the actions.
            height: picker.sheet ? Math.max(0, picker.height - handle.height - divider.height - actions.height)
                                 : Math.min(contentHeight, Math.max(0, picker._parentHeight - 64
                                                                        - divider.height - actions.height))
            contentWidth: width
            contentHeight: controls.implicitHeight + 48
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: title.text }

            Column {
                id: controls
                x: 24
                y: 24
                width: Math.max(0, scroller.width - 48)
                spacing: 20

                Text {
                    id: title
                    objectName: "accent-picker-title"
                    textFormat: Text.PlainText
                    width: controls.width
                    text: L10n.tr("Choose a color", "Выбор цвета")
                    font: VelmoType.font("titleMedium", 18, 600)
                    color: Theme.textPrimary
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                ColorPalette {
                    id: area
                    width: controls.width
                    draft: pickerDraft
                }

                Column {
                    width: controls.width
                    spacing: 4

                    ColorSlider {
                        width: parent.width
                        name: "hue"
                        label: L10n.tr("Hue", "Оттенок")
                        value: pickerDraft.hue / 360
                        valueText: pickerDraft.hueText
                        stepSize: 1 / 360
                        onMoved: function (value) { pickerDraft.setHueFraction(value) }
                    }
                    ColorSlider {
                        width: parent.width
                        name: "saturation"
                        label: L10n.tr("Saturation", "Насыщенность")
                        value: pickerDraft.saturation
                        valueText: pickerDraft.saturationText
                        onMoved: function (value) { pickerDraft.setSaturation(value) }
                    }
                    ColorSlider {
                        width: parent.width
                        name: "brightness"
                        label: L10n.tr("Brightness", "Яркость")
                        value: pickerDraft.brightness
                        valueText: pickerDraft.brightnessText
                        onMoved: function (value) { pickerDraft.setBrightness(value) }
                    }
                }

                Column {
                    width: controls.width
                    spacing: 8

                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: L10n.tr("Your accent will look like this.", "Так будет выглядеть ваш акцент.")
                        font: Theme.labelLarge
                        color: Theme.textSecondary
                        wrapMode: Text.Wrap
                    }
                    Rectangle {
                        objectName: "accent-preview-sample"
                        width: parent.width
                        height: previewBubble.height + 32
                        radius: 12
                        color: pickerDraft.previewBackground
                        border.width: 1
                        border.color: Theme.border

                        VelmoMessageBubble {
                            id: previewBubble
                            objectName: "accent-preview-bubble"
                            x: 16
                            y: 16
                            width: Math.max(0, parent.width - 32)
                            height: implicitHeight
                            outgoing: true
                            // As wide as the bubble may be: the sample's long text fills it anyway,
                            // and sizing to the text inside the closed popup reported a binding loop.
                            fillWidth: true
                            text: L10n.tr("Warm surfaces, gentle accents. Feels more comfortable.",
                                          "Тёплый фон, мягкие акценты. По-моему, уютнее.")
                            time: "12:34"
                            fillColor: pickerDraft.previewBubble
                            textColor: pickerDraft.previewText
                            metadataColor: pickerDraft.previewOnBubble
                            accentColor: pickerDraft.previewControl
                        }
                    }
                }
            }
        }

        Rectangle {
            id: divider
            width: layout.width
            height: 1
            color: Theme.border
        }

        // Clear of the safe area's bottom on a phone.
        Item {
            id: actions
            width: layout.width
            height: actionRow.implicitHeight + 32 + (picker.sheet ? picker.safeAreaBottom : 0)

            Row {
                id: actionRow
                anchors.right: parent.right
                anchors.rightMargin: 16
                y: 16
                spacing: 8

                VelmoButton {
                    objectName: "cancel-color"
                    variant: "outlined"
                    text: L10n.tr("Cancel", "Отмена")
                    onClicked: picker.close()
                }
                VelmoButton {
                    objectName: "apply-color"
                    variant: "filled"
                    text: L10n.tr("Apply", "Применить")
                    onClicked: picker.apply()
                }
            }
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: VelmoMotion.effective(150); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: VelmoMotion.effective(100); easing.type: Easing.InCubic }
    }
}
