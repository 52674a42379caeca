import QtQuick
import Velmo.Auth
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The first step: the brand mark, the welcome heading and text, and the choices to create an
// account, sign in, or (on desktop) sign in with a QR code. On phones it fills the screen and
// keeps its buttons at the bottom, with the sample conversation under the text.
Item {
    id: root

    readonly property AuthFlowModel flow: flowModel

    AuthFlowModel { id: flowModel }

    readonly property bool desktop: Theme.isDesktop

    implicitHeight: intro.implicitHeight + 40 + actions.implicitHeight

    Column {
        id: intro
        width: root.width
        spacing: 0

        Item { width: 1; height: 12; visible: !root.desktop }
        VelmoIcon {
            objectName: "auth-welcome-mark"
            x: root.desktop ? 0 : Math.round((parent.width - width) / 2)
            size: root.desktop ? 66 : 74
            source: "qrc:/assets/brand/velmo-mark.svg"
            color: Theme.controlColor
        }
        Item { width: 1; height: 28 }
        Text {
            objectName: "auth-welcome-title"
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.tr("Closer to your people.", "Ближе к своим.")
            font: VelmoType.font("headlineLarge", root.desktop ? 38 : 36, 600)
            lineHeight: Math.round((root.desktop ? 38 * 1.2 : 36 * 1.12) * Theme.textScaleFactor)
            lineHeightMode: Text.FixedHeight
            horizontalAlignment: root.desktop ? Text.AlignLeft : Text.AlignHCenter
            color: Theme.textPrimary
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.focusable: true
            Accessible.name: text
        }
        Item { width: 1; height: 14 }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.tr("Private conversations, shared plans and people you feel at home with.",
                          "Личные разговоры, общие планы и люди, с которыми хорошо.")
            font: VelmoType.font("bodyLarge", 15, 0)
            lineHeight: Math.round(15 * 1.6 * Theme.textScaleFactor)
            lineHeightMode: Text.FixedHeight
            horizontalAlignment: root.desktop ? Text.AlignLeft : Text.AlignHCenter
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { width: 1; height: 26; visible: !root.desktop }
        AuthConversationSample {
            visible: !root.desktop
            width: parent.width
        }
    }

    Column {
        id: actions
        width: root.width
        // Under the intro; at the bottom when the view is made taller than it needs.
        y: Math.max(intro.height + 40, root.height - height)
        spacing: 12

        AuthButton {
            objectName: "auth-welcome-create"
            text: L10n.tr("Create account", "Создать аккаунт")
            pressAction: function () { flowModel.navigate("register") }
        }
        AuthButton {
            objectName: "auth-welcome-login"
            outlined: true
            text: L10n.tr("I already have an account", "Уже есть аккаунт")
            pressAction: function () { flowModel.navigate("login") }
        }
        VelmoButton {
            objectName: "auth-welcome-qr"
            visible: root.desktop
            anchors.horizontalCenter: parent.horizontalCenter
            variant: "text"
            text: L10n.tr("Sign in with QR", "Войти по QR-коду")
            onClicked: flowModel.navigate("link")
        }
    }
}
