import QtQuick
import QtQuick.Templates as T
import Velmo.Theme
import Velmo.L10n
import Velmo.Controls

// The drawer of the compact desktop layout: the title and one row per destination. A tap closes
// the drawer first, then navigates.
T.Drawer {
    id: control
    objectName: "navigation-drawer"

    property int current: 0
    property var destinations: []

    signal navigateRequested(int index)

    edge: Qt.LeftEdge
    width: Math.min(304, (parent ? parent.width : 304) - 56)
    height: parent ? parent.height : 0
    modal: true
    dim: true

    enter: Transition {
        NumberAnimation { property: "position"; to: 1; duration: VelmoMotion.effective(220); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "position"; to: 0; duration: VelmoMotion.effective(180); easing.type: Easing.InCubic }
    }

    // A popup takes no Accessible of its own: its item is the dialog node, named by the title.
    Component.onCompleted: {
        const node = control.contentItem ? control.contentItem.parent : null
        if (node) node.Accessible.name = "Velmo"
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
    }

    background: Rectangle {
        color: Theme.sidebar

        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: Theme.border
        }
    }

    function label(index) {
        const destination = control.destinations[index]
        return destination ? L10n.tr(destination.english, destination.russian) : ""
    }
    function icon(index) {
        const destination = control.destinations[index]
        return destination ? destination.iconName : ""
    }
    // Closes first, then navigates.
    function choose(index) {
        control.close()
        control.navigateRequested(index)
    }

    Flickable {
        id: drawerBody
        anchors.fill: parent
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        VelmoFocusReveal { flickable: drawerBody }

        Column {
            id: column
            width: parent.width

            Text {
                textFormat: Text.PlainText
                width: parent.width
                padding: 24
                text: "Velmo"
                font: Theme.titleLarge
                color: Theme.titleLargeColor
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            NavigationDrawerRow {
                objectName: "navigation-drawer-" + control.icon(0)
                width: column.width
                iconName: control.icon(0)
                text: control.label(0)
                selected: control.current === 0
                onClicked: control.choose(0)
            }
            NavigationDrawerRow {
                objectName: "navigation-drawer-" + control.icon(1)
                width: column.width
                iconName: control.icon(1)
                text: control.label(1)
                selected: control.current === 1
                onClicked: control.choose(1)
            }
            NavigationDrawerRow {
                objectName: "navigation-drawer-" + control.icon(2)
                width: column.width
                iconName: control.icon(2)
                text: control.label(2)
                selected: control.current === 2
                onClicked: control.choose(2)
            }
            NavigationDrawerRow {
                objectName: "navigation-drawer-" + control.icon(3)
                width: column.width
                iconName: control.icon(3)
                text: control.label(3)
                selected: control.current === 3
                onClicked: control.choose(3)
            }
            NavigationDrawerRow {
                objectName: "navigation-drawer-" + control.icon(4)
                width: column.width
                iconName: control.icon(4)
                text: control.label(4)
                selected: control.current === 4
                onClicked: control.choose(4)
            }
        }
    }
}
