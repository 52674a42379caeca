import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Editor
import Velmo.Controls
import Velmo.Theme

// The bare message editor: a plain-text area that mirrors the editor model, with the inline
// formats drawn by the model's highlighter and the block looks (quote rule, code background)
// drawn here behind the text. Everything the user types goes through the model. A right click
// opens the editing menu with its Formatting submenu; the model's format dialogs (Ctrl+K,
// Ctrl+Shift+D, the menu) open here as forms and hand their result back to the model. A link
// opens on Ctrl+click (Cmd+click on macOS) on the desktop, where a plain click places the caret
// inside it for editing, and on a tap on a touch platform.
T.TextArea {
    id: area

    property MessageEditorModel model: MessageEditorModel {}
    property string hintText

    // A link of the text was activated; the owner opens it.
    signal linkActivated(string link)

    // The character under a point: the one whose box holds it, not the nearest caret position.
    function linkAtPoint(x, y) {
        let index = area.positionAt(x, y)
        if (index > 0 && x < area.positionToRectangle(index).x) index -= 1
        return area.model.linkAt(index)
    }

    function _activateLinkAt(x, y) {
        const link = linkAtPoint(x, y)
        if (link.length > 0) area.linkActivated(link)
    }

    objectName: "message-editor"
    implicitWidth: 320
    implicitHeight: Math.max(44, contentHeight + topPadding + bottomPadding)
    leftPadding: 14
    rightPadding: 12
    topPadding: 11
    bottomPadding: 11

    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    font: Theme.bodyLarge
    color: Theme.textPrimary
    selectionColor: Theme.accentSoft
    selectedTextColor: Theme.textPrimary
    placeholderText: hintText
    placeholderTextColor: Theme.textSecondary
    selectByMouse: true
    persistentSelection: true
    readOnly: model.readOnly

    Accessible.role: Accessible.EditableText
    Accessible.name: hintText

    onWidthChanged: model.updateBlocks()
    onContentHeightChanged: model.updateBlocks()

    Component.onCompleted: {
        model.linkColor = Qt.binding(() => Theme.accent)
        model.dateColor = Qt.binding(() => Theme.accent)
        model.codeColor = Qt.binding(() => Theme.danger)
        model.spoilerColor = Qt.binding(() => Qt.rgba(Theme.textSecondary.r, Theme.textSecondary.g, Theme.textSecondary.b, 0.35))
        model.textArea = area
    }

    background: Item {
        Repeater {
            model: area.model.blocks
            delegate: Item {
                required property var modelData
                x: 4
                y: modelData.y - 1
                width: parent ? parent.width - 8 : 0
                height: modelData.height + 2

                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: parent.modelData.kind === "code" ? Theme.field : Theme.accentSoft
                    opacity: parent.modelData.kind === "code" ? 1 : 0.45
                }
                Rectangle {
                    visible: parent.modelData.kind === "quote"
                    width: 3
                    height: parent.height
                    radius: 1.5
                    color: Theme.accent
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        x: area.leftPadding
        y: area.topPadding
        width: area.width - area.leftPadding - area.rightPadding
        text: area.placeholderText
        font: area.font
        color: area.placeholderTextColor
        elide: Text.ElideRight
        visible: !area.length && !area.preeditText
        Accessible.ignored: true
    }

    // The dialog of a running format command; its result goes back to the model, which applies it
    // to the remembered selection and then gives the editor its focus back. (Each dialog is loaded
    // when it is first wanted.)
    function _showFormatDialog(kind, current) {
        const file = kind === "link" ? "MessageLinkDialog.qml"
                   : kind === "date" ? "MessageDatePickerDialog.qml" : "MessageCodeLanguageDialog.qml"
        const component = VelmoUi.deferredComponent(Qt.resolvedUrl("../dialogs/" + file))
        const properties = { editorModel: area.model }
        if (kind === "link") properties.current = current === undefined || current === null ? "" : current
        if (kind === "codeLanguage") {
            properties.current = current
            properties.windowHeight = area.Window.height
        }
        VelmoUi.showVelmoForm(area, component, properties).then(function (result) {
            area.model.finishFormatDialog(result === undefined ? null : result)
        })
    }

    Connections {
        target: area.model
        function onFormatDialogRequested(kind, current) { area._showFormatDialog(kind, current) }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: Theme.isDesktop
        onTapped: function (eventPoint) {
            editorMenu.popupAt(eventPoint.position.x, eventPoint.position.y)
        }
    }

    TapHandler {
        objectName: "message-editor-link-tap"
        acceptedButtons: Qt.LeftButton
        acceptedModifiers: Theme.isDesktop ? Qt.ControlModifier : Qt.KeyboardModifierMask
        onTapped: function (eventPoint) { area._activateLinkAt(eventPoint.position.x, eventPoint.position.y) }
    }

    MessageEditorMenu {
        id: editorMenu
        editorModel: area.model
        onDismissed: area.forceActiveFocus()
    }
}
