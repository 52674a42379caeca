import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Common
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The welcome view when the user has no chats at all: the brand, a greeting, and the way to find
// someone to talk to.
Flickable {
    id: root
    objectName: "empty-chats-view"

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    interactive: contentHeight > height

    Column {
        id: column
        width: Math.min(360, Math.max(0, root.width - 48))
        x: Math.round((root.width - width) / 2)
        y: Math.max(24, Math.round((root.contentHeight - implicitHeight) / 2))

        VelmoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/brand/velmo-mark.svg"
            size: 62
            color: Theme.accent
        }
        Item { width: 1; height: 32 }
        Text {
            objectName: "empty-chats-title"
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.tr("It all starts with “Hello”", "Всё начинается с «Привет»")
            font: VelmoType.font("headlineLarge", 30, 0)
            lineHeight: Math.round(30 * 1.2 * Theme.textScaleFactor)
            lineHeightMode: Text.FixedHeight
            color: Theme.headlineLargeColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 24 }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.tr("No conversations yet. Find someone to start a new conversation.",
                          "Разговоров пока нет. Найдите человека, чтобы начать общение.")
            font: VelmoType.font("bodyMedium", 15, 0)
            lineHeight: Math.round(15 * 1.6 * Theme.textScaleFactor)
            lineHeightMode: Text.FixedHeight
            color: Theme.bodyMediumColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 24 }

        T.Button {
            id: findButton
            objectName: "empty-chats-find-someone"
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: Math.max(225, implicitContentWidth + leftPadding + rightPadding)
            implicitHeight: Math.max(52, implicitContentHeight + topPadding + bottomPadding)
            leftPadding: 24
            rightPadding: 24
            hoverEnabled: true
            text: L10n.tr("Find someone", "Найти человека")
            font: Theme.labelLarge
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: ChatNavigation.go(findButton, "/contacts")
            Accessible.onPressAction: if (findButton.enabled) findButton.clicked()

            TextMetrics {
                id: findMetrics
                font: findButton.font
                text: findButton.text
            }

            contentItem: Item {
                implicitWidth: 18 + 8 + Math.ceil(findMetrics.advanceWidth)
                implicitHeight: Math.max(18, Math.ceil(findMetrics.height))

                Row {
                    anchors.centerIn: parent
                    spacing: 8

                    VelmoIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "search"
                        size: 18
                        color: Theme.onPrimary
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: findButton.text
                        font: findButton.font
                        color: Theme.onPrimary
                    }
                }
            }
            background: Rectangle {
                radius: 13
                color: Theme.primary

                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.onPrimary
                    opacity: findButton.pressed ? 0.12 : findButton.hovered ? 0.08 : 0
                }
            }
        }

        Item { width: 1; height: 8 }

        Item {
            id: groupSlot
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: groupButton.implicitWidth
            implicitHeight: groupButton.implicitHeight

            VelmoButton {
                id: groupButton
                objectName: "empty-chats-create-group"
                variant: "text"
                enabled: false
                text: L10n.tr("Create a group", "Создать группу")
            }
            HoverHandler {
                id: groupHover
            }
            VelmoToolTip {
                text: L10n.tr("Unavailable action", "Недоступное действие")
                visible: groupHover.hovered
            }
        }
    }
}
