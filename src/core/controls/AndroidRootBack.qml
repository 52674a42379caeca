import QtQuick
import Velmo.Controls
import Velmo.Theme

// On Android, a root page never pops on the back gesture: the application goes to the background
// instead (the platform's own back navigation); elsewhere, and below the root, back behaves as
// usual. The platform layer connects `leaveApplicationRequested` to the system's back navigation.
FocusScope {
    id: root

    property bool rootPage: false
    default property alias content: holder.data

    readonly property bool intercepting: rootPage && Theme.platformName === "android"

    signal leaveApplicationRequested()

    // Runs instead of the pop; the pop never happened, so the application leaves.
    function backgroundTask() {
        leaveApplicationRequested()
    }

    Keys.onBackPressed: function (event) {
        if (root.intercepting) {
            event.accepted = true
            root.backgroundTask()
        } else {
            event.accepted = false
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
