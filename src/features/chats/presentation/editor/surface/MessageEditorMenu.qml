import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Editor
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The editor's context menu on the desktop: the editing commands and the Formatting submenu, or
// the Formatting items alone. It acts on the selection remembered when it opened; shortcut labels
// only describe the keys, which the editor handles itself.
VelmoMenu {
    id: menu

    property MessageEditorModel editorModel: null
    // The item states, read when the menu opens.
    property var itemStates: ({})
    property bool _ran: false

    function shortcut(key, shift) {
        return editorModel ? editorModel.shortcutLabel(key, shift, Theme.isDesktop, Theme.isMacOS) : ""
    }
    function run(id) {
        menu._ran = true
        if (menu.editorModel) menu.editorModel.runMenuCommand(id)
    }
    function popupAt(x, y) {
        if (!menu.editorModel) return
        menu.editorModel.captureMenuSelection()
        menu.itemStates = menu.editorModel.menuState()
        menu._ran = false
        menu.popup(x, y)
    }

    objectName: "message-editor-menu"
    width: 300
    title: L10n.tr("Formatting", "Форматирование")
    // Closed without a command (Escape, a click outside): the editor takes the focus back.
    signal dismissed()

    onClosed: if (!menu._ran) menu.dismissed()

    VelmoMenuItem {
        objectName: "editor-menu-undo"
        text: L10n.tr("Undo", "Отменить")
        shortcutText: menu.shortcut("Z", false)
        enabled: (menu.itemStates.canUndo) === true
        onTriggered: menu.run("undo")
    }
    VelmoMenuItem {
        objectName: "editor-menu-redo"
        text: L10n.tr("Redo", "Повторить")
        shortcutText: menu.shortcut(Theme.isMacOS ? "Z" : "Y", Theme.isMacOS)
        enabled: (menu.itemStates.canRedo) === true
        onTriggered: menu.run("redo")
    }
    T.MenuSeparator {
        implicitWidth: 228
        implicitHeight: 9
        contentItem: Rectangle { implicitHeight: 1; color: Theme.border }
        topPadding: 4
        bottomPadding: 4
    }
    VelmoMenuItem {
        objectName: "editor-menu-cut"
        text: L10n.tr("Cut", "Вырезать")
        shortcutText: menu.shortcut("X", false)
        enabled: (menu.itemStates.editable && menu.itemStates.selected) === true
        onTriggered: menu.run("cut")
    }
    VelmoMenuItem {
        objectName: "editor-menu-copy"
        text: L10n.tr("Copy", "Копировать")
        shortcutText: menu.shortcut("C", false)
        enabled: (menu.itemStates.selected) === true
        onTriggered: menu.run("copy")
    }
    VelmoMenuItem {
        objectName: "editor-menu-paste"
        text: L10n.tr("Paste", "Вставить")
        shortcutText: menu.shortcut("V", false)
        enabled: (menu.itemStates.editable) === true
        onTriggered: menu.run("paste")
    }
    VelmoMenuItem {
        objectName: "editor-menu-delete"
        text: L10n.tr("Delete", "Удалить")
        shortcutText: menu.shortcut("", false)
        enabled: (menu.itemStates.editable && menu.itemStates.selected) === true
        onTriggered: menu.run("delete")
    }
    VelmoMenuItem {
        objectName: "editor-menu-select-all"
        text: L10n.tr("Select all", "Выбрать всё")
        shortcutText: menu.shortcut("A", false)
        enabled: true
        onTriggered: menu.run("select-all")
    }
    T.MenuSeparator {
        implicitWidth: 228
        implicitHeight: 9
        contentItem: Rectangle { implicitHeight: 1; color: Theme.border }
        topPadding: 4
        bottomPadding: 4
    }
    VelmoMenu {
        id: formatting
        objectName: "message-format-menu"
        width: 320
        title: L10n.tr("Formatting", "Форматирование")

        VelmoMenuItem {
            objectName: "menu-format-bold"
            text: L10n.tr("Bold", "Жирный")
            shortcutText: menu.shortcut("B", false)
            checkable: true
            checked: menu.itemStates.bold === true
            onTriggered: menu.run("bold")
        }
        VelmoMenuItem {
            objectName: "menu-format-italic"
            text: L10n.tr("Italic", "Курсив")
            shortcutText: menu.shortcut("I", false)
            checkable: true
            checked: menu.itemStates.italic === true
            onTriggered: menu.run("italic")
        }
        VelmoMenuItem {
            objectName: "menu-format-underline"
            text: L10n.tr("Underline", "Подчёркнутый")
            shortcutText: menu.shortcut("U", false)
            checkable: true
            checked: menu.itemStates.underline === true
            onTriggered: menu.run("underline")
        }
        VelmoMenuItem {
            objectName: "menu-format-strike"
            text: L10n.tr("Strikethrough", "Зачёркнутый")
            shortcutText: menu.shortcut("X", true)
            checkable: true
            checked: menu.itemStates.strike === true
            onTriggered: menu.run("strike")
        }
        VelmoMenuItem {
            objectName: "menu-format-quote"
            text: L10n.tr("Quote", "Цитата")
            shortcutText: menu.shortcut(".", true)
            checkable: true
            checked: menu.itemStates.quote === true
            onTriggered: menu.run("quote")
        }
        VelmoMenuItem {
            objectName: "menu-format-monospace"
            text: L10n.tr("Monospace", "Моноширинный")
            shortcutText: menu.shortcut("M", true)
            checkable: true
            checked: menu.itemStates.monospace === true
            onTriggered: menu.run("monospace")
        }
        VelmoMenuItem {
            objectName: "menu-format-spoiler"
            text: L10n.tr("Spoiler", "Скрытый текст")
            shortcutText: menu.shortcut("P", true)
            checkable: true
            checked: menu.itemStates.spoiler === true
            onTriggered: menu.run("spoiler")
        }
        T.MenuSeparator {
            implicitWidth: 228
            implicitHeight: 9
            contentItem: Rectangle { implicitHeight: 1; color: Theme.border }
            topPadding: 4
            bottomPadding: 4
        }
        VelmoMenuItem {
            objectName: "menu-format-link"
            leftPadding: 44
            text: L10n.tr("Link", "Ссылка")
            shortcutText: menu.shortcut("K", false)
            enabled: (menu.itemStates.selected === true) === true
            onTriggered: menu.run("link")
        }
        VelmoMenuItem {
            objectName: "menu-format-date"
            leftPadding: 44
            text: L10n.tr("Date", "Дата")
            shortcutText: menu.shortcut("D", true)
            onTriggered: menu.run("date")
        }
        VelmoMenuItem {
            objectName: "menu-format-clear"
            leftPadding: 44
            text: L10n.tr("Clear formatting", "Без форматирования")
            shortcutText: menu.shortcut("N", true)
            onTriggered: menu.run("clear")
        }
        T.MenuSeparator {
            implicitWidth: 228
            implicitHeight: 9
            contentItem: Rectangle { implicitHeight: 1; color: Theme.border }
            topPadding: 4
            bottomPadding: 4
        }
        VelmoMenuItem {
            objectName: "menu-format-expandable-quote"
            text: L10n.tr("Collapsible quote", "Сворачиваемая цитата")
            shortcutText: menu.shortcut("", false)
            checkable: true
            checked: menu.itemStates.expandableQuote === true
            onTriggered: menu.run("expandable-quote")
        }
        VelmoMenuItem {
            objectName: "menu-format-code-language"
            leftPadding: 44
            text: L10n.tr("Code language", "Язык кода")
            shortcutText: menu.shortcut("", false)
            onTriggered: menu.run("code-language")
        }
    }
}
