import QtQuick
import Velmo.Controls
import Velmo.Theme

// A square avatar: a circle, or a rounded square (radius 14) for saved messages. Shows the image
// when one is given, else the bookmark on a soft accent fill for saved messages, else the initials
// on a colour picked from them. Announced as an image only when it has a label.
Item {
    id: root

    property string initials
    property real size: 40
    // Image asset (file, qrc or image-provider URL); empty: none.
    property string imageSource
    property bool savedMessages: false
    property string accessibleLabel

    readonly property real cornerRadius: savedMessages ? 14 : size / 2
    readonly property bool _hasImage: imageSource.length > 0
    readonly property color _initialsFill: VelmoControlRules.avatarColor(initials, Theme.dark)

    implicitWidth: size
    implicitHeight: size

    Accessible.role: Accessible.Graphic
    Accessible.name: accessibleLabel
    Accessible.ignored: accessibleLabel.length === 0

    VelmoRoundedImage {
        id: image
        objectName: "avatar-image"
        anchors.fill: parent
        visible: root._hasImage
        source: root.imageSource
        radius: root.cornerRadius
    }

    Rectangle {
        objectName: "avatar-saved"
        anchors.fill: parent
        visible: !root._hasImage && root.savedMessages
        radius: root.cornerRadius
        color: Theme.accentSoft

        VelmoIcon {
            anchors.centerIn: parent
            name: "bookmark"
            size: 20
            color: Theme.accent
        }
    }

    Rectangle {
        objectName: "avatar-initials"
        anchors.fill: parent
        visible: !root._hasImage && !root.savedMessages
        radius: root.cornerRadius
        color: root._initialsFill

        Text {
            textFormat: Text.PlainText
            // Placed by bindings rather than anchors: anchors take hold only as the items are
            // completed, innermost first, and fitted text laid out at no size tries every size
            // down to a pixel, a font engine and a layout for each.
            x: root.size * 0.15
            y: root.size * 0.15
            width: root.width - 2 * x
            height: root.height - 2 * y
            text: root.initials
            color: VelmoControlRules.foregroundOn(root._initialsFill)
            font.family: Theme.fontFamily
            font.weight: Font.DemiBold
            font.pixelSize: Math.max(1, Math.round(root.size * 0.34 * Theme.textScaleFactor))
            fontSizeMode: Text.Fit
            minimumPixelSize: 1
            wrapMode: Text.NoWrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
    }
}
