import QtQuick
import QtQuick.Templates as T
import Velmo.App
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The navigation rail of the wide desktop layout: the brand button with the app menu, a button
// per destination (settings sits with the account at the bottom), and the signed-in account's
// avatar. Scrolls when the window is too short for it.
Rectangle {
    id: root
    objectName: "desktop-navigation"

    property int current: 0
    property var destinations: []
    property string accountInitials: "V"
    property string accountLabel: "Velmo"

    signal navigateRequested(int index)
    signal searchRequested()

    color: Theme.sidebar

    function label(index) {
        const destination = root.destinations[index]
        return destination ? L10n.tr(destination.english, destination.russian) : ""
    }
    function icon(index) {
        const destination = root.destinations[index]
        return destination ? destination.iconName : ""
    }

    Flickable {
        id: flick
        objectName: "desktop-navigation-scroll"
        anchors.fill: parent
        anchors.rightMargin: 1
        contentWidth: width
        contentHeight: Math.max(height, top.implicitHeight + account.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: L10n.tr("Navigation", "Навигация") }
        VelmoFocusReveal { flickable: flick }

        Item {
            width: flick.width
            height: flick.contentHeight

            Column {
                id: top
                width: parent.width

                Item {
                    width: parent.width
                    height: 80

                    VelmoAbstractButton {
                        id: brandButton
                        objectName: "desktop-navigation-brand"
                        anchors.centerIn: parent
                        width: 48
                        height: 48
                        hoverEnabled: true
                        Accessible.role: Accessible.Button
                        Accessible.name: "Velmo"
                        Accessible.description: L10n.tr("App menu", "Меню приложения")
                        onClicked: appMenu.open()

                        contentItem: Item {
                            VelmoIcon {
                                anchors.centerIn: parent
                                source: "qrc:/assets/brand/velmo-mark.svg"
                                size: 34
                                color: Theme.accent
                            }
                        }
                        background: Rectangle {
                            radius: 14
                            color: Theme.textPrimary
                            opacity: brandButton.pressed ? 0.12 : brandButton.hovered ? 0.06 : 0
                        }

                        VelmoToolTip {
                            text: L10n.tr("App menu", "Меню приложения")
                            visible: brandButton.hovered && !appMenu.visible
                        }

                        VelmoMenu {
                            id: appMenu
                            objectName: "desktop-navigation-menu"
                            title: L10n.tr("App menu", "Меню приложения")
                            x: brandButton.width + 12
                            y: 0
                            // Closed by Escape (or a pick), the focus goes back to the button.
                            onClosed: if (brandButton.visible) brandButton.forceActiveFocus()

                            VelmoMenuItem {
                                objectName: "app-menu-search"
                                text: L10n.tr("Search chats", "Поиск по чатам")
                                onTriggered: root.searchRequested()
                            }
                            VelmoMenuItem {
                                objectName: "app-menu-contacts"
                                text: L10n.tr("Choose a contact", "Выбрать собеседника")
                                onTriggered: root.navigateRequested(2)
                            }
                            VelmoMenuItem {
                                objectName: "app-menu-settings"
                                text: L10n.tr("Settings", "Настройки")
                                onTriggered: root.navigateRequested(4)
                            }
                        }
                    }
                }

                RailButton {
                    objectName: "desktop-navigation-chat"
                    width: top.width
                    iconName: root.icon(0)
                    label: root.label(0)
                    selected: root.current === 0
                    onClicked: root.navigateRequested(0)
                }
                RailButton {
                    objectName: "desktop-navigation-phone"
                    width: top.width
                    iconName: root.icon(1)
                    label: root.label(1)
                    selected: root.current === 1
                    onClicked: root.navigateRequested(1)
                }
                RailButton {
                    objectName: "desktop-navigation-users"
                    width: top.width
                    iconName: root.icon(2)
                    label: root.label(2)
                    selected: root.current === 2
                    onClicked: root.navigateRequested(2)
                }
                RailButton {
                    objectName: "desktop-navigation-bookmark"
                    width: top.width
                    iconName: root.icon(3)
                    label: root.label(3)
                    selected: root.current === 3
                    onClicked: root.navigateRequested(3)
                }
            }

            Column {
                id: account
                anchors.bottom: parent.bottom
                width: parent.width

                RailButton {
                    objectName: "desktop-navigation-settings"
                    width: parent.width
                    iconName: root.icon(4)
                    label: root.label(4)
                    selected: root.current === 4
                    onClicked: root.navigateRequested(4)
                }
                Item { width: 1; height: 16 }
                VelmoAvatar {
                    objectName: "desktop-navigation-avatar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 34
                    initials: root.accountInitials
                    accessibleLabel: root.accountLabel
                }
                Item { width: 1; height: 16 }
            }
        }
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.border
    }
}
