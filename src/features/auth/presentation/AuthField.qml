import QtQuick
import QtQuick.Templates as T
import Velmo.Auth
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// A labelled text field of the sign-in forms: the label, the field (at least the platform's field
// height, one line centred), the error under it when there is one, and the help text. A password
// field starts hidden and has a show/hide toggle at its end.
Column {
    id: root

    property string label
    // The value; the owner keeps it (it follows `edited`).
    property string text
    property string hint
    property string help
    property string error
    property bool password: false
    // Enter moves on to the next field instead of submitting.
    property bool next: false
    property int inputHints: Qt.ImhNone
    // The field's key, so tests and autofill find it.
    property string fieldKey: label

    property bool passwordShown: false
    readonly property alias field: input
    readonly property real fieldHeight: AuthRules.fieldHeight(Theme.platformName)
    // What describes the field to assistive technology: its error, else its help.
    readonly property string _description: error.length > 0 ? error : help

    signal edited(string text)
    signal submitted()
    signal nextRequested()

    function focusField() {
        input.forceActiveFocus()
    }

    spacing: 6

    Text {
        objectName: root.fieldKey + "-label"
        textFormat: Text.PlainText
        width: root.width
        text: root.label
        font: VelmoType.font("labelLarge", 13, 600)
        color: Theme.textPrimary
        wrapMode: Text.Wrap
    }

    T.TextField {
        id: input
        objectName: root.fieldKey
        width: root.width
        implicitHeight: Math.max(root.fieldHeight, contentHeight + topPadding + bottomPadding)
        leftPadding: 15
        rightPadding: root.password ? Math.max(48, toggle.width) + 4 : 15
        topPadding: (root.fieldHeight - 24) / 2
        bottomPadding: (root.fieldHeight - 24) / 2
        text: root.text
        font: VelmoType.font("bodyLarge", 16, 0)
        color: Theme.textPrimary
        selectionColor: Theme.accentSoft
        selectedTextColor: Theme.textPrimary
        placeholderText: root.hint
        placeholderTextColor: Theme.textMuted
        verticalAlignment: TextInput.AlignVCenter
        selectByMouse: true
        echoMode: root.password && !root.passwordShown ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        inputMethodHints: root.inputHints | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                          | (root.password ? Qt.ImhSensitiveData | Qt.ImhHiddenText : 0)
        EnterKey.type: root.next ? Qt.EnterKeyNext : Qt.EnterKeyDone

        Accessible.role: Accessible.EditableText
        Accessible.name: root.label
        Accessible.description: root._description
        // The template puts its placeholder in the description when accessibility turns on; the
        // error or the help belongs there.
        Accessible.onDescriptionChanged: {
            if (Accessible.description !== root._description)
                Accessible.description = Qt.binding(function () { return root._description })
        }
        Accessible.passwordEdit: root.password && !root.passwordShown

        onTextEdited: root.edited(text)
        onAccepted: root.next ? root.nextRequested() : root.submitted()

        Text {
            textFormat: Text.PlainText
            x: input.leftPadding
            y: input.topPadding
            width: input.width - input.leftPadding - input.rightPadding
            height: input.height - input.topPadding - input.bottomPadding
            text: input.placeholderText
            font: input.font
            color: input.placeholderTextColor
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            visible: !input.length && !input.preeditText
            Accessible.ignored: true
        }

        // A password field has its own accessibility interface: the name always, the text only
        // while it shows.
        VelmoProtectedText {
            field: root.password ? input : null
            label: root.label
            description: root._description
        }

        VelmoIconButton {
            id: toggle
            objectName: root.fieldKey + "-toggle"
            visible: root.password
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            iconName: root.passwordShown ? "eyeOff" : "eye"
            iconSize: 20
            tooltip: root.passwordShown ? L10n.tr("Hide password", "Скрыть пароль")
                                        : L10n.tr("Show password", "Показать пароль")
            // A toggle: one name, and the checked state says whether the password shows.
            toggleButton: true
            toggleOn: root.passwordShown
            accessibleName: L10n.tr("Show password", "Показать пароль")
            pressAction: function () { root.passwordShown = !root.passwordShown }
        }

        background: Rectangle {
            radius: 14
            color: Theme.field
            border.width: input.activeFocus || root.error.length > 0 ? 1.5 : 1
            border.color: root.error.length > 0 ? Theme.danger : input.activeFocus ? Theme.controlColor : Theme.border
        }
    }

    Text {
        objectName: root.fieldKey + "-error"
        textFormat: Text.PlainText
        width: root.width
        visible: root.error.length > 0
        text: root.error
        font: Theme.bodySmall
        lineHeight: Theme.bodySmallLineHeight
        lineHeightMode: Text.FixedHeight
        color: Theme.danger
        wrapMode: Text.Wrap
        maximumLineCount: 4
        elide: Text.ElideRight
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    Text {
        objectName: root.fieldKey + "-help"
        textFormat: Text.PlainText
        width: root.width
        visible: root.help.length > 0
        text: root.help
        font: Theme.bodySmall
        lineHeight: Theme.bodySmallLineHeight
        lineHeightMode: Text.FixedHeight
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
