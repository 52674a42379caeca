import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// A form that shows as a dialog on desktop and as a full-screen page on mobile. Present it with
// VelmoUi.showVelmoForm; the form ends with finish(result).
//   desktop: title, the body in a box `bodyWidth` wide that scrolls when too tall, the actions;
//   mobile:  a 56 px top bar (back, title, the filled submit button "form-submit"), then the body,
//            scrolling, with 16 px around it and at most `bodyWidth` wide.
Item {
    id: root

    property string title
    // Buttons of the desktop dialog, in order.
    property list<Item> actions
    // Mobile: run by the back button and the submit button.
    property var backAction: null
    property var submitAction: null
    property string submitTooltip
    property real bodyWidth: 440
    // The room the surface may take (the window less the dialog's distance from its edges).
    property real availableHeight: 640
    // False while the form must stay (it is saving): Escape then does not close it.
    property bool dismissible: true
    // Where the keyboard goes when the focused control of the open form goes away (a removed
    // row, the menu of one) instead of falling to the window behind the form; none: the form.
    property Item keyboardHome: null

    default property alias body: bodyColumn.data
    readonly property bool desktop: Theme.isDesktop

    signal finished(var result)

    function finish(result) {
        finished(result)
    }

    // The dialog's buttons live in its action row.
    function _placeActions() {
        for (let i = 0; i < actions.length; ++i)
            actions[i].parent = actionRow
    }
    onActionsChanged: _placeActions()
    Component.onCompleted: _placeActions()

    implicitWidth: desktop ? bodyWidth + 48 : bodyWidth + 32
    implicitHeight: desktop ? Math.min(availableHeight, dialogColumn.implicitHeight) : availableHeight

    // The popup that hosts the form is its dialog node, named by the same title: the surface
    // itself stays out of the tree, so a screen reader meets one dialog and not two nested ones.
    Accessible.ignored: true

    // ---- desktop: an alert dialog ----
    Rectangle {
        anchors.fill: parent
        visible: root.desktop
        radius: 22
        color: Theme.surface

        Column {
            id: dialogColumn
            width: parent.width
            topPadding: 24
            bottomPadding: 24

            Text {
                id: formTitle
                objectName: "form-title"
                textFormat: Text.PlainText
                x: 24
                width: parent.width - 48
                text: root.title
                font: VelmoType.font("titleMedium", 18, 0)
                lineHeight: VelmoType.lineHeight("titleMedium", 18)
                lineHeightMode: Text.FixedHeight
                color: Theme.titleMediumColor
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { width: 1; height: 16 }
            Flickable {
                id: dialogBody
                x: 24
                width: root.bodyWidth
                // The title and the actions stay; the body scrolls when the dialog would not fit.
                height: Math.min(contentHeight, Math.max(0, root.availableHeight - formTitle.height
                                                             - actionRow.height - 24 - 16 - 24 - 24))
                contentWidth: width
                contentHeight: root.desktop ? bodyColumn.implicitHeight : 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: VelmoScrollBar {
                    persistent: true
                    Accessible.name: root.title
                }
                VelmoFocusReveal { flickable: dialogBody }
            }
            Item { width: 1; height: 24 }
            Row {
                id: actionRow
                objectName: "form-actions"
                anchors.right: parent.right
                anchors.rightMargin: 24
                spacing: 8
            }
        }
    }

    // ---- mobile: a full-screen page ----
    Rectangle {
        anchors.fill: parent
        visible: !root.desktop
        color: Theme.background

        Rectangle {
            id: topBar
            objectName: "form-top-bar"
            width: parent.width
            height: 56
            color: Theme.surface

            VelmoIconButton {
                id: backButton
                objectName: "form-back"
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                iconName: "back"
                iconSize: 20
                tooltip: L10n.tr("Back", "Назад")
                pressAction: typeof root.backAction === "function" ? root.backAction : null
            }
            Text {
                textFormat: Text.PlainText
                anchors.left: backButton.right
                anchors.leftMargin: 12
                anchors.right: submitButton.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                font: Theme.titleMedium
                color: Theme.titleMediumColor
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            VelmoIconButton {
                id: submitButton
                objectName: "form-submit"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                filled: true
                iconName: "check"
                iconSize: 28
                tooltip: root.submitTooltip
                pressAction: typeof root.submitAction === "function" ? root.submitAction : null
            }
        }

        Flickable {
            id: pageBody
            anchors.top: topBar.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentWidth: width
            contentHeight: root.desktop ? 0 : bodyColumn.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: root.title }
            VelmoFocusReveal { flickable: pageBody }
        }
    }

    // The body, placed in the dialog or the page depending on the platform.
    Column {
        id: bodyColumn
        objectName: "form-body"
        parent: root.desktop ? dialogBody.contentItem : pageBody.contentItem
        width: root.desktop ? root.bodyWidth : Math.min(root.bodyWidth, pageBody.width - 32)
        x: root.desktop ? 0 : Math.round((pageBody.width - width) / 2)
        y: root.desktop ? 0 : 16
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].width = Qt.binding(function () { return bodyColumn.width })
        }
    }
}
