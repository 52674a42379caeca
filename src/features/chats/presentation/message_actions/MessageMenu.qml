pragma ComponentBehavior: Bound

import QtQuick
import QtQml.Models
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The menu of one message: the row of quick reactions (when reacting is offered), then the offered
// commands with their icon, label and shortcut. It answers once, when it has closed: {command},
// {reaction}, or an empty object when it was dismissed.
VelmoMenu {
    id: menu

    // {command, en, ru, icon, shortcut, destructive} per offered command, in menu order.
    property var entries: []
    // {emoji, en, ru} per quick reaction; empty when reacting is not offered.
    property var reactions: []
    // Where it opens, in window coordinates.
    property real sceneX
    property real sceneY

    property var _answer: ({})
    // The widest entry, so that no label is cut (Russian labels run long).
    property real _widest: 0

    signal finished(var result)

    function show() {
        const at = menu.parent.mapFromItem(null, sceneX, sceneY)
        menu.popup(at.x, at.y)
    }

    function _choose(answer) {
        _answer = answer
        menu.close()
    }

    width: Math.max(implicitWidth, _widest + leftPadding + rightPadding)
    objectName: "message-menu"
    title: L10n.tr("Message actions", "Действия с сообщением")
    onClosed: finished(_answer)

    Item {
        id: reactionRow
        objectName: "message-menu-reactions"
        visible: menu.reactions.length > 0
        implicitWidth: 228
        implicitHeight: visible ? 48 : 0
        Accessible.role: Accessible.Grouping
        Accessible.name: L10n.tr("Add reaction", "Добавить реакцию")

        Row {
            anchors.centerIn: parent
            spacing: 4
            Repeater {
                model: menu.reactions
                delegate: VelmoAbstractButton {
                    id: reactionButton
                    required property var modelData
                    required property int index
                    objectName: "message-menu-reaction-" + index
                    width: 40
                    height: 40
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.emoji + " " + L10n.tr(modelData.en, modelData.ru)
                    onClicked: menu._choose({ reaction: modelData.emoji })
                    background: Rectangle {
                        radius: 20
                        color: reactionButton.hovered || reactionButton.visualFocus ? Theme.accentSoft : "transparent"
                        opacity: reactionButton.pressed ? 0.8 : 1
                    }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: reactionButton.modelData.emoji
                        // The colour emoji font draws the heart, stored without a presentation
                        // selector, in colour like the others.
                        font.family: "Noto Color Emoji"
                        font.pixelSize: Theme.titleLargeSize
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    Instantiator {
        model: menu.entries
        delegate: VelmoMenuItem {
            id: entry
            required property var modelData
            objectName: "message-menu-" + modelData.command
            text: L10n.tr(modelData.en, modelData.ru)
            shortcutText: modelData.shortcut
            destructive: modelData.destructive
            leftPadding: 14
            onTriggered: menu._choose({ command: modelData.command })
            readonly property real shortcutWidth: shortcutText.length > 0 ? Math.ceil(shortcutMetrics.advanceWidth) + 12 : 0
            implicitWidth: leftPadding + rightPadding + 32 + Math.ceil(labelMetrics.advanceWidth) + shortcutWidth
            TextMetrics {
                id: shortcutMetrics
                font: Theme.bodySmall
                text: entry.shortcutText
            }
            TextMetrics {
                id: labelMetrics
                font: entry.font
                text: entry.text
            }
            contentItem: Row {
                spacing: 12
                opacity: entry.enabled ? 1 : 0.38
                VelmoIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 20
                    name: entry.modelData.icon
                    color: entry.destructive ? Theme.error : Theme.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    width: Math.max(0, entry.availableWidth - 32 - entry.shortcutWidth)
                    height: entry.availableHeight
                    text: entry.text
                    font: entry.font
                    color: entry.destructive ? Theme.error : Theme.textPrimary
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Text {
                    textFormat: Text.PlainText
                    height: entry.availableHeight
                    visible: entry.shortcutText.length > 0
                    text: entry.shortcutText
                    font: Theme.bodySmall
                    color: Theme.textSecondary
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
            }
        }
        onObjectAdded: (index, object) => {
            menu._widest = Math.max(menu._widest, object.implicitWidth)
            menu.insertItem(index + 1, object)
        }
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
