import QtQuick
import Velmo.Auth
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The QR sign-in of a new device: a placeholder code that expires after 60 seconds, the
// instructions, and the ways on to the approval preview or back to signing in.
Column {
    id: root

    readonly property AuthFlowModel flow: flowModel

    AuthFlowModel { id: flowModel }

    spacing: 16

    DeviceLinkModel { id: link }

    Rectangle {
        objectName: "auth-qr-code"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 200
        height: 200
        radius: 22
        color: Theme.surfaceRaised
        border.width: 1
        border.color: Theme.border
        Accessible.role: Accessible.Graphic
        Accessible.name: L10n.tr("QR placeholder, not a scannable sign-in code", "QR-плейсхолдер, не действительный код входа")

        VelmoIcon {
            visible: !link.expired
            anchors.centerIn: parent
            name: "qr"
            size: 120
            color: Theme.controlColor
        }
        Column {
            visible: link.expired
            anchors.centerIn: parent
            spacing: 10
            VelmoIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "clock"
                size: 40
                color: Theme.textSecondary
            }
            Text {
                objectName: "auth-qr-expired"
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.tr("Code expired", "Код устарел")
                font: Theme.titleSmall
                color: Theme.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        text: L10n.tr("Demo QR · not for scanning", "Демо QR · не для сканирования")
        font: Theme.bodySmall
        color: Theme.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        textFormat: Text.PlainText
        width: root.width
        text: L10n.tr("1. Settings → Devices → Link device.\n2. Scan the code and confirm on your other device.",
                      "1. Настройки → Устройства → Подключить устройство.\n2. Сканируйте код и подтвердите подключение на своём устройстве.")
        font: Theme.bodyMedium
        lineHeight: Theme.bodyMediumLineHeight
        lineHeightMode: Text.FixedHeight
        color: Theme.textPrimary
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    AuthButton {
        objectName: "auth-refresh-code"
        visible: link.expired
        text: L10n.tr("Refresh code", "Обновить код")
        pressAction: function () { link.refresh() }
    }
    AuthButton {
        objectName: "auth-preview-approval"
        text: L10n.tr("Preview device approval", "Посмотреть подтверждение устройства")
        pressAction: link.expired ? null : function () { flowModel.navigate("approve") }
    }
    AuthButton {
        objectName: "auth-link-sign-in"
        outlined: true
        text: L10n.tr("Sign in", "Войти")
        pressAction: function () { flowModel.navigate("login") }
    }

    Text {
        textFormat: Text.PlainText
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        text: L10n.tr("You can create your first account on a computer, without a phone.",
                      "Первый аккаунт можно создать на компьютере, без телефона.")
        font: Theme.bodySmall
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    AuthNotice {
        icon: "info"
        text: L10n.tr("Forms and messages work locally. Email and device linking are simulated.",
                      "Формы и сообщения работают локально. Письма и подключение устройств имитируются.")
    }
}
