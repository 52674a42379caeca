import QtQuick
import Velmo.Auth
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// A step's heading: an optional hero icon on a soft tile, the title (a heading that names the
// page) and the subtitle.
Column {
    id: root

    property var title: ({ en: "", ru: "" })
    property var subtitle: ({ en: "", ru: "" })
    // An icon name of the set, or empty for none.
    property string icon

    readonly property real titleSize: AuthRules.headingSize(width, Theme.textScaleFactor)

    spacing: 0

    Rectangle {
        objectName: "auth-heading-icon"
        visible: root.icon.length > 0
        width: 48
        height: 48
        radius: 14
        color: Theme.accentSoft

        VelmoIcon {
            anchors.centerIn: parent
            name: root.icon
            size: 24
            color: Theme.controlColor
        }
    }
    Item { width: 1; height: 20; visible: root.icon.length > 0 }

    Text {
        id: titleText
        objectName: "auth-heading-title"
        textFormat: Text.PlainText
        width: root.width
        text: L10n.text(root.title)
        font: VelmoType.font("headlineMedium", root.titleSize, 600)
        lineHeight: Math.round(root.titleSize * 1.2 * Theme.textScaleFactor)
        lineHeightMode: Text.FixedHeight
        color: Theme.textPrimary
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.focusable: true
        Accessible.name: text
    }
    Item { width: 1; height: 10 }
    Text {
        objectName: "auth-heading-subtitle"
        textFormat: Text.PlainText
        width: root.width
        text: L10n.text(root.subtitle)
        font: VelmoType.font("bodyLarge", Theme.isDesktop ? 14 : 15, 0)
        lineHeight: VelmoType.lineHeight("bodyLarge", Theme.isDesktop ? 14 : 15)
        lineHeightMode: Text.FixedHeight
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
