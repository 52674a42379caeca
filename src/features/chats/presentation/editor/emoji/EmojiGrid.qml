pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Editor
import Velmo.Controls
import Velmo.Theme

// A page of emoji: a grid of square cells, one column per 48 pixels, without spacing or inset.
GridView {
    id: grid

    required property EmojiPickerModel picker
    // Shown when the page holds nothing.
    property string emptyText
    // What a screen reader calls the grid: its category, or the search results.
    property string label

    signal picked(string emoji)
    signal variantsRequested(Item cell, string emoji)

    readonly property int columns: picker.columnsFor(width)

    clip: true
    cellWidth: width / columns
    cellHeight: cellWidth
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: grid.label }
    Accessible.role: Accessible.List
    Accessible.name: label

    delegate: EmojiCell {
        required property var model

        emoji: model.emoji
        name: model.name
        hasVariants: model.hasVariants
        width: grid.cellWidth
        height: grid.cellHeight
        glyphSize: grid.picker.glyphSizeFor(grid.width)
        onPicked: (text) => grid.picked(text)
        onVariantsRequested: (cell, text) => grid.variantsRequested(cell, text)
    }

    Text {
        textFormat: Text.PlainText
        anchors.fill: parent
        anchors.margins: 12
        visible: grid.count === 0 && grid.emptyText.length > 0
        text: grid.emptyText
        font: Theme.bodySmall
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
