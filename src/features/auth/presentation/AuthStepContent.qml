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

    function viewFor(step) {
        switch (step) {
        case "welcome": return welcomeView
        case "login":
        case "register":
        case "recover":
        case "reset": return credentialsView
        case "verify": return verificationView
        case "profile": return profileView
        case "sent":
        case "resetDone": return recoveryView
        case "link": return linkView
        case "approve": return approveView
        }
        return null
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
        sourceComponent: root.viewFor(root.step)
    }

    Component { id: welcomeView; WelcomeView {} }
    Component { id: credentialsView; CredentialsForm {} }
    Component { id: verificationView; VerificationForm {} }
    Component { id: profileView; AccountProfileForm {} }
    Component { id: recoveryView; RecoveryResultView {} }
    Component { id: linkView; DeviceLinkView {} }
    Component { id: approveView; ApproveStepView {} }
}
