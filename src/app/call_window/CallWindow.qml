import QtQuick
import QtQuick.Window
import Velmo.App
import Velmo.Calls
import Velmo.Theme

// A call window: the application's frame around the call preparation screen. The process that
// runs it configures the window (size, title, frameless, close intercepted) before showing it.
Window {
    id: root
    objectName: "velmo-call-window"

    required property CallPreparationModel model

    width: 720
    height: 560
    minimumWidth: 420
    minimumHeight: 360
    visible: false
    color: Theme.background

    DesktopWindowFrame {
        anchors.fill: parent

        CallPreparationView {
            objectName: "call-preparation"
            anchors.fill: parent
            model: root.model
            closeAction: function () { AppShell.window.requestClose() }
        }
    }
}
