import QtQuick
import Velmo.App

// A strip or corner at the window's edge from which the platform resizes the window.
MouseArea {
    id: grip

    property DesktopWindow window: null
    // Qt.LeftEdge, Qt.TopEdge, Qt.RightEdge and Qt.BottomEdge combined.
    property int edges: 0
    property string edgeName

    objectName: "desktop-resize-" + edgeName
    acceptedButtons: Qt.LeftButton
    onPressed: if (grip.window) grip.window.startResizing(grip.edges)
}
