import QtQuick
import QtQuick.Templates as T
import Velmo.Theme

// A labelled single-line text field of the directory forms: the label above, the field on the
// theme's field fill, and under it an error line and a length counter ("81/100"). The counter and
// the error are also the field's accessible description, so a screen-reader user hears how much
// room is left and what is wrong.
Column {
    id: root

    property string label
    property alias text: input.text
    property alias maximumLength: input.maximumLength
    // Shown at the end of the line under the field; empty hides it.
    property string counterText
    property string errorText
    property alias inputItem: input
    property string fieldObjectName

    signal edited(string text)
    signal accepted()

    function focusField() {
        input.forceActiveFocus()
    }

    spacing: 6

    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: root.label
        font: Theme.labelLarge
        color: root.enabled ? Theme.textPrimary : Theme.textMuted
        Accessible.ignored: true
    }

    T.TextField {
        id: input
        objectName: root.fieldObjectName
        width: parent.width
        implicitHeight: 48
        leftPadding: 14
        rightPadding: 14
        font: Theme.bodyLarge
        color: enabled ? Theme.textPrimary : Theme.textMuted
        selectionColor: Theme.accentSoft
        selectedTextColor: Theme.textPrimary
        verticalAlignment: TextInput.AlignVCenter
        selectByMouse: true
        EnterKey.type: Qt.EnterKeyDone
        Accessible.role: Accessible.EditableText
        Accessible.name: root.label
        Accessible.description: root.errorText.length > 0 && root.counterText.length > 0
                                ? root.errorText + " " + root.counterText : root.errorText + root.counterText
        onTextEdited: root.edited(text)
        onAccepted: root.accepted()

        background: Rectangle {
            radius: 12
            color: Theme.field
            opacity: input.enabled ? 1 : 0.6
            border.width: input.activeFocus ? 2 : 1
            border.color: root.errorText.length > 0 ? Theme.error : input.activeFocus ? Theme.controlColor : Theme.border
        }
    }

    Item {
        width: parent.width
        height: Math.max(errorLine.implicitHeight, counterLine.implicitHeight)
        visible: root.errorText.length > 0 || root.counterText.length > 0

        Text {
            id: errorLine
            objectName: root.fieldObjectName + "-error"
            textFormat: Text.PlainText
            width: parent.width - (counterLine.visible ? counterLine.width + 12 : 0)
            visible: root.errorText.length > 0
            text: root.errorText
            font: Theme.bodySmall
            color: Theme.error
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
        Text {
            id: counterLine
            objectName: root.fieldObjectName + "-counter"
            textFormat: Text.PlainText
            anchors.right: parent.right
            visible: root.counterText.length > 0
            text: root.counterText
            font: Theme.bodySmall
            color: Theme.textSecondary
            Accessible.ignored: true
        }
    }
}
