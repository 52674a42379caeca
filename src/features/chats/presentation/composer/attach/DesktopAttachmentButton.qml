import QtQuick
import Velmo.Chats.Composer
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The paper-clip button at the start of the composer's input box on desktop platforms. A click
// picks any files; hovering, a long press, a right click, the Menu key and Shift+F10 open its menu
// of sources, but only while attaching is possible. Leaving the button and the menu closes the
// menu after a short delay, so the pointer can travel from the button into it. What happens when
// is DesktopAttachmentButtonState's.
VelmoIconButton {
    id: root

    // Attaching is possible now (the composer's canAttach).
    property bool attachEnabled: false
    readonly property bool menuOpen: buttonState.menuOpen
    // Where the focus goes when the menu closes after its pick left nothing focused.
    property Item returnFocus: null

    signal attachRequested()
    // "visual", "files", "music" or "clipboard".
    signal chooseRequested(string source)

    // A menu the keyboard opened takes the focus; one the pointer opened leaves it where it is.
    property bool _menuByKeyboard: false

    function openMenuFromKeyboard() {
        _menuByKeyboard = true
        buttonState.openMenu()
    }

    objectName: "message-attach"
    iconName: "attachment"
    iconSize: 20
    tooltip: L10n.tr("Attach file", "Прикрепить файл")
    // A long press opens the menu; the tooltip shows on hover.
    tooltipOnButton: false
    pressAction: attachEnabled ? function () { buttonState.press() } : null

    onHoveredChanged: if (!hovered) buttonState.scheduleClose()
    // The pointer opens the menu by moving over the button: one left resting where the button
    // comes back (a dialog over it closed, the composer changed under it) opens nothing.
    HoverHandler {
        id: pointer
        property point enteredAt
        property bool moved: false
        onHoveredChanged: {
            enteredAt = point.position
            moved = false
        }
        onPointChanged: {
            if (!hovered || moved || (point.position.x === enteredAt.x && point.position.y === enteredAt.y)) return
            moved = true
            root._menuByKeyboard = false
            buttonState.openMenu()
        }
    }
    onPressAndHold: buttonState.openMenu()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            root.openMenuFromKeyboard()
            event.accepted = true
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: buttonState.openMenu()
    }

    DesktopAttachmentButtonState {
        id: buttonState
        attachEnabled: root.attachEnabled
        onAttachRequested: root.attachRequested()
        onChooseRequested: source => root.chooseRequested(source)
        onMenuOpenChanged: {
            if (menuOpen)
                sourcesMenu.open()
            else
                sourcesMenu.close()
        }
    }

    component SourceItem: VelmoMenuItem {
        id: sourceItem
        property string iconName
        property string source
        property DesktopAttachmentButtonState owner: null

        onTriggered: if (owner) owner.choose(source)
        onHoveredChanged: {
            if (!owner)
                return
            if (hovered)
                owner.cancelClose()
            else
                owner.scheduleClose()
        }
        contentItem: Row {
            spacing: 12
            VelmoIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 20
                name: sourceItem.iconName
                color: Theme.onSurfaceVariant
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: sourceItem.text
                font: sourceItem.font
                color: Theme.textPrimary
                Accessible.ignored: true
            }
        }
    }

    VelmoMenu {
        id: sourcesMenu
        objectName: "message-attach-menu"
        title: root.tooltip
        y: -height - 4
        focus: root._menuByKeyboard
        returnFocus: root.returnFocus
        onClosed: buttonState.menuClosed()

        SourceItem {
            objectName: "message-attach-visual"
            owner: buttonState
            iconName: "image"
            source: "visual"
            text: L10n.tr("Images and videos", "Изображения и видео")
        }
        SourceItem {
            objectName: "message-attach-files"
            owner: buttonState
            iconName: "file"
            source: "files"
            text: L10n.tr("Choose files", "Выбрать файлы")
        }
        SourceItem {
            objectName: "message-attach-music"
            owner: buttonState
            iconName: "mic"
            source: "music"
            text: L10n.tr("Music", "Музыка")
        }
        SourceItem {
            objectName: "message-attach-clipboard"
            owner: buttonState
            iconName: "copy"
            source: "clipboard"
            text: L10n.tr("Paste attachment", "Вставить вложение")
        }
    }
}
