import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// Every shared control on one page, for looking at the design system in each palette and language.
Rectangle {
    id: gallery

    width: 1280
    height: 1300
    color: Theme.background

    component Card: Rectangle {
        property string heading
        default property alias content: cardBody.data
        radius: 18
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
        implicitHeight: cardColumn.implicitHeight + 40

        Column {
            id: cardColumn
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 14
            Text {
                text: parent.parent.heading
                font: Theme.titleSmall
                color: Theme.textSecondary
            }
            Column {
                id: cardBody
                width: parent.width
                spacing: 14
            }
        }
    }

    Row {
        id: top
        x: 32
        y: 28
        spacing: 14
        VelmoIconGlyph {
            width: 44
            height: 44
            source: "qrc:/assets/brand/velmo-mark.svg"
            color: Theme.accent
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: "Velmo"
                font: VelmoType.font("titleLarge", 24, 700)
                color: Theme.textPrimary
            }
            Text {
                text: L10n.tr("Design system: icons, controls and message bubbles",
                              "Дизайн-система: значки, элементы управления и сообщения")
                font: Theme.bodyMedium
                color: Theme.textSecondary
            }
        }
    }

    // ---- left column ----
    Column {
        id: left
        x: 32
        y: 104
        width: 580
        spacing: 20

        Card {
            width: parent.width
            heading: L10n.tr("Icons", "Значки")
            Grid {
                columns: 13
                columnSpacing: 0
                rowSpacing: 0
                Repeater {
                    model: VelmoControlRules.iconNames
                    Item {
                        required property string modelData
                        width: 41
                        height: 40
                        VelmoIcon {
                            anchors.centerIn: parent
                            name: parent.modelData
                            size: 22
                            color: Theme.textPrimary
                        }
                    }
                }
            }
        }

        Card {
            width: parent.width
            heading: L10n.tr("Icon buttons", "Кнопки-значки")
            Row {
                spacing: 12
                VelmoIconButton { iconName: "search"; tooltip: L10n.tr("Search", "Поиск"); pressAction: function () {} }
                VelmoIconButton { iconName: "more"; tooltip: L10n.tr("More", "Ещё"); pressAction: function () {} }
                VelmoIconButton { iconName: "smile"; tooltip: L10n.tr("Emoji", "Эмодзи"); tonal: true; pressAction: function () {} }
                VelmoIconButton { iconName: "mic"; tooltip: L10n.tr("Record", "Запись"); tonal: true; pressAction: function () {} }
                VelmoIconButton { iconName: "send"; tooltip: L10n.tr("Send", "Отправить"); filled: true; pressAction: function () {} }
                VelmoIconButton { iconName: "play"; tooltip: L10n.tr("Play", "Воспроизвести"); filled: true; pressAction: function () {} }
                VelmoIconButton { iconName: "send"; tooltip: L10n.tr("Send", "Отправить"); filled: true }
                VelmoIconButton { iconName: "attachment"; tooltip: L10n.tr("Attach", "Прикрепить") }
            }
        }

        Card {
            width: parent.width
            heading: L10n.tr("Avatars and badges", "Аватары и счётчики")
            Row {
                spacing: 14
                VelmoAvatar { initials: "AB"; size: 48; anchors.verticalCenter: parent.verticalCenter }
                VelmoAvatar { initials: "MK"; size: 48; anchors.verticalCenter: parent.verticalCenter }
                VelmoAvatar { initials: "ИП"; size: 48; anchors.verticalCenter: parent.verticalCenter }
                VelmoAvatar { initials: "D"; size: 48; anchors.verticalCenter: parent.verticalCenter }
                VelmoAvatar { initials: "EV"; size: 48; anchors.verticalCenter: parent.verticalCenter }
                VelmoAvatar { savedMessages: true; size: 48; anchors.verticalCenter: parent.verticalCenter }
                VelmoAvatar { initials: "LS"; size: 32; anchors.verticalCenter: parent.verticalCenter }
                Item { width: 8; height: 1 }
                VelmoBadge { count: 3; anchors.verticalCenter: parent.verticalCenter }
                VelmoBadge { count: 42; anchors.verticalCenter: parent.verticalCenter }
                VelmoBadge { count: 4200; anchors.verticalCenter: parent.verticalCenter }
            }
        }

        Card {
            width: parent.width
            heading: L10n.tr("Search and buttons", "Поиск и кнопки")
            VelmoSearchField {
                width: parent.width
                hintText: L10n.tr("Search chats", "Поиск по чатам")
                shortcutHint: true
            }
            VelmoSearchField {
                width: parent.width
                hintText: L10n.tr("Search chats", "Поиск по чатам")
                text: L10n.tr("Anna", "Анна")
            }
            Row {
                spacing: 12
                VelmoButton { text: L10n.tr("Save", "Сохранить") }
                VelmoButton { text: L10n.tr("Try again", "Повторить"); variant: "outlined" }
                VelmoButton { text: L10n.tr("Cancel", "Отмена"); variant: "text" }
                VelmoButton { text: L10n.tr("Disabled", "Недоступно"); enabled: false }
            }
        }

        Card {
            width: parent.width
            heading: L10n.tr("States", "Состояния")
            Row {
                width: parent.width
                spacing: 12
                VelmoStateView {
                    width: (parent.width - 24) / 3
                    height: 270
                    status: "loading"
                    title: L10n.tr("Loading", "Загрузка")
                    message: L10n.tr("Fetching your chats…", "Загружаем чаты…")
                }
                VelmoStateView {
                    width: (parent.width - 24) / 3
                    height: 270
                    status: "empty"
                    iconName: "chat"
                    title: L10n.tr("No chats yet", "Чатов пока нет")
                    message: L10n.tr("Start a conversation.", "Начните разговор.")
                }
                VelmoStateView {
                    width: (parent.width - 24) / 3
                    height: 270
                    status: "error"
                    title: L10n.tr("Couldn’t load the data", "Не удалось загрузить данные")
                    message: L10n.tr("Please try again.", "Попробуйте ещё раз.")
                    actionLabel: L10n.tr("Try again", "Повторить")
                    action: function () {}
                }
            }
        }
    }

    // ---- right column ----
    Column {
        x: left.x + left.width + 24
        y: 104
        width: gallery.width - x - 32
        spacing: 20

        Card {
            width: parent.width
            heading: L10n.tr("Messages", "Сообщения")
            Rectangle {
                width: parent.width
                height: conversation.implicitHeight + 24
                radius: 12
                color: Theme.background
                Column {
                    id: conversation
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 2
                    VelmoMessageBubble {
                        width: parent.width
                        senderName: L10n.tr("Anna Berg", "Анна Берг")
                        text: L10n.tr("Are we still on for Friday?", "В пятницу всё в силе?")
                        time: "18:02"
                        groupedWithNext: true
                    }
                    VelmoMessageBubble {
                        width: parent.width
                        text: L10n.tr("I booked the table by the window, it seats six. Tell me if anyone else is coming so I can change it.",
                                      "Я забронировала столик у окна на шестерых. Напиши, если кто-то ещё придёт, я поменяю бронь.")
                        time: "18:03"
                        groupedWithPrevious: true
                    }
                    Item { width: 1; height: 8 }
                    VelmoMessageBubble {
                        width: parent.width
                        outgoing: true
                        text: L10n.tr("Yes!", "Да!")
                        time: "18:05"
                        groupedWithNext: true
                        status: Component { VelmoIcon { name: "checks"; size: 14; color: Theme.onBubbleOutgoing } }
                        statusWidth: 14
                    }
                    VelmoMessageBubble {
                        width: parent.width
                        outgoing: true
                        text: L10n.tr("Marc and Lena are in too", "Марк и Лена тоже придут")
                        time: "18:05"
                        editedLabel: L10n.tr("edited", "изменено")
                        groupedWithPrevious: true
                        groupedWithNext: true
                        status: Component { VelmoIcon { name: "checks"; size: 14; color: Theme.onBubbleOutgoing } }
                        statusWidth: 14
                    }
                    VelmoMessageBubble {
                        width: parent.width
                        outgoing: true
                        highlighted: true
                        text: L10n.tr("See you there\nat seven", "Увидимся там\nв семь")
                        time: "18:06"
                        groupedWithPrevious: true
                        status: Component { VelmoIcon { name: "clock"; size: 14; color: Theme.onBubbleOutgoing } }
                        statusWidth: 14
                    }
                }
            }
        }

        Card {
            width: parent.width
            heading: L10n.tr("Content page", "Страница")
            Rectangle {
                width: parent.width
                height: 262
                radius: 12
                color: Theme.sidebar
                border.width: 1
                border.color: Theme.border
                VelmoContentPage {
                    anchors.fill: parent
                    anchors.margins: 6
                    clip: true
                    title: L10n.tr("Notifications", "Уведомления")
                    description: L10n.tr("Choose what Velmo tells you about and how.",
                                         "Выберите, о чём и как Velmo будет сообщать.")
                    backAction: function () {}
                    Rectangle {
                        height: 56
                        radius: 12
                        color: Theme.surface
                        border.width: 1
                        border.color: Theme.border
                        Text {
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.tr("Message previews", "Текст в уведомлениях")
                            font: Theme.bodyLarge
                            color: Theme.textPrimary
                        }
                    }
                }
            }
        }

        Card {
            width: parent.width
            heading: L10n.tr("Form and snack bar", "Форма и уведомление")
            Rectangle {
                width: parent.width
                height: form.implicitHeight + 96
                radius: 12
                color: Theme.background
                VelmoFormSurface {
                    id: form
                    y: 16
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: implicitWidth
                    height: implicitHeight
                    bodyWidth: 360
                    title: L10n.tr("New contact", "Новый контакт")
                    actions: [
                        VelmoButton { text: L10n.tr("Cancel", "Отмена"); variant: "text" },
                        VelmoButton { text: L10n.tr("Save", "Сохранить") }
                    ]
                    Row {
                        spacing: 14
                        VelmoAvatar { initials: "AB"; size: 44 }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                text: L10n.tr("Anna Berg", "Анна Берг")
                                font: Theme.titleSmall
                                color: Theme.textPrimary
                            }
                            Text {
                                text: "@anna.berg"
                                font: Theme.bodySmall
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
                VelmoSnackBarHost {
                    id: snackHost
                    anchors.fill: parent
                    displayMs: 2147483647
                    Component.onCompleted: show(L10n.tr("Message copied", "Сообщение скопировано"), true)
                }
            }
        }
    }
}
