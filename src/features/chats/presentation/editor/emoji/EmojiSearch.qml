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

    Item {
        id: inputRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 4
        anchors.rightMargin: 8
        height: 48

        VelmoIconButton {
            id: back
            objectName: "emoji-search-back"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            iconName: "back"
            iconSize: 20
            tooltip: L10n.tr("Close search", "Закрыть поиск")
            pressAction: function () { view.closeRequested() }
        }

        T.TextField {
            id: input
            objectName: "emoji-search-input"
            anchors.left: back.right
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitHeight: contentHeight + topPadding + bottomPadding
            padding: 8
            verticalAlignment: TextInput.AlignVCenter
            selectByMouse: true
            font: Theme.bodyLarge
            color: Theme.textPrimary
            selectionColor: Theme.accentSoft
            selectedTextColor: Theme.textPrimary
            placeholderText: L10n.tr("Search", "Поиск")
            placeholderTextColor: Theme.textMuted
            maximumLength: view.picker.maxSearchLength
            text: view.picker.searchText
            onTextEdited: view.picker.searchText = input.text
            Accessible.role: Accessible.EditableText
            Accessible.name: L10n.tr("Search", "Поиск")
            Accessible.searchEdit: true

            // The templates draw no hint of their own.
            Text {
                textFormat: Text.PlainText
                x: input.leftPadding
                width: input.width - input.leftPadding - input.rightPadding
                anchors.verticalCenter: parent.verticalCenter
                visible: input.length === 0 && !input.preeditText
                text: input.placeholderText
                font: input.font
                color: input.placeholderTextColor
                elide: Text.ElideRight
                Accessible.ignored: true
            }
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
        label: L10n.tr("Search results", "Результаты поиска")
        visible: view.picker.searchResults.count > 0
        onPicked: (emoji) => view.picked(emoji)
        onVariantsRequested: (cell, emoji) => view.variantsRequested(cell, emoji)
    }

    Text {
        objectName: "emoji-search-empty"
        textFormat: Text.PlainText
        anchors.fill: results
        visible: !results.visible
        text: L10n.tr("Nothing found", "Ничего не найдено")
        font: Theme.bodySmall
        color: Theme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
