import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// A small sample conversation in the current theme: an incoming and an outgoing message and a
// composer, on the page background.
Column {
    id: root

    spacing: 8

    Text {
        textFormat: Text.PlainText
        width: root.width
        text: L10n.tr("Preview", "Предпросмотр")
        font: Theme.labelLarge
        color: Theme.labelLargeColor
    }

    Rectangle {
        id: sample
        objectName: "theme-preview-sample"
        readonly property real inset: 16 * Theme.textScaleFactor > 22 ? 8 : 16

        width: root.width
        height: content.implicitHeight + 2 * inset
        radius: 12
        color: Theme.background
        border.width: 1
        border.color: Theme.border

        Column {
            id: content
            x: sample.inset
            y: sample.inset
            width: Math.max(0, sample.width - 2 * sample.inset)

            VelmoMessageBubble {
                objectName: "preview-incoming-message"
                width: content.width
                text: L10n.tr("How does the new theme look?", "Как смотрится новая тема?")
                time: "12:34"
            }
            Item { width: 1; height: 12 }
            VelmoMessageBubble {
                objectName: "preview-outgoing-message"
                width: content.width
                outgoing: true
                // As wide as a bubble may be: its long text wraps and fills it anyway, and sizing
                // a wrapped text to itself reported a binding loop when the width changed.
                fillWidth: true
                text: L10n.tr("Warm surfaces, gentle accents. Feels more comfortable.",
                              "Тёплый фон, мягкие акценты. По-моему, уютнее.")
                time: "12:34"
            }
            Item { width: 1; height: 16 }
            Rectangle {
                width: content.width
                height: composerRow.implicitHeight + 24
                radius: 12
                color: Theme.field

                Row {
                    id: composerRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 12

                    Text {
                        textFormat: Text.PlainText
                        width: composerRow.width - 20 - composerRow.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.tr("Message…", "Сообщение…")
                        font: Theme.bodyMedium
                        color: Theme.textMuted
                        elide: Text.ElideRight
                    }
                    VelmoIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "send"
                        size: 20
                        color: Theme.accent
                    }
                }
            }
        }
    }
}
