pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.ChatList
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// The actions of one chat row: an anchored popup menu on desktop, a bottom sheet on mobile.
// `open()` shows it at `position` (a point in `anchorItem`, e.g. the pointer of a right click), or
// at the centre of `anchorItem` when none is given. Choosing an entry closes it and runs the action
// for `context` (an item of the row, inside the window) when that item still exists. `closed` is
// emitted once it has closed, whether or not something was chosen.
Item {
    id: root

    property var summary
    property Item anchorItem: null
    property Item context: null
    property var position: undefined

    signal closed()

    readonly property bool _desktop: Theme.isDesktop
    readonly property var _actionNames: ["profile", "copy", "unread", "pin", "mute", "archive", "delete"]
    property string _chosen: ""
    property bool _opened: false

    visible: false

    function open() {
        const anchor = root.anchorItem || root.context
        if (!anchor || !anchor.Window.window || anchor.width <= 0 || anchor.height <= 0) {
            root.closed()
            return
        }
        _chosen = ""
        _opened = true
        if (_desktop) {
            const local = root.position !== undefined && root.position !== null
                    ? root.position : Qt.point(anchor.width / 2, anchor.height / 2)
            const overlay = anchor.T.Overlay.overlay
            const at = anchor.mapToItem(overlay, local.x, local.y)
            menu.parent = overlay
            menu.popup(overlay, at.x, at.y)
        } else {
            sheet.parent = anchor.T.Overlay.overlay
            sheet.open()
        }
    }
    function close() {
        menu.close()
        sheet.close()
    }

    function _choose(action) {
        _chosen = action
        menu.close()
        sheet.close()
    }
    function _finish() {
        if (!_opened) return
        _opened = false
        const action = _chosen
        _chosen = ""
        const context = root.context || root.anchorItem
        if (action.length > 0 && context && context.Window.window)
            ChatActions.run(context, root.summary, action)
        root.closed()
    }

    ChatActionsModel {
        id: actions
        summary: root.summary
        russian: L10n.isRussian
    }

    VelmoMenu {
        id: menu
        objectName: "chat-actions-menu"
        title: actions.displayName
        returnFocus: root.context || root.anchorItem
        onClosed: root._finish()

        Instantiator {
            model: root._desktop ? root._actionNames : []
            delegate: VelmoMenuItem {
                id: item
                required property int index
                required property string modelData
                objectName: "chat-action-" + modelData
                text: actions.menuActions.length > index ? actions.menuActions[index].label : ""
                leftPadding: 44
                onTriggered: root._choose(modelData)

                VelmoIcon {
                    x: 14
                    y: (item.height - height) / 2
                    size: 18
                    name: actions.menuActions.length > item.index ? actions.menuActions[item.index].icon : ""
                    color: Theme.textSecondary
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }

    T.Popup {
        id: sheet
        objectName: "chat-actions-sheet"
        modal: true
        dim: true
        focus: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        padding: 12
        topPadding: 8
        width: parent ? parent.width : 0
        height: Math.min(implicitHeight, parent ? parent.height : implicitHeight)
        x: 0
        y: (parent ? parent.height : 0) - height
        implicitHeight: sheetColumn.implicitHeight + topPadding + bottomPadding
        onClosed: root._finish()
        onAboutToShow: {
            const node = sheet.contentItem ? sheet.contentItem.parent : null
            if (node) {
                node.Accessible.role = Accessible.Dialog
                node.Accessible.name = actions.displayName
            }
        }

        T.Overlay.modal: Rectangle {
            color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.4)
        }

        background: Rectangle {
            color: Theme.surfaceRaised
            radius: 22
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }
        }

        Flickable {
            anchors.fill: parent
            implicitHeight: sheetColumn.implicitHeight
            contentHeight: sheetColumn.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: sheetColumn
                width: parent.width
                spacing: 0

                Rectangle {
                    objectName: "chat-actions-sheet-handle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 32
                    height: 4
                    radius: 2
                    color: Theme.textMuted
                    opacity: 0.5
                }
                Item { width: 1; height: 12 }
                Text {
                    objectName: "chat-actions-sheet-title"
                    textFormat: Text.PlainText
                    width: parent.width
                    leftPadding: 16
                    rightPadding: 16
                    height: 48
                    verticalAlignment: Text.AlignVCenter
                    text: actions.displayName
                    font: Theme.titleMedium
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Repeater {
                    model: root._desktop ? [] : actions.menuActions
                    delegate: ChatActionTile {
                        required property var modelData
                        width: sheetColumn.width
                        actionName: modelData.action
                        label: modelData.label
                        iconName: modelData.icon
                        onChosen: name => root._choose(name)
                    }
                }
            }
        }

        enter: Transition {
            NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: VelmoMotion.effective(280); easing.type: Easing.OutCubic }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: VelmoMotion.effective(150); easing.type: Easing.InCubic }
        }
    }
}
