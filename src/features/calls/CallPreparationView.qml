import QtQuick
import QtQuick.Templates as T
import Velmo.Calls
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// Prepares a call with one chat: who is called, voice or video, and the call button, which stays
// disabled until a calling service is connected.
Rectangle {
    id: root

    required property CallPreparationModel model
    // Run by the cancel control: closes the call window.
    property var closeAction: null

    readonly property string _unavailableText: L10n.tr("Calls will be available when the calling service is connected.",
                                                       "Звонки станут доступны, когда будет подключён сервис звонков.")

    color: Theme.background
    Behavior on color { ColorAnimation { duration: Theme.themeChangeDuration } }

    Flickable {
        id: scroller
        objectName: "call-preparation-scroll"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: content.height + 48
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: root.model.name }

        Item {
            id: content
            x: 24
            y: 24
            width: Math.max(0, scroller.width - 48)
            // The two blocks share the free height evenly: above, between and below them.
            readonly property real minimumHeight: Math.max(0, scroller.height - 48)
            readonly property real gap: Math.max(0, (minimumHeight - recipient.height - actions.height) / 3)
            height: Math.max(minimumHeight, recipient.height + actions.height)

            Column {
                id: recipient
                objectName: "call-recipient"
                y: content.gap
                width: parent.width

                VelmoAvatar {
                    objectName: "call-avatar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 144
                    initials: root.model.initials
                    imageSource: root.model.imageSource
                }
                Item { width: 1; height: 24 }
                Text {
                    objectName: "call-name"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: root.model.name
                    font: Theme.headlineSmall
                    color: Theme.headlineSmallColor
                    lineHeight: Theme.headlineSmallLineHeight
                    lineHeightMode: Text.FixedHeight
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Item { width: 1; height: 12 }
                Text {
                    objectName: "call-mode"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: root.model.video ? L10n.tr("Video call", "Видеозвонок")
                                           : L10n.tr("Voice call", "Голосовой звонок")
                    font: Theme.titleSmall
                    color: Theme.controlColor
                    lineHeight: Theme.titleSmallLineHeight
                    lineHeightMode: Text.FixedHeight
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 16 }
                Text {
                    objectName: "call-unavailable"
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(460, parent.width)
                    text: root._unavailableText
                    font: Theme.bodySmall
                    color: Theme.bodySmallColor
                    lineHeight: Theme.bodySmallLineHeight
                    lineHeightMode: Text.FixedHeight
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }

            Item {
                id: actions
                objectName: "call-actions"
                y: recipient.height + 2 * content.gap
                width: parent.width
                readonly property var layout: root.model.wrapCentred(
                    width, [Qt.size(modeSwitch.width, modeSwitch.height),
                            Qt.size(cancel.width, cancel.height),
                            Qt.size(call.width, call.height)], 24, 16)
                height: layout.height

                CallControl {
                    id: modeSwitch
                    objectName: "call-mode-switch"
                    x: actions.layout.positions[0].x
                    y: actions.layout.positions[0].y
                    iconName: root.model.video ? "phone" : "video"
                    label: root.model.video ? L10n.tr("Voice call", "Голосовой звонок")
                                            : L10n.tr("Video call", "Видеозвонок")
                    action: function () { root.model.toggleVideo() }
                }
                CallControl {
                    id: cancel
                    objectName: "call-cancel"
                    x: actions.layout.positions[1].x
                    y: actions.layout.positions[1].y
                    iconName: "close"
                    label: L10n.tr("Cancel", "Отмена")
                    action: function () {
                        const close = root.closeAction
                        if (typeof close === "function") close()
                    }
                }
                CallControl {
                    id: call
                    objectName: "call-start"
                    x: actions.layout.positions[2].x
                    y: actions.layout.positions[2].y
                    iconName: "phone"
                    label: L10n.tr("Call", "Позвонить")
                }
            }
        }
    }
}
