import QtQuick
import Velmo.Auth
import Velmo.Controls

// The screen of "/auth": the view of the current step framed by AuthLayout. Escape and the
// system back go one step back at every step but the first; at the first step on Android the
// system back leaves the application instead.
FocusScope {
    id: root
    objectName: "auth-screen"

    focus: true

    AuthFlowModel { id: flowModel }

    Keys.onEscapePressed: function (event) {
        event.accepted = !flowModel.welcome
        if (!flowModel.welcome) flowModel.back()
    }
    // The page may be popped only at the first step; anywhere else a back goes one step back.
    Keys.onBackPressed: function (event) {
        event.accepted = !flowModel.welcome
        if (!flowModel.welcome) flowModel.back()
    }

    AndroidRootBack {
        anchors.fill: parent
        rootPage: flowModel.welcome
        focus: true

        AuthLayout {
            anchors.fill: parent
            focus: true
            content: stepContent
            contentKey: flowModel.step
            hasBack: !flowModel.welcome
            registrationStep: flowModel.registrationStep
            welcome: flowModel.welcome
            form: flowModel.form
            onBackRequested: flowModel.back()
        }
    }

    Component {
        id: stepContent
        AuthStepContent {}
    }
}
