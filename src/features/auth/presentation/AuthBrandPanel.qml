import QtQuick
import QtQuick.Templates as T
import Velmo.Auth
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The brand panel of wide desktop windows: the mark and the word at the top, the message and a
// sample conversation in the middle, the platforms at the bottom.
Rectangle {
    id: root

    color: Theme.surface

    // The border on the end side.
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.border
    }

    Item {
        id: frame
        width: Math.min(472, root.width - 96)
        height: root.height - 80
        x: Math.round((root.width - width) / 2)
        y: 40

        Row {
            id: top
            spacing: 12
            VelmoIcon {
                objectName: "auth-brand-mark"
                size: 38
                source: "qrc:/assets/brand/velmo-mark.svg"
                color: Theme.controlColor
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: "Velmo"
                font: VelmoType.font("titleLarge", 20, 600)
                color: Theme.textPrimary
            }
        }

        Flickable {
            id: middle
            anchors.top: top.bottom
            anchors.topMargin: 24
            anchors.bottom: bottom.top
            anchors.bottomMargin: 24
            width: frame.width
            clip: true
            contentWidth: width
            contentHeight: message.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: L10n.tr("About Velmo", "О Velmo") }

            Column {
                id: message
                width: middle.width
                y: Math.max(0, (middle.height - implicitHeight) / 2)
                spacing: 0

                Text {
                    objectName: "auth-brand-eyebrow"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: L10n.tr("YOUR CIRCLE", "ВАШ КРУГ ОБЩЕНИЯ")
                    font: Qt.font({ family: Theme.fontFamily, weight: 600, letterSpacing: 2,
                                    pixelSize: Math.round(12 * Theme.textScaleFactor) })
                    color: Theme.controlColor
                }
                Item { width: 1; height: 16 }
                // Two lines whatever the language: a line too long for the panel takes a smaller
                // size rather than a third line.
                Text {
                    objectName: "auth-brand-title"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: L10n.tr("Your people.\nYour space.", "Свои люди.\nВаше пространство.")
                    font: VelmoType.font("displaySmall", 48, 600)
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.round(28 * Theme.textScaleFactor)
                    lineHeight: 1.1 * 0.83
                    lineHeightMode: Text.ProportionalHeight
                    color: Theme.textPrimary
                    wrapMode: Text.NoWrap
                }
                Item { width: 1; height: 18 }
                Text {
                    textFormat: Text.PlainText
                    width: Math.min(350, parent.width)
                    text: L10n.tr("For conversations you want to keep going.",
                                  "Для разговоров, которые хочется продолжать.")
                    font: VelmoType.font("bodyLarge", 16, 0)
                    lineHeight: Math.round(16 * 1.5 * Theme.textScaleFactor)
                    lineHeightMode: Text.FixedHeight
                    color: Theme.textSecondary
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 32 }
                AuthConversationSample {
                    width: Math.min(408, parent.width)
                }
            }
        }

        Text {
            id: bottom
            textFormat: Text.PlainText
            anchors.bottom: parent.bottom
            text: "Windows · macOS · Android · iOS"
            font: Theme.bodySmall
            color: Theme.textMuted
        }
    }
}
