import QtQuick
import Velmo.Auth
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// One form for four steps: `login` (e-mail and password), `register` (e-mail and a new password),
// `recover` (e-mail only) and `reset` (a new password only). Its model validates, sends and
// says where the focus goes.
Column {
    id: root

    readonly property AuthFlowModel flow: flowModel

    AuthFlowModel { id: flowModel }

    readonly property string step: form.step
    readonly property bool atLogin: step === "login"
    readonly property bool atRegister: step === "register"
    readonly property bool recovering: step === "recover" || step === "reset"

    spacing: 16

    CredentialsFormModel {
        id: form
        flow: flowModel
        onFocusRequested: function (field) {
            if (field === "email") emailField.focusField()
            else passwordField.focusField()
        }
    }

    AuthHeading {
        width: root.width
        title: AuthRules.stepTitle(root.step)
        subtitle: AuthRules.stepSubtitle(root.step)
        icon: AuthRules.stepIcon(root.step)
    }

    AuthFailureNotice {
        failure: flowModel.failureText
    }

    AuthField {
        id: emailField
        width: root.width
        visible: form.showsEmail
        fieldKey: "auth-email"
        label: L10n.tr("Email address", "Электронная почта")
        hint: AuthRules.exampleEmail
        help: root.atRegister ? L10n.tr("Not shown to your contacts.", "Не показывается собеседникам.") : ""
        text: form.email
        error: L10n.text(form.emailError)
        next: form.emailNext
        inputHints: Qt.ImhEmailCharactersOnly
        onEdited: function (text) { form.email = text }
        onNextRequested: passwordField.focusField()
        onSubmitted: form.submit()
    }

    AuthField {
        id: passwordField
        width: root.width
        visible: form.showsPassword
        fieldKey: "auth-password"
        password: true
        label: root.atRegister ? L10n.tr("Create a password", "Придумайте пароль")
             : root.step === "reset" ? L10n.tr("New password", "Новый пароль")
             : L10n.tr("Password", "Пароль")
        hint: L10n.tr("Enter your password", "Введите пароль")
        help: root.atRegister || root.step === "reset"
              ? L10n.tr("A phrase with spaces is welcome.", "Можно использовать фразу с пробелами.") : ""
        text: form.password
        error: L10n.text(form.passwordError)
        onEdited: function (text) { form.password = text }
        onSubmitted: form.submit()
    }

    VelmoButton {
        objectName: "auth-forgot-password"
        visible: root.atLogin
        anchors.right: parent.right
        variant: "text"
        text: L10n.tr("Forgot password?", "Забыли пароль?")
        onClicked: flowModel.navigate("recover")
    }

    AuthNotice {
        visible: root.recovering
        icon: "info"
        text: L10n.tr("Account access and message history are separate. Changing a password alone does not restore encrypted messages.",
                      "Аккаунт и история — не одно и то же. Смена пароля сама по себе не вернёт зашифрованные сообщения.")
    }

    // ---- the actions ----
    Text {
        textFormat: Text.PlainText
        width: root.width
        visible: root.atRegister
        text: L10n.tr("Demo registration. No real account is created and no agreement is accepted.",
                      "Демонстрационная регистрация. Реальный аккаунт не создаётся, соглашение не заключается.")
        font: Theme.bodySmall
        lineHeight: Theme.bodySmallLineHeight
        lineHeightMode: Text.FixedHeight
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    AuthButton {
        objectName: "auth-submit"
        busy: flowModel.busy
        text: root.atLogin ? L10n.tr("Sign in", "Войти")
            : root.atRegister ? L10n.tr("Continue", "Продолжить")
            : root.step === "recover" ? L10n.tr("Request reset link", "Запросить ссылку")
            : L10n.tr("Save password", "Сохранить пароль")
        pressAction: function () { form.submit() }
    }

    Row {
        visible: root.atLogin
        width: root.width
        spacing: 12
        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: (root.width - orWord.width - 24) / 2; height: 1; color: Theme.border }
        Text {
            id: orWord
            textFormat: Text.PlainText
            text: L10n.tr("or", "или")
            font: Theme.bodySmall
            color: Theme.textMuted
        }
        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: (root.width - orWord.width - 24) / 2; height: 1; color: Theme.border }
    }

    AuthButton {
        objectName: "auth-login-qr"
        visible: root.atLogin
        outlined: true
        text: L10n.tr("Sign in with QR", "Войти по QR-коду")
        pressAction: function () { flowModel.navigate("link") }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 2
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            visible: root.atLogin || root.atRegister
            text: root.atLogin ? L10n.tr("New here?", "Впервые здесь?")
                               : L10n.tr("Already registered?", "Уже зарегистрированы?")
            font: Theme.bodyMedium
            color: Theme.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        VelmoButton {
            objectName: "auth-account-navigation"
            variant: "text"
            text: root.atLogin ? L10n.tr("Create account", "Создать аккаунт")
                : root.atRegister ? L10n.tr("Sign in", "Войти")
                : L10n.tr("Return to sign-in", "Вернуться ко входу")
            onClicked: flowModel.navigate(root.atLogin ? "register" : "login")
        }
    }

    VelmoButton {
        objectName: "auth-demo-details"
        visible: root.atLogin
        anchors.horizontalCenter: parent.horizontalCenter
        variant: "text"
        text: L10n.tr("Demo sign-in details", "Реквизиты демовхода")
        onClicked: root.showDemoCredentials()
    }

    Component {
        id: demoDialog
        VelmoAlertDialog {
            objectName: "auth-demo-dialog"
            title: L10n.tr("Demo mode", "Демонстрационный режим")
            selectable: true
            cancelLabel: L10n.tr("Close", "Закрыть")
        }
    }

    function showDemoCredentials() {
        const dialog = demoDialog.createObject(root, { text: L10n.text(flowModel.demoCredentials) })
        dialog.finished.connect(function () { dialog.destroy() })
        dialog.open()
    }
}
