import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// A modal alert dialog of the sign-in screens: a title, a text that scrolls when it does not fit,
// and its buttons. It ends with true from the filled confirm button and with false from the
// cancel button or any other way of closing; `finished` reports that once it has closed.
T.Popup {
    id: dialog

    property string title
    property string text
    // The text may be selected and copied.
    property bool selectable: false
    // Empty: no such button.
    property string cancelLabel
    property string confirmLabel

    property bool _answer: false

    signal finished(bool result)

    function finish(result) {
        _answer = result
        close()
    }

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 24
    width: Math.min(440, (parent ? parent.width : 440) - 48)
    height: Math.min(implicitHeight, (parent ? parent.height : 600) - 48)
    x: Math.round(((parent ? parent.width : 0) - width) / 2)
    y: Math.round(((parent ? parent.height : 0) - height) / 2)
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    onClosed: finished(_answer)

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.4)
    }

    background: Rectangle {
        radius: 22
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
    }

    Column {
        id: column
        width: dialog.availableWidth
        spacing: 16
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title

        Text {
            id: heading
            objectName: "auth-dialog-title"
            width: column.width
            text: dialog.title
            font: VelmoType.font("titleMedium", 18, 600)
            color: Theme.textPrimary
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Flickable {
            id: body
            width: column.width
            // From the room the window leaves, not from the dialog's own height: that one follows
            // this body, and the loop left the text in a 48-pixel box.
            height: Math.min(contentHeight, Math.max(48, (dialog.parent ? dialog.parent.height : 600) - 48
                                                             - dialog.topPadding - dialog.bottomPadding
                                                             - heading.height - actions.height - 2 * column.spacing))
            contentWidth: width
            contentHeight: bodyText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: VelmoScrollBar { persistent: true }

            TextEdit {
                id: bodyText
                objectName: "auth-dialog-text"
                width: body.width
                text: dialog.text
                readOnly: true
                selectByMouse: dialog.selectable
                activeFocusOnPress: dialog.selectable
                font: Theme.bodyMedium
                color: Theme.textSecondary
                selectionColor: Theme.accentSoft
                selectedTextColor: Theme.textPrimary
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
            }
        }

        Row {
            id: actions
            anchors.right: parent.right
            spacing: 8

            VelmoButton {
                objectName: "auth-dialog-cancel"
                visible: dialog.cancelLabel.length > 0
                variant: "text"
                text: dialog.cancelLabel
                onClicked: dialog.finish(false)
            }
            VelmoButton {
                objectName: "auth-dialog-confirm"
                visible: dialog.confirmLabel.length > 0
                variant: "filled"
                text: dialog.confirmLabel
                onClicked: dialog.finish(true)
            }
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: VelmoMotion.effective(150); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: VelmoMotion.effective(100); easing.type: Easing.InCubic }
    }
}
