import QtQuick
import Velmo.Controls
import Velmo.Theme

// The content of the gallery's "File details" sheet: the file's name, size, picture size and
// duration when known, the author, the sending date and the caption, the last three selectable.
Flickable {
    id: root

    property string fileName
    property string sizeText
    property string dimensionsText
    property string durationText
    property string authorName
    property string dateText
    property string caption

    contentWidth: width
    contentHeight: column.implicitHeight + 48
    implicitHeight: contentHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 4

        Text {
            objectName: "media-gallery-details-name"
            textFormat: Text.PlainText
            width: parent.width
            text: root.fileName
            font: Theme.titleMedium
            color: Theme.onSurface
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 8 }
        Text {
            objectName: "media-gallery-details-size"
            textFormat: Text.PlainText
            visible: text.length > 0
            width: parent.width
            text: root.sizeText
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "media-gallery-details-dimensions"
            textFormat: Text.PlainText
            visible: text.length > 0
            width: parent.width
            text: root.dimensionsText
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "media-gallery-details-duration"
            textFormat: Text.PlainText
            visible: text.length > 0
            width: parent.width
            text: root.durationText
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TextEdit {
            objectName: "media-gallery-details-author"
            textFormat: TextEdit.PlainText
            visible: root.authorName.length > 0
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: Text.Wrap
            text: root.authorName
            font: Theme.bodyMedium
            color: Theme.onSurface
            selectionColor: Theme.accentSoft
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "media-gallery-details-date"
            textFormat: Text.PlainText
            visible: root.dateText.length > 0
            width: parent.width
            text: root.dateText
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            visible: captionText.visible
            width: parent.width
            height: 25
            Rectangle {
                y: 12
                width: parent.width
                height: 1
                color: Theme.border
            }
        }
        TextEdit {
            id: captionText
            objectName: "media-gallery-details-caption"
            textFormat: TextEdit.PlainText
            visible: root.caption.trim().length > 0
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: Text.Wrap
            text: root.caption
            font: Theme.bodyMedium
            color: Theme.onSurface
            selectionColor: Theme.accentSoft
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
