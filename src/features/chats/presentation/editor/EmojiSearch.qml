import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Editor
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// The search view of the picker: the input row (back, then the query) over the results, or
// "Nothing found". Every change of the query searches.
Item {
    id: view

    required property EmojiPickerModel picker

    signal closeRequested()
    signal picked(string emoji)
    signal variantsRequested(Item cell, string emoji)

    function focusInput() { input.forceActiveFocus() }

    Row {
        id: inputRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 4
        height: 48
        spacing: 0

        VelmoIconButton {
            objectName: "emoji-search-back"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "back"
            iconSize: 20
            tooltip: L10n.tr("Close search", "Закрыть поиск")
            pressAction: function () { view.closeRequested() }
        }

        T.TextField {
            id: input
            objectName: "emoji-search-input"
            anchors.verticalCenter: parent.verticalCenter
            width: inputRow.width - x
            padding: 8
            font: Theme.bodyLarge
            color: Theme.textPrimary
            selectionColor: Theme.accentSoft
            selectedTextColor: Theme.textPrimary
            placeholderText: L10n.tr("Search", "Поиск")
            placeholderTextColor: Theme.textMuted
            text: view.picker.searchText
            onTextEdited: view.picker.searchText = input.text
            Accessible.role: Accessible.EditableText
            Accessible.name: L10n.tr("Search", "Поиск")
            Accessible.searchEdit: true
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: inputRow.bottom
        height: 1
        color: Theme.border
    }

    EmojiGrid {
        id: results
        objectName: "emoji-search-results"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: inputRow.bottom
        anchors.topMargin: 1
        anchors.bottom: parent.bottom
        picker: view.picker
        model: view.picker.searchResults
        visible: view.picker.searchResults.count > 0
        onPicked: (emoji) => view.picked(emoji)
        onVariantsRequested: (cell, emoji) => view.variantsRequested(cell, emoji)
    }

    Text {
        objectName: "emoji-search-empty"
        anchors.fill: results
        visible: !results.visible
        text: L10n.tr("Nothing found", "Ничего не найдено")
        font: Theme.bodySmall
        color: Theme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
