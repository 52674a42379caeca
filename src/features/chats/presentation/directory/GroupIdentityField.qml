import QtQuick
import Velmo.Chats.Directory
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The group's name: a single-line field of at most 100 characters. On mobile a group avatar
// stands beside it, or above it when large text leaves no room.
Item {
    id: root

    property alias text: field.text
    signal changed(string text)

    readonly property bool stacked: !Theme.isDesktop && 16 * Theme.textScaleFactor > 22

    implicitHeight: stacked ? avatar.height + 16 + field.implicitHeight
                            : Math.max(field.implicitHeight, Theme.isDesktop ? 0 : avatar.height)

    Rectangle {
        id: avatar
        visible: !Theme.isDesktop
        width: 64
        height: 64
        radius: 32
        color: Theme.accentSoft

        VelmoIcon {
            anchors.centerIn: parent
            name: "users"
            size: 30
            color: Theme.controlColor
        }
    }

    ContactFormField {
        id: field
        x: Theme.isDesktop || root.stacked ? 0 : avatar.width + 16
        y: root.stacked ? avatar.height + 16 : (Theme.isDesktop ? 0 : Math.max(0, (avatar.height - implicitHeight) / 2))
        width: root.width - x
        fieldObjectName: "group-name"
        label: L10n.tr("Group name", "Название группы")
        maximumLength: 100
        enabled: root.enabled
        onEdited: (text) => root.changed(text)
    }
}
