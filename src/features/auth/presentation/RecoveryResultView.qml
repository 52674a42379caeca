import QtQuick
import Velmo.Auth
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The result of a reset request (`sent`: the link counts as sent, and a local preview of the
// e-mail leads on to the new password) or of a reset (`resetDone`).
Column {
    id: root

    readonly property AuthFlowModel flow: flowModel

    AuthFlowModel { id: flowModel }

    readonly property bool sent: flowModel.step === "sent"
    readonly property string closingNotice: L10n.tr(
        "Forms and messages work locally. Email and device linking are simulated.",
        "Формы и сообщения работают локально. Письма и подключение устройств имитируются.")

    spacing: 16

    Text {
        objectName: "auth-sent-email"
        textFormat: Text.PlainText
        visible: root.sent
        width: root.width
        text: flowModel.email
        font: Theme.titleMedium
        color: Theme.textPrimary
        wrapMode: Text.WrapAnywhere
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    AuthNotice {
        visible: !root.sent
        icon: "info"
        text: L10n.tr("No real sessions were revoked. Existing devices and their data are unchanged in this demo.",
                      "Реальный отзыв сеансов не выполняется. Данные на других устройствах эта демонстрация не меняет.")
    }

    AuthButton {
        objectName: "auth-return-to-sign-in"
        text: L10n.tr("Return to sign-in", "Вернуться ко входу")
        pressAction: function () { flowModel.navigate("login") }
    }

    VelmoButton {
        objectName: "auth-change-email"
        visible: root.sent
        anchors.horizontalCenter: parent.horizontalCenter
        variant: "text"
        text: L10n.tr("Change email", "Изменить почту")
        onClicked: flowModel.navigate("recover")
    }

    AuthNotice {
        visible: root.sent
        icon: "info"
        text: root.closingNotice
    }

    AuthButton {
        objectName: "auth-view-demo-email"
        visible: root.sent
        outlined: true
        text: L10n.tr("View demo email", "Открыть демописьмо")
        pressAction: function () { root.showDemoEmail() }
    }

    Component {
        id: demoEmailDialog
        VelmoAlertDialog {
            objectName: "auth-demo-email-dialog"
            title: L10n.tr("Password reset · demo", "Сброс пароля · демо")
            text: L10n.tr("This is a local preview of an email. Open the demo link to choose a new password.",
                          "Это локальный образец письма. Откройте демонстрационную ссылку, чтобы задать новый пароль.")
            cancelLabel: L10n.tr("Cancel", "Отмена")
            confirmLabel: L10n.tr("Choose a new password", "Задать новый пароль")
        }
    }

    // The dialog belongs to this view: when the view goes first, so does the dialog, and its
    // answer is never acted on.
    function showDemoEmail() {
        const dialog = demoEmailDialog.createObject(root)
        dialog.finished.connect(function (confirmed) {
            dialog.destroy()
            if (confirmed) flowModel.navigate("reset")
        })
        dialog.open()
    }
}
