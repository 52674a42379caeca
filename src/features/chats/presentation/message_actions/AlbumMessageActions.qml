import QtQuick
import Velmo.Chats.Media
import Velmo.Chats.MessageActions
import Velmo.Chats.MessageViews
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The action button of one album member: a menu of what makes sense for that message alone ("Save
// a copy", "Try again", "Cancel sending", "Delete message"), run through the member's own command
// runner. Absent when none of them is available for the member; disabled while it is busy.
Item {
    id: root

    // A MessageTileRef of the member alone.
    property var message
    // Drawn over the member's picture (a mosaic tile); otherwise beside its file row.
    property bool overlay: false

    visible: memberState.available
    implicitWidth: button.width
    implicitHeight: button.height

    MessageTileModel {
        id: memberTile
        message: root.message
    }

    MessageTileActions {
        id: memberActions
        tile: memberTile
        item: button
        onSnackBarRequested: (en, ru) => VelmoUi.showSnackBar(root, L10n.tr(en, ru))
    }

    AlbumMessageActionsModel {
        id: memberState
        message: root.message
    }

    Rectangle {
        visible: root.overlay
        anchors.fill: button
        radius: width / 2
        color: MediaOverlay.scrim
    }

    VelmoIconButton {
        id: button
        objectName: "album-member-actions"
        width: root.overlay ? 48 : implicitWidth
        height: root.overlay ? 48 : implicitHeight
        iconName: "more"
        iconSize: 20
        tooltip: L10n.tr("Message actions", "Действия с сообщением")
        foreground: root.overlay ? MediaOverlay.lightForeground : "transparent"
        enabled: !memberState.busy
        pressAction: () => memberActions.showMemberMenu()
    }
}
