import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Chats.Media

// The loading and failure panel of a media item: a turning ring or a warning, the text under it
// and, after a failure, "Try again" when there is a retry action. Centred, inset by 16 and
// scrollable when the space is short. `dark` draws it in the overlay colours on the backdrop (over
// video and in the gallery); otherwise in the theme's on-surface colour with no backdrop.
Item {
    id: root

    property bool failed: false
    property bool dark: false
    // A function run by "Try again"; the button shows only after a failure and with an action.
    property var retryAction: null

    readonly property color foreground: dark ? MediaOverlay.lightForeground : Theme.onSurface
    readonly property string statusText: failed
        ? L10n.attachmentFailure()
        : L10n.tr("Loading", "Загрузка")

    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32
    Accessible.role: failed ? Accessible.AlertMessage : Accessible.StaticText
    Accessible.name: statusText

    Rectangle {
        objectName: "media-status-backdrop"
        anchors.fill: parent
        visible: root.dark
        color: MediaOverlay.backdrop
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.margins: 16
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: column.implicitHeight > height

        Column {
            id: column
            width: scroller.width
            y: Math.max(0, (scroller.height - implicitHeight) / 2)

            Item {
                width: parent.width
                height: 24

                VelmoProgressRing {
                    objectName: "media-status-progress"
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    strokeWidth: 2
                    color: root.foreground
                    visible: !root.failed
                    Accessible.name: root.statusText
                }
                VelmoIcon {
                    objectName: "media-status-warning"
                    anchors.centerIn: parent
                    name: "warning"
                    size: 24
                    color: root.foreground
                    visible: root.failed
                }
            }
            Item {
                width: 1
                height: 12
            }
            Text {
                objectName: "media-status-text"
                textFormat: Text.PlainText
                width: parent.width
                text: root.statusText
                font: VelmoType.font("bodyMedium", 13, 0)
                lineHeight: VelmoType.lineHeight("bodyMedium", 13)
                lineHeightMode: Text.FixedHeight
                color: root.foreground
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item {
                width: 1
                height: retry.visible ? 8 : 0
            }
            // A text button in the panel's own colour, so that it reads on the backdrop too.
            T.Button {
                id: retry
                objectName: "media-status-retry"
                anchors.horizontalCenter: parent.horizontalCenter
                implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
                implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
                leftPadding: 12
                rightPadding: 12
                topPadding: 8
                bottomPadding: 8
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                font: Theme.labelLarge
                text: L10n.tr("Try again", "Повторить")
                visible: root.failed && typeof root.retryAction === "function"
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: retry.clicked()
                onClicked: {
                    const action = root.retryAction
                    if (typeof action === "function") action()
                }

                contentItem: Text {
                    textFormat: Text.PlainText
                    text: retry.text
                    font: retry.font
                    color: root.foreground
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Item {
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: root.foreground
                        opacity: retry.pressed ? 0.12 : retry.hovered ? 0.08 : 0
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.controlColor
                        visible: retry.visualFocus
                    }
                }
            }
        }
    }
}
