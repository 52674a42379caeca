import QtQuick
import Velmo.Theme
import Velmo.L10n

// The floating bottom bar of the mobile layout, shown at a destination's root: contacts, calls,
// chats and settings in buttons of equal width.
Rectangle {
    id: root
    objectName: "mobile-navigation"

    property int current: 0
    property var destinations: []
    property list<int> order: []
    property bool iconsOnly: false
    property bool highContrast: false

    signal navigateRequested(int index)

    implicitHeight: Math.max(68, buttons.implicitHeight + 12)
    height: implicitHeight
    radius: 26
    color: highContrast ? Theme.surface : Theme.surfaceTranslucent
    border.width: 1
    border.color: Theme.border

    function label(index) {
        const destination = root.destinations[index]
        return destination ? L10n.tr(destination.english, destination.russian) : ""
    }
    function icon(index) {
        const destination = root.destinations[index]
        return destination ? destination.iconName : ""
    }
    function at(position) {
        return position < root.order.length ? root.order[position] : -1
    }

    Row {
        id: buttons
        x: 6
        y: 6
        width: parent.width - 12

        MobileNavigationButton {
            objectName: "mobile-navigation-" + root.icon(root.at(0))
            width: buttons.width / 4
            iconName: root.icon(root.at(0))
            label: root.label(root.at(0))
            selected: root.current === root.at(0)
            iconsOnly: root.iconsOnly
            onClicked: root.navigateRequested(root.at(0))
        }
        MobileNavigationButton {
            objectName: "mobile-navigation-" + root.icon(root.at(1))
            width: buttons.width / 4
            iconName: root.icon(root.at(1))
            label: root.label(root.at(1))
            selected: root.current === root.at(1)
            iconsOnly: root.iconsOnly
            onClicked: root.navigateRequested(root.at(1))
        }
        MobileNavigationButton {
            objectName: "mobile-navigation-" + root.icon(root.at(2))
            width: buttons.width / 4
            iconName: root.icon(root.at(2))
            label: root.label(root.at(2))
            selected: root.current === root.at(2)
            iconsOnly: root.iconsOnly
            onClicked: root.navigateRequested(root.at(2))
        }
        MobileNavigationButton {
            objectName: "mobile-navigation-" + root.icon(root.at(3))
            width: buttons.width / 4
            iconName: root.icon(root.at(3))
            label: root.label(root.at(3))
            selected: root.current === root.at(3)
            iconsOnly: root.iconsOnly
            onClicked: root.navigateRequested(root.at(3))
        }
    }
}
