pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Chats.Media.Preview
import Velmo.Chats.Media
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// One tile of the mosaic: a picture or video shows its thumbnail with the position badge and the
// actions menu; any other item shows its position, icon, name and size above its order actions.
// A tap opens the item's original. Keyboard users reorder with Ctrl+Left/Right (or Up/Down) and
// remove with Delete; a screen reader gets the same moves as the tile's increase and decrease.
Rectangle {
    id: tile

    property string itemId
    property var attachment
    property var repository
    property string name
    property string sizeLabel
    property string iconName
    property bool visual: false
    property int index: 0
    property int count: 0
    property bool editable: false
    // Functions: open(), move(from, to) and remove(id).
    property var openAction: null
    property var moveAction: null
    property var removeAction: null

    // Whether this tile is the one being dragged (its cursor grabs), and whether tiles can be
    // dragged at all (the others show the open hand during a drag too).
    property bool dragged: false
    property bool grabbable: editable

    // The pointer over the tile, in the coordinates of `area`: a long press of 500 ms, the moves
    // and the release that follow it, or a cancelled press.
    signal longPressed(Item area, real x, real y)
    signal pointerMoved(Item area, real x, real y)
    signal pointerReleased(Item area, real x, real y)
    signal pointerCanceled()

    readonly property string positionLabel: (index + 1) + " / " + count
    readonly property bool canMoveEarlier: editable && index > 0
    readonly property bool canMoveLater: editable && index < count - 1

    function moveEarlier() { if (tile.canMoveEarlier) tile.moveTo(tile.index - 1) }
    function moveLater() { if (tile.canMoveLater) tile.moveTo(tile.index + 1) }
    function moveTo(to) {
        const action = tile.moveAction
        if (typeof action === "function") action(tile.index, to)
    }
    function remove() {
        const action = tile.removeAction
        if (tile.editable && typeof action === "function") action(tile.itemId)
    }
    function open() {
        const action = tile.openAction
        if (typeof action === "function") action()
    }
    function openMenu() { if (editable) actionsMenu.popup(menuButton, 0, menuButton.height) }

    objectName: "attachment-preview-tile"
    radius: 8
    clip: true
    color: Theme.surfaceContainerHighest
    Accessible.role: Accessible.ListItem
    Accessible.name: name
    Accessible.description: editable ? positionLabel + ", " + L10n.tr("Drag to reorder", "Перетащите, чтобы изменить порядок")
                                     : positionLabel
    Accessible.onIncreaseAction: tile.moveLater()
    Accessible.onDecreaseAction: tile.moveEarlier()

    Keys.onPressed: (event) => {
        const mirrored = tile.LayoutMirroring.enabled
        if (event.modifiers & Qt.ControlModifier) {
            if (event.key === Qt.Key_Up || event.key === (mirrored ? Qt.Key_Right : Qt.Key_Left)) {
                tile.moveEarlier()
                event.accepted = true
            } else if (event.key === Qt.Key_Down || event.key === (mirrored ? Qt.Key_Left : Qt.Key_Right)) {
                tile.moveLater()
                event.accepted = true
            }
        } else if (event.key === Qt.Key_Delete) {
            tile.remove()
            event.accepted = true
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            tile.openMenu()
            event.accepted = true
        }
    }

    // A picture or a video: the thumbnail under a tap target, the badge and the menu.
    AttachmentPreviewMedia {
        objectName: "attachment-preview-tile-media"
        anchors.fill: parent
        visible: tile.visual
        // Always given: it is read once, and "Send as files" may make the tile a picture again.
        attachment: tile.attachment
        repository: tile.repository
        thumbnail: true
        radius: tile.radius
    }
    VelmoAbstractButton {
        id: openButton
        objectName: "attachment-preview-open"
        anchors.fill: parent
        anchors.bottomMargin: tile.visual ? 0 : orderControls.height
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: tile.name
        onClicked: tile.open()
        hoverEnabled: true
        VelmoToolTip {
            text: tile.name
            visible: tile.visual && Theme.isDesktop && openButton.hovered && openButton.Window.window !== null
        }
        background: Rectangle {
            color: Theme.onSurface
            opacity: openButton.pressed ? 0.12 : openButton.hovered ? 0.06 : 0
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                radius: tile.radius
                border.width: 2
                border.color: Theme.controlColor
                visible: openButton.visualFocus
            }
        }
        // Any other item: its position, icon, name and size.
        contentItem: Row {
            visible: !tile.visual
            leftPadding: 12
            spacing: 12
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: tile.index + 1
                font: Theme.labelLarge
                color: Theme.textSecondary
            }
            VelmoIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: tile.iconName
                size: 20
                color: Theme.accent
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, openButton.width - x - 12)
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: tile.name
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font: Theme.bodyLarge
                    color: Theme.textPrimary
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: tile.sizeLabel
                    font: VelmoType.font("bodySmall", 12, 400)
                    color: Theme.textSecondary
                }
            }
        }
    }

    // Pointer taps open the original and a long press starts a drag; the open target above
    // serves the keyboard and screen readers.
    MouseArea {
        id: dragArea
        objectName: "attachment-preview-drag-area"
        anchors.fill: openButton
        pressAndHoldInterval: 500
        cursorShape: tile.dragged ? Qt.ClosedHandCursor : tile.grabbable ? Qt.OpenHandCursor : Qt.ArrowCursor
        onClicked: tile.open()
        onPressAndHold: (mouse) => tile.longPressed(dragArea, mouse.x, mouse.y)
        onPositionChanged: (mouse) => tile.pointerMoved(dragArea, mouse.x, mouse.y)
        onReleased: (mouse) => tile.pointerReleased(dragArea, mouse.x, mouse.y)
        onCanceled: tile.pointerCanceled()
    }

    // The position badge of a picture or a video.
    Rectangle {
        x: 4
        y: 4
        visible: tile.visual
        width: Math.max(height, badgeText.implicitWidth + 12)
        height: badgeText.implicitHeight + 4
        radius: height / 2
        color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.9)
        Accessible.ignored: true
        Text {
            id: badgeText
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: tile.index + 1
            font: Theme.labelMedium
            color: Theme.textPrimary
        }
    }

    // The actions menu of a picture or a video, at the top right.
    VelmoAbstractButton {
        id: menuButton
        objectName: "attachment-preview-tile-menu"
        x: tile.width - width - 4
        y: 4
        width: 32
        height: 32
        visible: tile.visual
        enabled: tile.editable
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: L10n.tr("Actions for ", "Действия с ") + tile.name
        hoverEnabled: true
        VelmoToolTip {
            text: menuButton.Accessible.name
            visible: Theme.isDesktop && menuButton.hovered && menuButton.Window.window !== null
        }
        onClicked: tile.openMenu()
        background: Rectangle {
            radius: width / 2
            color: MediaOverlay.backdrop
            opacity: menuButton.enabled ? 0.6 : 0.3
            border.width: menuButton.visualFocus ? 2 : 0
            border.color: Theme.controlColor
        }
        contentItem: Item {
            VelmoIcon {
                anchors.centerIn: parent
                name: "more"
                size: 20
                color: "#F5F2F8"
                opacity: menuButton.enabled ? 1 : 0.5
            }
        }
        VelmoMenu {
            id: actionsMenu
            title: menuButton.Accessible.name
            VelmoMenuItem {
                objectName: "attachment-tile-move-earlier"
                height: 48
                text: L10n.tr("Move earlier", "Переместить раньше")
                shortcutText: tile.LayoutMirroring.enabled ? "Ctrl+Right" : "Ctrl+Left"
                enabled: tile.canMoveEarlier
                onTriggered: tile.moveEarlier()
            }
            VelmoMenuItem {
                objectName: "attachment-tile-move-later"
                height: 48
                text: L10n.tr("Move later", "Переместить позже")
                shortcutText: tile.LayoutMirroring.enabled ? "Ctrl+Left" : "Ctrl+Right"
                enabled: tile.canMoveLater
                onTriggered: tile.moveLater()
            }
            VelmoMenuItem {
                objectName: "attachment-tile-remove"
                height: 48
                text: L10n.tr("Remove attachment", "Убрать вложение")
                shortcutText: "Delete"
                destructive: true
                enabled: tile.editable
                onTriggered: tile.remove()
            }
        }
    }

    // The order actions of any other item, under its row.
    AttachmentPreviewOrderControls {
        id: orderControls
        anchors.bottom: parent.bottom
        width: parent.width
        height: visible ? implicitHeight : 0
        visible: !tile.visual
        index: tile.index
        count: tile.count
        editable: tile.editable
        moveAction: tile.moveAction
        removeAction: () => tile.remove()
    }
}
