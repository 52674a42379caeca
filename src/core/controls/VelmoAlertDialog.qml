import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// The application's alert dialog: a title, a text that scrolls when it does not fit, optional
// content below the text (a radio group of a choice), and its buttons. It ends with true only from
// the filled confirm button, and with false from the cancel button or any other way of closing;
// `finished` reports that once it has closed. A choice dialog without a confirm button closes
// itself through `finish(true)` once its content has taken the choice.
T.Popup {
    id: dialog

    property string title
    property string text
    // The text may be selected and copied.
    property bool selectable: false
    // Empty: no such button.
    property string cancelLabel
    property string confirmLabel
    // The confirm button removes something: it takes the error colour.
    property bool destructive: false
    // Items placed under the text (a choice's radio rows), as wide as the dialog's content.
    property alias extraContent: extra.data
    // At most this wide (the window's margins permitting).
    property real maximumWidth: 440

    property bool _answer: false
    // Where the focus goes when the dialog closes and the control that opened it is gone (a menu
    // item of a closed menu): the row or field the dialog served.
    property Item returnFocus: null
    // The control that held the focus when the dialog opened (null once it is gone).
    property Item _opener: null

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
    width: Math.min(maximumWidth, (parent ? parent.width : maximumWidth) - 48)
    height: Math.min(implicitHeight, (parent ? parent.height : 600) - 48)
    x: Math.round(((parent ? parent.width : 0) - width) / 2)
    y: Math.round(((parent ? parent.height : 0) - height) / 2)
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    // Each opening starts unanswered, so a reopened dialog never repeats an earlier answer.
    onAboutToShow: {
        _answer = false
        _opener = VelmoControlRules.focusedItem(dialog.parent)
        _nameNode()
    }
    // However it closes (Escape included), the focus goes back to where it was, then the answer.
    onClosed: {
        const opener = _opener
        _opener = null
        VelmoControlRules.returnFocus(opener, dialog.returnFocus)
        finished(_answer)
    }

    // The one accessible node of the dialog is its popup item (a Popup takes no Accessible of its
    // own): the title names it, the text describes it.
    function _nameNode() {
        const node = dialog.contentItem ? dialog.contentItem.parent : null
        if (!node) return
        node.Accessible.role = Accessible.Dialog
        node.Accessible.name = dialog.title
        node.Accessible.description = dialog.text
    }
    onTitleChanged: _nameNode()
    onTextChanged: _nameNode()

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

        Text {
            id: heading
            objectName: "alert-dialog-title"
            textFormat: Text.PlainText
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
            contentHeight: bodyColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: VelmoScrollBar {
                id: bodyScrollBar
                objectName: "alert-dialog-scroll-bar"
                persistent: true
                Accessible.name: dialog.title
            }

            Column {
                id: bodyColumn
                // While the body scrolls, its bar has a lane of its own at the right edge: it never
                // lies over the end of a field or a row.
                width: body.width - (bodyScrollBar.visible ? bodyScrollBar.width + 4 : 0)
                spacing: 12

                TextEdit {
                    id: bodyText
                    objectName: "alert-dialog-text"
                    visible: dialog.text.length > 0
                    width: bodyColumn.width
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
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Column {
                    id: extra
                    width: bodyColumn.width
                    visible: children.length > 0
                    onChildrenChanged: {
                        for (let i = 0; i < children.length; ++i)
                            children[i].width = Qt.binding(function () { return extra.width })
                    }
                }
            }
        }

        Row {
            id: actions
            anchors.right: parent.right
            spacing: 8

            VelmoButton {
                objectName: "alert-dialog-cancel"
                visible: dialog.cancelLabel.length > 0
                variant: "text"
                text: dialog.cancelLabel
                onClicked: dialog.finish(false)
            }
            VelmoButton {
                objectName: "alert-dialog-confirm"
                visible: dialog.confirmLabel.length > 0
                variant: "filled"
                destructive: dialog.destructive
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
