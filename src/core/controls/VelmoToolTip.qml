import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// The application's tooltip: small text on a raised box with a hairline border, shown under its
// parent and kept inside the window. A press on the control it serves takes it away until the
// owner's binding shows it again (the next hover): what the press opened, a dialog or a menu, is
// not left with the tip over it.
T.ToolTip {
    id: control

    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height + 6 : 0
    margins: 6
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    delay: 500
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: Theme.bodySmall
        color: Theme.textPrimary
        lineHeight: Theme.bodySmallLineHeight
        lineHeightMode: Text.FixedHeight
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }

    background: Rectangle {
        color: Theme.surfaceRaised
        border.color: Theme.border
        border.width: 1
        radius: 6
    }

    Connections {
        target: control.parent
        ignoreUnknownSignals: true
        function onPressed() { control.close() }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: VelmoMotion.effective(120); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: VelmoMotion.effective(80); easing.type: Easing.InCubic }
    }
}
