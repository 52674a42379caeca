import QtQuick
import Velmo.Auth

// The content of one step: its view, and above the views that draw no heading of their own the
// step's heading. Made for the step in force when it is created; the screen makes a new one for
// every step. When the page makes it taller than it needs (phones), the view gets the extra
// height.
Item {
    id: root

    property string step
    readonly property bool hasHeading: step === "sent" || step === "resetDone" || step === "link" || step === "approve"

    implicitHeight: view.y + view.implicitHeight

    AuthFlowModel { id: flowModel }

    Component.onCompleted: step = flowModel.step

    // The view of a step, by file: the loader loads each when its step first comes, so the
    // welcome screen does not wait for the forms behind it.
    function viewFor(step) {
        switch (step) {
        case "welcome": return "WelcomeView.qml"
        case "login":
        case "register":
        case "recover":
        case "reset": return "CredentialsForm.qml"
        case "verify": return "VerificationForm.qml"
        case "profile": return "AccountProfileForm.qml"
        case "sent":
        case "resetDone": return "RecoveryResultView.qml"
        case "link": return "DeviceLinkView.qml"
        case "approve": return "ApproveStepView.qml"
        }
        return ""
    }

    AuthHeading {
        id: heading
        objectName: "auth-step-heading"
        width: root.width
        visible: root.hasHeading
        title: AuthRules.stepTitle(root.step)
        subtitle: AuthRules.stepSubtitle(root.step)
        icon: AuthRules.stepIcon(root.step)
    }

    Loader {
        id: view
        objectName: "auth-step-view"
        y: root.hasHeading ? heading.height + 24 : 0
        width: root.width
        height: Math.max(implicitHeight, root.height - y)
        focus: true
        source: root.viewFor(root.step)
    }
}
