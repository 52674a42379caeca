import QtQuick
import QtQuick.Templates as T
import Velmo.Auth
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The second registration step: the six-digit code sent to the e-mail, a resend button that
// counts down to the next code, and the way back to change the e-mail.
Column {
    id: root

    readonly property AuthFlowModel flow: flowModel

    AuthFlowModel { id: flowModel }

    spacing: 16

    VerificationFormModel {
        id: form
        flow: flowModel
        onFocusRequested: codeField.forceActiveFocus()
        onCodeChanged: if (codeField.text !== form.code) codeField.text = form.code
    }

    AuthHeading {
        width: root.width
        title: AuthRules.stepTitle("verify")
        subtitle: AuthRules.stepSubtitle("verify")
        icon: AuthRules.stepIcon("verify")
    }

    AuthFailureNotice {
        failure: flowModel.failureText
    }

    AuthNotice {
        objectName: "auth-code-expired"
        visible: form.expiredNoticeShown
        warning: true
        icon: "info"
        text: L10n.tr("This code has expired. Request a new one.", "Этот код больше не действует. Запросите новый.")
    }

    Text {
        objectName: "auth-code-address"
        textFormat: Text.PlainText
        width: root.width
        text: L10n.text(form.addressText)
        font: VelmoType.font("titleSmall", 15, 600)
        color: Theme.textPrimary
        wrapMode: Text.WrapAnywhere
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Column {
        width: root.width
        spacing: 6

        Text {
            textFormat: Text.PlainText
            text: L10n.tr("Email code", "Код из письма")
            font: VelmoType.font("labelLarge", 13, 600)
            color: Theme.textPrimary
        }

        T.TextField {
            id: codeField
            objectName: "auth-code"
            width: parent.width
            implicitHeight: Math.max(AuthRules.codeHeight(Theme.platformName), contentHeight + topPadding + bottomPadding)
            leftPadding: 15
            rightPadding: 15
            horizontalAlignment: TextInput.AlignHCenter
            verticalAlignment: TextInput.AlignVCenter
            font: Qt.font({ family: Theme.fontFamily, weight: 600, letterSpacing: 8,
                            pixelSize: Math.round(26 * Theme.textScaleFactor) })
            color: Theme.textPrimary
            selectionColor: Theme.accentSoft
            selectedTextColor: Theme.textPrimary
            placeholderText: "000000"
            placeholderTextColor: Theme.textMuted
            maximumLength: 6
            selectByMouse: true
            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
            EnterKey.type: Qt.EnterKeyDone
            Accessible.role: Accessible.EditableText
            Accessible.name: L10n.tr("Email code", "Код из письма")
            readonly property string accessibleDescription: form.codeError.en.length > 0 ? L10n.text(form.codeError)
                                                                                         : codeHelp.text
            Accessible.description: accessibleDescription
            // The template puts its placeholder there when accessibility turns on.
            Accessible.onDescriptionChanged: {
                if (Accessible.description !== accessibleDescription)
                    Accessible.description = Qt.binding(function () { return codeField.accessibleDescription })
            }

            onTextEdited: {
                form.code = text
                if (text !== form.code) text = form.code
            }
            onAccepted: form.submit()

            Text {
                textFormat: Text.PlainText
                anchors.fill: parent
                text: codeField.placeholderText
                font: codeField.font
                color: codeField.placeholderTextColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                visible: !codeField.length && !codeField.preeditText
                Accessible.ignored: true
            }

            background: Rectangle {
                radius: 14
                color: Theme.field
                border.width: codeField.activeFocus || form.codeError.en.length > 0 ? 1.5 : 1
                border.color: form.codeError.en.length > 0 ? Theme.danger
                            : codeField.activeFocus ? Theme.controlColor : Theme.border
            }
        }

        Text {
            objectName: "auth-code-error"
            textFormat: Text.PlainText
            width: parent.width
            visible: form.codeError.en.length > 0
            text: L10n.text(form.codeError)
            font: Theme.bodySmall
            color: Theme.danger
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Text {
            id: codeHelp
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.tr("Six digits, pasted or typed into one field.", "Шесть цифр. Можно вставить код целиком.")
            font: Theme.bodySmall
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Item {
        width: root.width
        height: Math.max(resendButton.implicitHeight, changeButton.implicitHeight)

        VelmoButton {
            id: resendButton
            objectName: "auth-resend"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - changeButton.width - 8)
            variant: "text"
            enabled: form.resendEnabled
            text: L10n.text(form.resendText)
            onClicked: form.resend()
        }
        VelmoButton {
            id: changeButton
            objectName: "auth-change-email"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            variant: "text"
            text: L10n.tr("Change email", "Изменить почту")
            onClicked: flowModel.back()
        }
    }

    AuthNotice {
        objectName: "auth-demo-code"
        icon: "info"
        text: L10n.text(form.demoCodeText)
    }

    AuthButton {
        objectName: "auth-confirm-email"
        busy: flowModel.busy
        text: L10n.tr("Confirm email", "Подтвердить почту")
        pressAction: form.confirmEnabled ? function () { form.submit() } : null
    }
}
