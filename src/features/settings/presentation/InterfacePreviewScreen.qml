pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Settings

// The interface preview at "/settings/appearance/preview": sample cards of messages, actions,
// view states and theme colours in the current look, in two columns from 760 pixels of width.
// The back button and a system back return to the appearance page.
Item {
    id: root

    objectName: "interface-preview-screen"

    InterfacePreviewModel {
        id: preview
        page: root
    }

    Keys.onBackPressed: function (event) {
        event.accepted = true
        preview.returnToAppearance()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // A screen built again for the same page starts where the reader left it.
    ScrollOffsetMemory {
        key: "interface-preview-scroll"
        flickable: list
    }

    Flickable {
        id: list
        objectName: "interface-preview-scroll"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: VelmoScrollBar { Accessible.name: pageTitle.text }

        Column {
            id: column
            x: 20
            y: 20
            width: list.width - 40

            Row {
                id: header
                width: column.width
                spacing: 12

                VelmoIconButton {
                    id: back
                    objectName: "interface-preview-back"
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "back"
                    iconSize: 20
                    tooltip: L10n.tr("Back to appearance", "Назад к оформлению")
                    pressAction: function () { preview.returnToAppearance() }
                }
                Text {
                    id: pageTitle
                    objectName: "interface-preview-title"
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: header.width - back.width - header.spacing
                    text: L10n.tr("Interface preview", "Предпросмотр интерфейса")
                    font: VelmoType.font("titleMedium", Theme.isDesktop ? 20 : 18, 0)
                    color: Theme.titleMediumColor
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }

            Item { width: 1; height: 24 }

            Flow {
                id: cards
                objectName: "interface-preview-cards"
                readonly property real cardWidth: preview.cardWidth(width)
                width: column.width
                spacing: 20

                PreviewCard {
                    objectName: "preview-card-messages"
                    width: cards.cardWidth
                    title: L10n.tr("Messages", "Сообщения")

                    ThemePreview {}
                }

                PreviewCard {
                    objectName: "preview-card-actions"
                    width: cards.cardWidth
                    title: L10n.tr("Actions", "Действия")

                    Column {
                        spacing: 12

                        VelmoButton {
                            objectName: "preview-open-dialog"
                            variant: "filled"
                            text: L10n.tr("Open dialog", "Открыть диалог")
                            onClicked: exampleDialog.open()
                        }
                        VelmoButton {
                            objectName: "preview-customize-colors"
                            variant: "outlined"
                            text: L10n.tr("Customize colors", "Настроить цвета")
                            onClicked: preview.returnToAppearance()
                        }
                        VelmoButton {
                            objectName: "preview-unavailable-action"
                            variant: "filled"
                            enabled: false
                            text: L10n.tr("Unavailable action", "Недоступное действие")
                        }
                        Item {
                            width: parent.width
                            height: samples.implicitHeight

                            Row {
                                id: samples
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 16

                                VelmoAvatar {
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: 46
                                    initials: "V"
                                }
                                VelmoAvatar {
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: 46
                                    initials: "ИК"
                                    imageSource: "qrc:/assets/illustrations/avatar-irva.svg"
                                }
                                VelmoBadge {
                                    anchors.verticalCenter: parent.verticalCenter
                                    count: 3
                                }
                                VelmoBadge {
                                    anchors.verticalCenter: parent.verticalCenter
                                    count: 120
                                }
                            }
                        }
                    }
                }

                PreviewCard {
                    objectName: "preview-card-states"
                    width: cards.cardWidth
                    title: L10n.tr("View states", "Состояния представления")

                    InterfaceStatePreview {
                        status: preview.status
                        onStatusRequested: function (status) { preview.status = status }
                    }
                }

                PreviewCard {
                    objectName: "preview-card-colors"
                    width: cards.cardWidth
                    title: L10n.tr("Theme colors", "Цвета темы")

                    Flow {
                        spacing: 12

                        Repeater {
                            model: [Theme.background, Theme.surface, Theme.surfaceRaised, Theme.bubbleOutgoing, Theme.accent]

                            Rectangle {
                                required property color modelData
                                width: 48
                                height: 48
                                radius: 12
                                color: modelData
                                border.width: 1
                                border.color: Theme.border
                            }
                        }
                    }
                }
            }
        }
    }

    VelmoAlertDialog {
        id: exampleDialog
        objectName: "preview-example-dialog"
        title: L10n.tr("Dialog preview", "Как выглядит диалог")
        text: L10n.tr("Check the text and accent contrast. Close with Escape or the button.",
                      "Проверьте читаемость текста и выбранный акцент. Esc или кнопка закроют окно.")
        cancelLabel: L10n.tr("Close", "Закрыть")
        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: VelmoMotion.effective(160); easing.type: Easing.InCubic }
        }
    }
}
