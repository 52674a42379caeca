pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The application's own file dialog, shown over its window: the folder with its parent-folder
// button, the folder's entries, and in the save dialog the file name. `open` chooses any number of
// existing files (click, Ctrl+click, Shift+click, Ctrl+A; Space adds the current row), `save`
// chooses where a file goes: the focus starts in the name field, Return saves, opening a folder
// keeps the typed name, and a file that exists is replaced only after the user agrees.
// `finished` reports the chosen paths once the dialog has closed, or null when it was cancelled.
T.Popup {
    id: dialog

    // "open" or "save".
    property string mode: "open"
    // The folder shown first (the home folder when empty), the file patterns the open dialog
    // shows ("*.png"; every file when empty) and the name the save dialog proposes.
    property string startFolder
    property alias patterns: entries.patterns
    property string suggestedName
    // Where the focus goes when the dialog closes and the control that opened it is gone.
    property Item returnFocus: null

    readonly property bool saving: mode === "save"
    readonly property alias model: entries
    readonly property string title: saving ? L10n.tr("Save a copy", "Сохранить копию")
                                           : L10n.tr("Choose files", "Выбрать файлы")
    // The save dialog's name field (tests type into it).
    readonly property alias nameField: nameInput

    property var _answer: null
    property Item _opener: null
    // The name typed last that was not a folder: opening a folder keeps it.
    property string _typedName
    property string _error

    signal finished(var paths)

    // Ends the dialog with `paths` (null: cancelled).
    function finish(paths) {
        _answer = paths
        close()
    }
    // "Open" or "Save", Return in the name field, a double click on a file.
    function accept() {
        _error = ""
        if (!saving) {
            const paths = entries.selectedPaths()
            if (paths.length > 0) finish(paths)
            else if (entries.isFolderAt(entries.currentIndex)) entries.enter(entries.currentIndex)
            return
        }
        const target = entries.resolveName(nameInput.text)
        if (target.status === "folder") {
            entries.folder = target.path
            nameInput.text = _typedName
            return
        }
        if (target.status === "noFolder") {
            _error = L10n.tr("Folder not found", "Папка не найдена")
            return
        }
        if (target.status !== "file") return
        if (!target.exists) {
            finish([target.path])
            return
        }
        replace.path = target.path
        replace.title = L10n.tr("Replace “%1”?", "Заменить «%1»?").arg(target.name)
        replace.text = L10n.tr("A file with this name already exists in “%1”. Replacing it overwrites its contents.",
                               "Файл с таким именем уже есть в папке «%1». Его содержимое будет перезаписано.")
                           .arg(target.folderName)
        replace.open()
    }
    // A double click, Return or the accessibility press on a row.
    function activate(row) {
        if (entries.isFolderAt(row)) {
            entries.enter(row)
        } else if (saving) {
            nameInput.text = entries.nameAt(row)
            _typedName = nameInput.text
            accept()
        } else {
            if (!entries.isSelectedAt(row)) entries.press(row, 0)
            accept()
        }
    }

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    padding: 20
    width: Math.min(680, (parent ? parent.width : 680) - 48)
    height: Math.min(560, (parent ? parent.height : 560) - 48)
    x: Math.round(((parent ? parent.width : 0) - width) / 2)
    y: Math.round(((parent ? parent.height : 0) - height) / 2)

    onAboutToShow: {
        _answer = null
        _error = ""
        _opener = VelmoControlRules.focusedItem(dialog.parent)
        entries.multipleSelection = !saving
        entries.folder = startFolder
        nameInput.text = suggestedName
        _typedName = suggestedName
        _nameNode()
    }
    onOpened: {
        if (saving) {
            nameInput.forceActiveFocus(Qt.PopupFocusReason)
            // The name without its extension is selected, ready to be typed over.
            const dot = nameInput.text.lastIndexOf(".")
            nameInput.select(0, dot > 0 ? dot : nameInput.text.length)
        } else {
            list.forceActiveFocus(Qt.PopupFocusReason)
        }
    }
    // However it closes, the focus goes back to where it was, then the answer.
    onClosed: {
        const opener = _opener
        _opener = null
        VelmoControlRules.returnFocus(VelmoControlRules.shownFocusTarget(opener), dialog.returnFocus)
        finished(_answer)
    }

    // The popup's own item is the dialog node (a Popup takes no Accessible of its own).
    function _nameNode() {
        const node = dialog.contentItem ? dialog.contentItem.parent : null
        if (!node) return
        node.Accessible.role = Accessible.Dialog
        node.Accessible.name = dialog.title
    }
    onTitleChanged: _nameNode()

    FileDialogModel {
        id: entries
        onFolderChanged: {
            dialog._error = ""
            // A folder opened from the list keeps its place: the list starts at its top.
            list.positionViewAtBeginning()
        }
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.4)
    }

    background: Rectangle {
        radius: 22
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
    }

    Item {
        anchors.fill: parent

        Text {
            id: heading
            objectName: "file-dialog-title"
            textFormat: Text.PlainText
            width: parent.width
            text: dialog.title
            font: VelmoType.font("titleMedium", 18, 600)
            color: Theme.textPrimary
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Row {
            id: folderBar
            anchors.top: heading.bottom
            anchors.topMargin: 8
            width: parent.width
            spacing: 8

            VelmoIconButton {
                id: upButton
                objectName: "file-dialog-up"
                iconName: "arrowUp"
                iconSize: 20
                tooltip: L10n.tr("Parent folder", "Родительская папка")
                pressAction: entries.canGoUp ? function () { entries.goUp() } : null
            }
            Text {
                objectName: "file-dialog-folder"
                width: folderBar.width - upButton.width - folderBar.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: entries.folder
                font: Theme.bodyMedium
                color: Theme.textSecondary
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: L10n.tr("Folder", "Папка") + " " + text
            }
        }

        Rectangle {
            id: listFrame
            anchors.top: folderBar.bottom
            anchors.topMargin: 8
            anchors.bottom: footer.top
            anchors.bottomMargin: 12
            width: parent.width
            radius: 12
            color: Theme.field
            border.width: list.activeFocus ? 2 : 1
            border.color: list.activeFocus ? Theme.accent : Theme.border

            ListView {
                id: list
                objectName: "file-dialog-list"
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: entries
                currentIndex: entries.currentIndex
                highlightMoveDuration: 0
                keyNavigationEnabled: false
                focus: true
                activeFocusOnTab: true
                T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: list.Accessible.name }
                Accessible.role: Accessible.List
                Accessible.name: L10n.tr("Files", "Файлы")

                // The rows in view at once, for Page Up and Page Down.
                readonly property int page: Math.max(1, Math.floor(height / 40) - 1)

                Keys.onPressed: (event) => {
                    const key = event.key
                    const mods = event.modifiers
                    if (key === Qt.Key_Up || key === Qt.Key_Down) {
                        entries.moveCurrent(key === Qt.Key_Up ? -1 : 1, mods)
                    } else if (key === Qt.Key_PageUp || key === Qt.Key_PageDown) {
                        entries.moveCurrent(key === Qt.Key_PageUp ? -list.page : list.page, mods)
                    } else if (key === Qt.Key_Home || key === Qt.Key_End) {
                        entries.moveCurrent(key === Qt.Key_Home ? -list.count : list.count, mods)
                    } else if (key === Qt.Key_Space) {
                        entries.toggleCurrent()
                    } else if (key === Qt.Key_A && (mods & Qt.ControlModifier)) {
                        entries.selectAll()
                    } else if (key === Qt.Key_Return || key === Qt.Key_Enter) {
                        dialog.activate(entries.currentIndex)
                    } else if (key === Qt.Key_Backspace || (key === Qt.Key_Up && (mods & Qt.AltModifier))) {
                        entries.goUp()
                    } else {
                        return
                    }
                    event.accepted = true
                }

                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string name
                    required property string path
                    required property bool isFolder
                    required property string sizeText
                    required property bool selected
                    readonly property bool current: ListView.isCurrentItem
                    // Only rows in the list's window are shown to assistive technologies: one
                    // scrolled out of view is neither read nor pressed where the footer lies.
                    readonly property bool inView: y + height > ListView.view.contentY
                                                   && y < ListView.view.contentY + ListView.view.height

                    objectName: "file-dialog-row"
                    width: ListView.view.width
                    height: 40
                    radius: 8
                    opacity: inView ? 1 : 0
                    color: selected ? Theme.accentSoft : rowArea.containsMouse ? Theme.surfaceRaised : "transparent"
                    border.width: current && list.activeFocus ? 1 : 0
                    border.color: Theme.accent

                    Accessible.role: Accessible.ListItem
                    Accessible.name: name
                    Accessible.description: isFolder ? L10n.tr("Folder", "Папка") : sizeText
                    Accessible.selectable: !isFolder
                    Accessible.selected: selected
                    // A screen reader may move the keyboard to a row.
                    Accessible.focusable: true
                    Accessible.onPressAction: {
                        list.forceActiveFocus()
                        if (isFolder) dialog.activate(index)
                        else entries.press(index, 0)
                    }
                    // A row a screen reader gives the keyboard to becomes the current one.
                    onActiveFocusChanged: if (activeFocus && !current) entries.currentIndex = index
                    Accessible.onToggleAction: if (!isFolder) {
                        entries.currentIndex = index
                        entries.toggleCurrent()
                    }

                    VelmoIcon {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.isFolder ? "folder" : "file"
                        size: 20
                        color: row.isFolder ? Theme.accent : Theme.textSecondary
                        Accessible.ignored: true
                    }
                    Text {
                        x: 44
                        width: parent.width - x - sizeLabel.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.name
                        font: Theme.bodyMedium
                        color: Theme.textPrimary
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                        Accessible.ignored: true
                    }
                    Text {
                        id: sizeLabel
                        textFormat: Text.PlainText
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.sizeText
                        font: Theme.bodySmall
                        color: Theme.textSecondary
                        Accessible.ignored: true
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onPressed: list.forceActiveFocus(Qt.MouseFocusReason)
                        onClicked: (mouse) => {
                            entries.press(row.index, mouse.modifiers)
                            if (dialog.saving && !row.isFolder) {
                                nameInput.text = row.name
                                dialog._typedName = row.name
                            }
                        }
                        onDoubleClicked: dialog.activate(row.index)
                    }
                }
            }

            Text {
                objectName: "file-dialog-empty"
                textFormat: Text.PlainText
                anchors.centerIn: parent
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                visible: list.count === 0
                text: entries.folderReadable ? L10n.tr("This folder is empty", "Эта папка пуста")
                                             : L10n.tr("This folder can't be opened", "Эту папку не удалось открыть")
                wrapMode: Text.Wrap
                font: Theme.bodyMedium
                color: Theme.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Column {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            spacing: 8

            Rectangle {
                objectName: "file-dialog-name-box"
                visible: dialog.saving
                width: parent.width
                height: 44
                radius: 12
                color: Theme.field
                border.width: nameInput.activeFocus ? 2 : 1
                border.color: nameInput.activeFocus ? Theme.accent : Theme.border

                T.TextField {
                    id: nameInput
                    objectName: "file-dialog-name"
                    anchors.fill: parent
                    leftPadding: 12
                    rightPadding: 12
                    verticalAlignment: TextInput.AlignVCenter
                    font: Theme.bodyLarge
                    color: Theme.textPrimary
                    selectionColor: Theme.accentSoft
                    selectedTextColor: Theme.textPrimary
                    selectByMouse: true
                    activeFocusOnTab: dialog.saving
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    Accessible.role: Accessible.EditableText
                    Accessible.name: L10n.tr("File name", "Имя файла")
                    onTextEdited: {
                        dialog._typedName = text
                        dialog._error = ""
                    }
                    onAccepted: dialog.accept()
                }
            }

            Text {
                objectName: "file-dialog-error"
                textFormat: Text.PlainText
                visible: text.length > 0
                width: parent.width
                text: dialog._error
                wrapMode: Text.Wrap
                font: Theme.bodySmall
                color: Theme.error
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            Row {
                anchors.right: parent.right
                spacing: 8

                VelmoButton {
                    objectName: "file-dialog-cancel"
                    variant: "text"
                    text: L10n.tr("Cancel", "Отмена")
                    onClicked: dialog.finish(null)
                }
                VelmoButton {
                    objectName: "file-dialog-accept"
                    variant: "filled"
                    text: dialog.saving ? L10n.tr("Save", "Сохранить") : L10n.tr("Open", "Открыть")
                    enabled: dialog.saving ? nameInput.text.trim().length > 0
                                           : entries.selectedCount > 0 || entries.isFolderAt(entries.currentIndex)
                    onClicked: dialog.accept()
                }
            }
        }
    }

    VelmoAlertDialog {
        id: replace
        objectName: "file-dialog-replace"
        property string path
        cancelLabel: L10n.tr("Cancel", "Отмена")
        confirmLabel: L10n.tr("Replace", "Заменить")
        destructive: true
        returnFocus: nameInput
        onFinished: (result) => { if (result) dialog.finish([replace.path]) }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: VelmoMotion.effective(150); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: VelmoMotion.effective(100); easing.type: Easing.InCubic }
    }
}
