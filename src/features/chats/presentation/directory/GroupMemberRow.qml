import QtQuick
import Velmo.Chats.Directory
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// One choice of the member picker: a check row with the contact's avatar and name; for a member
// a second line with its role and, for the owner of an existing group, the role menu.
VelmoAbstractButton {
    id: row

    required property string contactId
    required property string contactName
    required property string contactInitials
    required property bool chosen
    required property bool changeable
    required property bool member
    required property string memberRole
    required property GroupEditorModel editor
    // The owner of an existing group may change roles.
    property bool roleMenus: false

    readonly property string roleText: member ? editor.roleLabel(memberRole, L10n.isRussian) : ""

    objectName: "group-member-" + contactId
    implicitHeight: Math.max(56, 40 + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 4
    topPadding: 8
    bottomPadding: 8
    checkable: true
    checked: chosen
    enabled: changeable
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.CheckBox
    Accessible.name: contactName
    Accessible.description: roleText
    Accessible.checkable: true
    Accessible.checked: chosen

    // The editor decides; the row shows what it decided.
    onClicked: {
        row.editor.selectMember(row.contactId, !row.chosen)
        row.checked = Qt.binding(function () { return row.chosen })
    }

    contentItem: Row {
        spacing: 14
        opacity: row.enabled ? 1 : 0.55

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            radius: 5
            color: row.chosen ? Theme.primary : "transparent"
            border.width: row.chosen ? 0 : 2
            border.color: Theme.textSecondary

            VelmoIcon {
                anchors.centerIn: parent
                visible: row.chosen
                name: "check"
                size: 16
                color: Theme.onPrimary
            }
        }
        VelmoAvatar {
            anchors.verticalCenter: parent.verticalCenter
            size: 40
            initials: row.contactInitials
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.availableWidth - 20 - 40 - 2 * 14 - (roleMenuButton.visible ? roleMenuButton.width + 8 : 0))
            spacing: 2

            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: row.contactName
                font: Theme.bodyLarge
                color: Theme.textPrimary
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: row.member
                text: row.roleText
                font: Theme.bodySmall
                color: Theme.textSecondary
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }

    VelmoIconButton {
        id: roleMenuButton
        objectName: "group-role-menu-" + row.contactId
        anchors.right: parent.right
        anchors.rightMargin: row.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        // The owner's row has nothing to change: its menu would do nothing.
        visible: row.member && row.roleMenus && row.memberRole !== "owner"
        iconName: "more"
        iconSize: 20
        tooltip: L10n.tr("Manage group", "Управление группой")
        pressAction: function () { roleMenu.popup(roleMenuButton, 0, roleMenuButton.height) }
    }

    VelmoMenu {
        id: roleMenu
        objectName: "group-role-menu"
        title: row.contactName
        onClosed: if (roleMenuButton.visible) roleMenuButton.forceActiveFocus()

        VelmoMenuItem {
            objectName: "group-role-member"
            text: L10n.tr("Member", "Участник")
            checkable: true
            checked: row.memberRole === "member"
            onTriggered: row.editor.changeRole(row.contactId, "member")
        }
        VelmoMenuItem {
            objectName: "group-role-administrator"
            text: L10n.tr("Administrator", "Администратор")
            checkable: true
            checked: row.memberRole === "administrator"
            onTriggered: row.editor.changeRole(row.contactId, "administrator")
        }
        VelmoMenuItem {
            objectName: "group-role-transfer"
            text: L10n.tr("Transfer ownership", "Передать права владельца")
            onTriggered: row.editor.changeRole(row.contactId, "transfer")
        }
    }

    background: Rectangle {
        radius: 12
        color: row.visualFocus ? Theme.accentSoft : row.hovered && row.enabled ? Theme.surfaceRaised : "transparent"
    }
}
