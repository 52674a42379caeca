import QtQuick
import Velmo.App
import Velmo.Theme

// The frame every desktop window draws around its content: the title bar (gone in full screen)
// above the content, and resize grips along the edges while the window is neither maximised nor
// full screen. The content fills the rest.
Item {
    id: root
    objectName: "desktop-window-frame"

    default property alias content: contentArea.data
    readonly property DesktopWindow window: AppShell.window
    readonly property bool desktop: Theme.isDesktop && root.window !== null
    readonly property bool titleBarShown: desktop && !root.window.fullScreen
    readonly property bool gripsShown: desktop && !root.window.fullScreen && !root.window.maximized

    DesktopFrameController {
        window: root.window
    }

    DesktopTitleBar {
        id: titleBar
        width: parent.width
        height: root.titleBarShown ? 36 : 0
        visible: root.titleBarShown
        window: root.window
    }

    FocusScope {
        id: contentArea
        objectName: "desktop-window-content"
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        focus: true
        Accessible.role: Accessible.Pane
    }

    // The platform resizes the window from the pressed edge or corner.
    Item {
        id: grips
        anchors.fill: parent
        visible: root.gripsShown

        readonly property int side: 5
        readonly property int corner: 12

        ResizeGrip {
            window: root.window; edges: Qt.LeftEdge; edgeName: "left"; cursorShape: Qt.SizeHorCursor
            x: 0; y: grips.corner; width: grips.side; height: grips.height - 2 * grips.corner
        }
        ResizeGrip {
            window: root.window; edges: Qt.RightEdge; edgeName: "right"; cursorShape: Qt.SizeHorCursor
            x: grips.width - grips.side; y: grips.corner; width: grips.side; height: grips.height - 2 * grips.corner
        }
        ResizeGrip {
            window: root.window; edges: Qt.TopEdge; edgeName: "top"; cursorShape: Qt.SizeVerCursor
            x: grips.corner; y: 0; width: grips.width - 2 * grips.corner; height: grips.side
        }
        ResizeGrip {
            window: root.window; edges: Qt.BottomEdge; edgeName: "bottom"; cursorShape: Qt.SizeVerCursor
            x: grips.corner; y: grips.height - grips.side; width: grips.width - 2 * grips.corner; height: grips.side
        }
        ResizeGrip {
            window: root.window; edges: Qt.TopEdge | Qt.LeftEdge; edgeName: "top-left"; cursorShape: Qt.SizeFDiagCursor
            x: 0; y: 0; width: grips.corner; height: grips.corner
        }
        ResizeGrip {
            window: root.window; edges: Qt.TopEdge | Qt.RightEdge; edgeName: "top-right"; cursorShape: Qt.SizeBDiagCursor
            x: grips.width - grips.corner; y: 0; width: grips.corner; height: grips.corner
        }
        ResizeGrip {
            window: root.window; edges: Qt.BottomEdge | Qt.LeftEdge; edgeName: "bottom-left"; cursorShape: Qt.SizeBDiagCursor
            x: 0; y: grips.height - grips.corner; width: grips.corner; height: grips.corner
        }
        ResizeGrip {
            window: root.window; edges: Qt.BottomEdge | Qt.RightEdge; edgeName: "bottom-right"; cursorShape: Qt.SizeFDiagCursor
            x: grips.width - grips.corner; y: grips.height - grips.corner; width: grips.corner; height: grips.corner
        }
    }
}
