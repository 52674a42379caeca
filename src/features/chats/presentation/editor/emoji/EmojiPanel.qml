pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Editor
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// The emoji panel: the header ("Emoji" and the buttons of the callbacks given) over the picker
// (category bar, emoji pages, bottom bar with the search action; or the search view). Below
// 160 pixels of height it keeps 160 and scrolls.
Item {
    id: panel

    // A header button exists only for the callbacks that are given.
    property bool showKeyboardButton: false
    property bool showBackspaceButton: false
    property bool showCloseButton: false
    // The tap region of the popover that hosts the panel (EmojiTapRegion), if any: the skin-tone
    // chooser joins it while open.
    property EmojiTapRegion tapRegion: null
    // The panel's surface; a host that draws its own passes "transparent".
    property color surfaceColor: Theme.surface
    readonly property EmojiPickerModel picker: pickerModel
    readonly property bool searching: _searching
    property bool _searching: false

    signal selected(string emoji)
    signal backspaceRequested()
    signal keyboardRequested()
    signal closeRequested()

    function openSearch() {
        panel._searching = true
        searchView.focusInput()
    }
    function closeSearch() {
        panel._searching = false
        pickerModel.searchText = ""
    }
    // Jumps, without animation, to the page of a category.
    function showCategory(index) {
        pickerModel.currentCategory = index
        pages.positionViewAtIndex(index, ListView.Beginning)
    }

    EmojiPickerModel {
        id: pickerModel
        russian: L10n.isRussian
        onPicked: (emoji) => panel.selected(emoji)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: surface.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Rectangle {
            id: surface
            width: scroller.width
            height: Math.max(scroller.height, 160)
            color: panel.surfaceColor

            Item {
                id: header
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: 16
                anchors.rightMargin: 4
                height: 48

                Text {
                    textFormat: Text.PlainText
                    anchors.left: parent.left
                    anchors.right: buttons.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.tr("Emoji", "Эмодзи")
                    font: Theme.titleSmall
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter

                    VelmoIconButton {
                        objectName: "emoji-keyboard"
                        visible: panel.showKeyboardButton
                        iconName: "keyboard"
                        iconSize: 20
                        tooltip: L10n.tr("Keyboard", "Клавиатура")
                        pressAction: function () { panel.keyboardRequested() }
                    }
                    VelmoIconButton {
                        objectName: "emoji-backspace"
                        visible: panel.showBackspaceButton
                        iconName: "backspace"
                        iconSize: 20
                        tooltip: L10n.tr("Delete previous character", "Удалить предыдущий символ")
                        pressAction: function () { panel.backspaceRequested() }
                    }
                    VelmoIconButton {
                        objectName: "emoji-close"
                        visible: panel.showCloseButton
                        iconName: "close"
                        iconSize: 20
                        tooltip: L10n.tr("Close", "Закрыть")
                        pressAction: function () { panel.closeRequested() }
                    }
                }
            }

            Item {
                id: pickerArea
                objectName: "message-emoji-picker"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: header.bottom
                anchors.bottom: parent.bottom

                VelmoProgressRing {
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    visible: pickerModel.loading
                }

                Item {
                    anchors.fill: parent
                    visible: !pickerModel.loading && !panel._searching

                    EmojiCategories {
                        id: categories
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        picker: pickerModel
                        onJumpRequested: (index) => panel.showCategory(index)
                    }

                    ListView {
                        id: pages
                        objectName: "emoji-pages"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: categories.bottom
                        anchors.bottom: bottomBar.top
                        orientation: ListView.Horizontal
                        snapMode: ListView.SnapOneItem
                        highlightRangeMode: ListView.StrictlyEnforceRange
                        highlightMoveDuration: 0
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        model: pickerModel.categories
                        currentIndex: pickerModel.currentCategory
                        // Only a swipe moves the category; a new model resets the index.
                        onCurrentIndexChanged: if (pages.moving) pickerModel.currentCategory = pages.currentIndex
                        onMovementEnded: pickerModel.currentCategory = pages.currentIndex
                        onCountChanged: pages.positionViewAtIndex(pickerModel.currentCategory, ListView.Beginning)
                        Accessible.ignored: true

                        delegate: EmojiGrid {
                            required property string modelData
                            required property int index

                            objectName: "emoji-page-" + modelData
                            width: pages.width
                            height: pages.height
                            picker: pickerModel
                            model: pickerModel.page(index)
                            label: L10n.text(pickerModel.categoryName(modelData))
                            emptyText: modelData === "recent" ? L10n.tr("No recent emoji", "Пока нет недавних эмодзи") : ""
                            onPicked: (emoji) => pickerModel.pick(emoji)
                            onVariantsRequested: (cell, emoji) => tones.openFor(cell, emoji)
                        }
                    }

                    Item {
                        id: bottomBar
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 44

                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            height: 1
                            color: Theme.border
                        }
                        VelmoIconButton {
                            objectName: "emoji-search"
                            anchors.left: parent.left
                            anchors.leftMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            iconName: "search"
                            iconSize: 20
                            tooltip: L10n.tr("Search", "Поиск")
                            pressAction: function () { panel.openSearch() }
                        }
                    }
                }

                EmojiSearch {
                    id: searchView
                    anchors.fill: parent
                    visible: !pickerModel.loading && panel._searching
                    picker: pickerModel
                    onCloseRequested: panel.closeSearch()
                    onPicked: (emoji) => pickerModel.pick(emoji)
                    onVariantsRequested: (cell, emoji) => tones.openFor(cell, emoji)
                }
            }
        }
    }

    // The skin-tone chooser: the emoji and its variants in a row above the cell.
    T.Popup {
        id: tones
        objectName: "emoji-skin-tones"

        property var variants: []

        function openFor(cell, emoji) {
            tones.variants = pickerModel.variantsOf(emoji)
            if (tones.variants.length === 0) return
            const point = cell.mapToItem(panel, 0, 0)
            const wanted = tones.variants.length * 40 + 8
            tones.width = Math.min(wanted, panel.width)
            tones.x = Math.max(0, Math.min(point.x + cell.width / 2 - tones.width / 2, panel.width - tones.width))
            tones.y = point.y - tones.height - 4 < 0 ? point.y + cell.height + 4 : point.y - tones.height - 4
            tones.open()
        }

        parent: panel
        height: 48
        padding: 4
        modal: false
        focus: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        onOpened: if (panel.tapRegion) panel.tapRegion.add(tones.contentItem.parent)
        onClosed: if (panel.tapRegion) panel.tapRegion.remove(tones.contentItem.parent)

        background: Rectangle {
            radius: 14
            color: Theme.surfaceRaised
            border.width: 1
            border.color: Theme.border
        }

        contentItem: ListView {
            objectName: "emoji-skin-tone-list"
            orientation: ListView.Horizontal
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            model: tones.variants
            Accessible.role: Accessible.List
            Accessible.name: L10n.tr("Skin tone", "Оттенок кожи")
            delegate: EmojiCell {
                required property var modelData

                objectName: "emoji-tone-" + modelData.emoji
                width: 40
                height: 40
                glyphSize: 28
                emoji: modelData.emoji
                name: modelData.name
                onPicked: (text) => {
                    tones.close()
                    pickerModel.pick(text)
                }
            }
        }
    }
}
