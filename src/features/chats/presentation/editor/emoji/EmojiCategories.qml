pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Chats.Editor
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// The category bar: one 48 × 48 tab per category of the picker, scrollable and aligned to the
// start; a tab jumps to its page; the indicator follows the current page.
Item {
    id: bar

    required property EmojiPickerModel picker

    signal jumpRequested(int index)

    implicitHeight: 50

    ListView {
        id: tabs
        objectName: "emoji-categories"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 48
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: bar.picker.categories
        currentIndex: bar.picker.currentCategory
        highlightFollowsCurrentItem: false
        Accessible.role: Accessible.PageTabList
        Accessible.name: L10n.tr("Emoji categories", "Категории эмодзи")

        delegate: VelmoAbstractButton {
            id: tab

            required property string modelData
            required property int index
            readonly property bool current: tab.index === bar.picker.currentCategory
            readonly property string label: L10n.text(bar.picker.categoryName(tab.modelData))

            objectName: "emoji-category-" + modelData
            width: 48
            height: 48
            padding: 0
            hoverEnabled: true
            checkable: false
            focusPolicy: Qt.TabFocus

            Accessible.role: Accessible.Button
            Accessible.name: tab.label
            Accessible.selected: tab.current

            onClicked: bar.jumpRequested(tab.index)

            VelmoToolTip {
                text: tab.label
                visible: tab.hovered
            }

            contentItem: Item {
                VelmoIconGlyph {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    source: bar.picker.categoryIcon(tab.modelData)
                    color: tab.current ? Theme.controlColor : Theme.textSecondary
                    Accessible.ignored: true
                }
            }
            background: Rectangle {
                radius: 10
                color: Theme.onSurface
                opacity: tab.pressed ? 0.1 : tab.hovered ? 0.06 : 0
                border.width: tab.visualFocus ? 2 : 0
                border.color: Theme.controlColor
            }
        }
    }

    Rectangle {
        id: divider
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.border
    }

    Rectangle {
        id: indicator
        objectName: "emoji-category-indicator"
        readonly property Item tab: tabs.itemAtIndex(bar.picker.currentCategory)
        anchors.bottom: parent.bottom
        height: 2
        radius: 1
        width: 32
        color: Theme.controlColor
        visible: tab !== null
        x: tab ? tab.x - tabs.contentX + (48 - width) / 2 : 0
        Behavior on x { NumberAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic } }
    }
}
