import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The frame of simple content pages: a header with an optional back or drawer button and the
// title, then a scrolling body whose content is centred and at most 620 wide. The description
// comes first; the page's children follow in order.
//
// The drawer button shows when there is no back action and the nearest ancestor item declaring a
// `velmoNavigationDrawer` property holds a drawer (something with `open()`) in it, as the compact
// desktop frame does. The frame sets and clears that property as the window crosses its compact
// width, so the page binds to the property rather than reading it once.
Item {
    id: root

    property string title
    property string description
    // A function run by the back button and by a system back; null: no back button.
    property var backAction: null
    property string backTooltip
    // The drawer of the surrounding frame; found among the ancestors unless given.
    property var navigationDrawer: null

    default property alias content: bodyColumn.data
    readonly property bool hasBackAction: typeof backAction === "function"
    readonly property var _drawer: navigationDrawer !== null ? navigationDrawer : frameDrawer.drawer

    VelmoFrameDrawer {
        id: frameDrawer
        item: root
    }

    function _back() {
        const action = root.backAction
        action()
    }
    function _openDrawer() {
        const drawer = root._drawer
        if (drawer) drawer.open()
    }

    // With a back action, a system back never closes the page: the action runs instead, once.
    Keys.onBackPressed: function (event) {
        if (root.hasBackAction) {
            event.accepted = true
            root._back()
        } else {
            event.accepted = false
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Rectangle {
        id: header
        objectName: "content-page-header"
        width: parent.width
        height: Math.max(Theme.isDesktop ? 76 : 64, headerRow.implicitHeight + 24)
        color: Theme.surface

        Row {
            id: headerRow
            x: Theme.isDesktop ? 28 : 20
            width: parent.width - 2 * x
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            VelmoIconButton {
                id: leadingButton
                objectName: root.hasBackAction ? "content-page-back" : "content-page-menu"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.hasBackAction || root._drawer !== null
                iconName: root.hasBackAction ? "back" : "menu"
                iconSize: 20
                tooltip: root.hasBackAction
                         ? (root.backTooltip.length > 0 ? root.backTooltip : L10n.tr("Back", "Назад"))
                         : L10n.tr("Open navigation menu", "Открыть меню навигации")
                pressAction: function () {
                    if (root.hasBackAction) root._back()
                    else root._openDrawer()
                }
            }

            Text {
                objectName: "content-page-title"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (leadingButton.visible ? leadingButton.width + parent.spacing : 0)
                text: root.title
                font: Qt.font({ family: Theme.fontFamily, weight: 600, letterSpacing: -0.5,
                                pixelSize: Math.round((Theme.isDesktop ? 20 : 18) * Theme.textScaleFactor) })
                lineHeight: (Theme.isDesktop ? 20 : 18) * 1.4 * Theme.textScaleFactor
                lineHeightMode: Text.FixedHeight
                verticalAlignment: Text.AlignVCenter
                color: Theme.titleLargeColor
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
    }

    Flickable {
        id: body
        objectName: "content-page-body"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: bodyFrame.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: root.title }
        VelmoFocusReveal { flickable: body }

        Item {
            id: bodyFrame
            readonly property real sidePadding: Theme.isDesktop ? 40 : 18
            readonly property real endPadding: Theme.isDesktop ? 28 : 20
            width: body.width
            implicitHeight: outer.implicitHeight + 2 * endPadding

            Column {
                id: outer
                width: Math.min(620, Math.max(0, body.width - 2 * bodyFrame.sidePadding))
                x: Math.round((body.width - width) / 2)
                y: bodyFrame.endPadding

                Text {
                    objectName: "content-page-description"
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: root.description.length > 0
                    text: root.description
                    font: Theme.bodyMedium
                    color: Theme.bodyMediumColor
                    lineHeight: Theme.bodyMediumLineHeight
                    lineHeightMode: Text.FixedHeight
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 20; visible: root.description.length > 0 }

                // Children take the body's whole width.
                Column {
                    id: bodyColumn
                    width: parent.width
                    onChildrenChanged: {
                        for (let i = 0; i < children.length; ++i)
                            children[i].width = Qt.binding(function () { return bodyColumn.width })
                    }
                }
            }
        }
    }
}
