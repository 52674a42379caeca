import QtQuick
import Velmo.Auth
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The third registration step: the name and the optional user name of the new account.
Column {
    id: root

    readonly property AuthFlowModel flow: flowModel

    AuthFlowModel { id: flowModel }

    readonly property string photoExplanation: L10n.tr(
        "Photo upload will be available when media support is added. You can continue without a photo.",
        "Загрузка фото появится вместе с поддержкой медиа. Можно продолжить без фото.")

    spacing: 16

    ProfileFormModel {
        id: form
        flow: flowModel
        onFocusRequested: function (field) {
            if (field === "name") nameField.focusField()
            else usernameField.focusField()
        }
    }

    AuthHeading {
        width: root.width
        title: AuthRules.stepTitle("profile")
        subtitle: AuthRules.stepSubtitle("profile")
        icon: AuthRules.stepIcon("profile")
    }

    AuthFailureNotice {
        failure: flowModel.failureText
    }

    Row {
        spacing: 16
        VelmoAvatar {
            anchors.verticalCenter: parent.verticalCenter
            size: 64
            initials: "V"
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: photoButton.implicitWidth
            height: photoButton.implicitHeight

            VelmoButton {
                id: photoButton
                objectName: "auth-add-photo"
                variant: "text"
                enabled: false
                text: L10n.tr("Add photo", "Добавить фото")
            }
            // A disabled button takes no hover: the tooltip is shown from here.
            HoverHandler { id: photoHover }
            VelmoToolTip {
                text: root.photoExplanation
                visible: photoHover.hovered
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        width: root.width
        text: root.photoExplanation
        font: Theme.bodySmall
        lineHeight: Theme.bodySmallLineHeight
        lineHeightMode: Text.FixedHeight
        color: Theme.textSecondary
        wrapMode: Text.Wrap
    }

    AuthField {
        id: nameField
        width: root.width
        fieldKey: "auth-name"
        label: L10n.tr("Your name", "Ваше имя")
        hint: L10n.tr("What should we call you?", "Как к вам обращаться")
        text: form.name
        error: L10n.text(form.nameError)
        next: true
        onEdited: function (text) { form.name = text }
        onNextRequested: usernameField.focusField()
    }

    AuthField {
        id: usernameField
        width: root.width
        fieldKey: "auth-username"
        label: L10n.tr("Username", "Имя пользователя")
        hint: L10n.tr("e.g. mirna.k", "например, mirna.k")
        help: L10n.tr("Optional. People can find you by this name.", "Необязательно. По нему вас смогут найти.")
        text: form.username
        error: L10n.text(form.usernameError)
        onEdited: function (text) { form.username = text }
        onSubmitted: form.submit()
    }

    AuthButton {
        objectName: "auth-start-chatting"
        busy: flowModel.busy
        text: L10n.tr("Start chatting", "Начать общение")
        pressAction: function () { form.submit() }
    }
}
