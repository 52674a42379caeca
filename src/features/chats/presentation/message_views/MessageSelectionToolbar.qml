import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The toolbar over a selection in a message's text on phones: "Copy", "Quote selection" (when the
// selection can be quoted) and "Message actions", in a raised pill above the selection's first
// line, or under its last line when there is no room above. Each button only reports its press;
// the text view hides the toolbar and acts.
T.Popup {
    id: control

    property bool quotable: false

    signal copyPressed()
    signal quotePressed()
    signal messageActionsPressed()

    // The selection's first and last line, in the parent's coordinates.
    property rect anchorTop
    property rect anchorBottom

    // `anchors`: {top, bottom} rectangles of the selection's first and last line.
    function showAt(anchors) {
        anchorTop = anchors.top
        anchorBottom = anchors.bottom
        open()
    }

    readonly property bool _roomAbove: !parent || parent.mapToItem(null, 0, anchorTop.y - height - 8).y >= 8
    // Centred over the selected part of the first line, never starting before the text (the
    // window's margins keep it inside on the other side).
    x: Math.max(0, anchorTop.x + anchorTop.width / 2 - width / 2)
    y: _roomAbove ? anchorTop.y - height - 8 : anchorBottom.y + anchorBottom.height + 8

    objectName: "message-selection-toolbar"
    modal: false
    focus: false
    margins: 8
    padding: 4
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: Row {
        spacing: 0
        layoutDirection: LayoutMirroring.enabled ? Qt.RightToLeft : Qt.LeftToRight
        Accessible.role: Accessible.ToolBar
        Accessible.name: L10n.tr("Message actions", "Действия с сообщением")

        VelmoButton {
            objectName: "selection-toolbar-copy"
            variant: "text"
            text: L10n.tr("Copy", "Копировать")
            onClicked: control.copyPressed()
        }
        VelmoButton {
            objectName: "selection-toolbar-quote"
            visible: control.quotable
            variant: "text"
            text: L10n.tr("Quote selection", "Цитировать выделенное")
            onClicked: control.quotePressed()
        }
        VelmoButton {
            objectName: "selection-toolbar-actions"
            variant: "text"
            text: L10n.tr("Message actions", "Действия с сообщением")
            onClicked: control.messageActionsPressed()
        }
    }

    background: Rectangle {
        radius: height / 2
        color: Theme.surfaceRaised
        border.width: 1
        border.color: Theme.border
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: VelmoMotion.effective(120); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: VelmoMotion.effective(80); easing.type: Easing.InCubic }
    }
}
