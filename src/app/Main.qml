import QtQuick
import QtQuick.Window
import Velmo.App
import Velmo.Controls
import Velmo.Theme

// The main window: the application's own frame around the routed pages. The application root
// configures the window (frameless, close intercepted) before it shows it.
Window {
    id: root
    objectName: "velmo-main-window"
    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 480
    visible: false
    title: "Velmo"
    color: Theme.background

    // Every page finds this host as the nearest `velmoSnackBarHost` of its items.
    property Item velmoSnackBarHost: snackBars

    WorkspaceLifecycle {}

    DesktopWindowFrame {
        anchors.fill: parent

        RouterView {
            anchors.fill: parent
        }
    }

    VelmoSnackBarHost {
        id: snackBars
        objectName: "velmo-snack-bar-host"
        anchors.fill: parent
    }
}
