import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The unread badge: an accent pill with the count ("99+" from 100 on). Announced with the full
// unread-messages text; the digits themselves are not read out.
Rectangle {
    id: root

    property int count

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: Theme.accent

    Accessible.role: Accessible.StaticText
    Accessible.name: L10n.unreadMessages(count)

    Text {
        id: label
        objectName: "badge-text"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: VelmoControlRules.badgeText(root.count)
        font: VelmoType.font("labelMedium", 0, 700)
        lineHeight: Theme.labelMediumLineHeight
        lineHeightMode: Text.FixedHeight
        verticalAlignment: Text.AlignVCenter
        color: Theme.onAccent
        Accessible.ignored: true
    }
}
