pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Chats.Media

// The gallery's top bar over a scrim that fades out downwards: close, the file's name and its
// position among the gallery's attachments, "Save a copy" of the page's attachment (a button of
// its own for each page), and the menu ("Show in conversation" when the message can be shown,
// "File details").
Item {
    id: root

    property string fileName
    property string positionText
    property bool canOpenSource: false
    // The page's attachment and its place among the pages.
    property var attachment
    property int index: 0
    property real topInset: 0

    signal closeClicked()
    signal menuOpenChanged(bool open)
    signal selected(string value)

    implicitHeight: topInset + row.implicitHeight + 8 + 16

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.7) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0) }
        }
    }

    Row {
        id: row
        x: 8
        y: root.topInset + 8
        width: root.width - 16
        spacing: 8

        VelmoIconButton {
            id: closeButton
            objectName: "media-gallery-close"
            iconName: "close"
            iconSize: 20
            foreground: MediaOverlay.lightForeground
            tooltip: L10n.tr("Close", "Закрыть")
            pressAction: function () { root.closeClicked() }
        }

        Column {
            width: row.width - closeButton.width - save.width - more.width - 3 * row.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Text {
                objectName: "media-gallery-name"
                textFormat: Text.PlainText
                width: parent.width
                text: root.fileName
                color: MediaOverlay.lightForeground
                font: VelmoType.font("titleSmall", 14, 500)
                lineHeight: 16
                lineHeightMode: Text.FixedHeight
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "media-gallery-position"
                textFormat: Text.PlainText
                width: parent.width
                text: root.positionText
                color: Qt.rgba(MediaOverlay.lightForeground.r, MediaOverlay.lightForeground.g,
                               MediaOverlay.lightForeground.b, 0.7)
                font: VelmoType.font("bodySmall", 12, 400)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // Made anew for each page, so that an export runs for the page it began on.
        Item {
            id: save
            // As large as the menu's button: both are plain icon buttons.
            width: more.width
            height: more.height
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: [root.index]
                delegate: AttachmentExportButton {
                    anchors.fill: save
                    objectName: "media-gallery-save"
                    attachment: root.attachment
                    foreground: MediaOverlay.lightForeground
                }
            }
        }

        VelmoIconButton {
            id: more
            objectName: "media-gallery-menu"
            iconName: "more"
            iconSize: 20
            foreground: MediaOverlay.lightForeground
            tooltip: L10n.tr("File details", "Сведения о файле")
            pressAction: function () { menu.open() }

            VelmoMenu {
                id: menu
                y: more.height
                title: L10n.tr("File details", "Сведения о файле")
                property string chosen
                onAboutToShow: {
                    chosen = ""
                    root.menuOpenChanged(true)
                }
                onClosed: {
                    const value = chosen
                    chosen = ""
                    root.menuOpenChanged(false)
                    if (value.length > 0) root.selected(value)
                }

                VelmoMenuItem {
                    objectName: "media-gallery-menu-source"
                    visible: root.canOpenSource
                    height: visible ? implicitHeight : 0
                    text: L10n.tr("Show in conversation", "Показать в переписке")
                    onTriggered: menu.chosen = "source"
                }
                VelmoMenuItem {
                    objectName: "media-gallery-menu-details"
                    text: L10n.tr("File details", "Сведения о файле")
                    onTriggered: menu.chosen = "details"
                }
            }
        }
    }
}
