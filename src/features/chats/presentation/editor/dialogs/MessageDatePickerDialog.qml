pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Chats.Editor
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The date dialog: the day (a month calendar from 1900, or the chosen year if earlier, to 2200, or
// the chosen year if later), the time (hour and minute tumblers) and how the atom shows. "Insert
// date" closes with {seconds, format}: the local day and time, seconds zero, as Unix seconds.
VelmoFormSurface {
    id: form

    property MessageEditorModel editorModel: null
    property date day: editorModel ? editorModel.today() : new Date()
    property int hour: editorModel ? editorModel.currentHour() : 12
    property int minute: editorModel ? editorModel.currentMinute() : 0
    property string format: "dateTime"
    // Which picker shows: "", "date" or "time".
    property string picker: ""
    property int shownYear: day.getFullYear()
    property int shownMonth: day.getMonth()

    readonly property date firstDay: editorModel ? editorModel.dateFirstDay(day) : new Date(1900, 0, 1)
    readonly property date lastDay: editorModel ? editorModel.dateLastDay(day) : new Date(2200, 11, 31)
    readonly property var formats: [
        { id: "dateTime", label: L10n.tr("Date and time", "Дата и время") },
        { id: "date", label: L10n.tr("Date", "Дата") },
        { id: "time", label: L10n.tr("Time", "Время") },
        { id: "relative", label: L10n.tr("Relative time", "Относительное время") }
    ]
    readonly property string formatLabel: {
        for (let i = 0; i < formats.length; ++i) {
            if (formats[i].id === format) return formats[i].label
        }
        return ""
    }
    readonly property var locale: Qt.locale(L10n.isRussian ? "ru_RU" : "en_GB")

    function insert() {
        if (!form.editorModel) return form.finish(null)
        form.finish({ seconds: form.editorModel.unixSeconds(form.day, form.hour, form.minute), format: form.format })
    }

    function stepTime(key, delta) {
        if (key === "hour") form.hour = (form.hour + delta + 24) % 24
        else form.minute = (form.minute + delta + 60) % 60
    }

    function chooseDay(year, month, dayOfMonth) {
        form.day = new Date(year, month, dayOfMonth)
    }

    function stepMonth(delta) {
        let month = form.shownMonth + delta
        let year = form.shownYear
        if (month < 0) { month = 11; year -= 1 }
        if (month > 11) { month = 0; year += 1 }
        if (year < form.firstDay.getFullYear() || year > form.lastDay.getFullYear()) return
        form.shownMonth = month
        form.shownYear = year
    }

    objectName: "message-date-dialog"
    title: L10n.tr("Date", "Дата")
    bodyWidth: 360
    backAction: function () { form.finish(null) }
    submitAction: function () { form.insert() }
    submitTooltip: L10n.tr("Insert date", "Вставить дату")
    actions: [
        VelmoButton {
            objectName: "message-date-cancel"
            variant: "text"
            text: L10n.tr("Cancel", "Отмена")
            onClicked: form.finish(null)
        },
        VelmoButton {
            objectName: "insert-message-date"
            text: L10n.tr("Insert date", "Вставить дату")
            onClicked: form.insert()
        }
    ]

    Column {
        spacing: 0

        VelmoButton {
            objectName: "message-date-picker"
            width: parent.width
            variant: "outlined"
            text: L10n.tr("Date", "Дата") + ": " + form.day.toLocaleDateString(form.locale, Locale.LongFormat)
            onClicked: form.picker = form.picker === "date" ? "" : "date"
        }

        // The calendar of the chosen month.
        Column {
            width: parent.width
            visible: form.picker === "date"
            topPadding: 8

            Item {
                width: parent.width
                height: 40
                VelmoIconButton {
                    objectName: "message-date-previous-month"
                    iconName: "back"
                    tooltip: L10n.tr("Previous month", "Предыдущий месяц")
                    pressAction: function () { form.stepMonth(-1) }
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: form.locale.standaloneMonthName(form.shownMonth, Locale.LongFormat) + " " + form.shownYear
                    font: Theme.titleSmall
                    color: Theme.textPrimary
                }
                VelmoIconButton {
                    objectName: "message-date-next-month"
                    anchors.right: parent.right
                    iconName: "back"
                    rotation: 180
                    tooltip: L10n.tr("Next month", "Следующий месяц")
                    pressAction: function () { form.stepMonth(1) }
                }
            }
            MessageWeekdayRow {
                width: parent.width
                dateLocale: form.locale
            }
            MessageMonthGrid {
                objectName: "message-date-grid"
                width: parent.width
                height: 6 * 40
                month: form.shownMonth
                year: form.shownYear
                chosen: form.day
                dateLocale: form.locale
                onPicked: function (year, month, dayOfMonth) { form.chooseDay(year, month, dayOfMonth) }
            }
        }

        Item { width: 1; height: 12 }

        VelmoButton {
            objectName: "message-time-picker"
            width: parent.width
            variant: "outlined"
            text: L10n.tr("Time", "Время") + ": "
                  + new Date(2000, 0, 1, form.hour, form.minute).toLocaleTimeString(form.locale, Locale.ShortFormat)
            onClicked: form.picker = form.picker === "time" ? "" : "time"
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: form.picker === "time"
            topPadding: 8
            spacing: 12
            Repeater {
                model: [
                    { key: "hour", label: L10n.tr("Hour", "Час"), limit: 24 },
                    { key: "minute", label: L10n.tr("Minute", "Минута"), limit: 60 }
                ]
                delegate: Row {
                    id: stepper
                    required property var modelData
                    readonly property int value: stepper.modelData.key === "hour" ? form.hour : form.minute
                    spacing: 4
                    objectName: "message-time-" + stepper.modelData.key
                    VelmoIconButton {
                        iconName: "back"
                        rotation: -90
                        tooltip: stepper.modelData.label + " −"
                        pressAction: function () { form.stepTime(stepper.modelData.key, -1) }
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: 40
                        height: 40
                        text: (stepper.value < 10 ? "0" : "") + stepper.value
                        font: Theme.titleMedium
                        color: Theme.textPrimary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: stepper.modelData.label + " " + text
                    }
                    VelmoIconButton {
                        iconName: "back"
                        rotation: 90
                        tooltip: stepper.modelData.label + " +"
                        pressAction: function () { form.stepTime(stepper.modelData.key, 1) }
                    }
                }
            }
        }

        Item { width: 1; height: 16 }

        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: L10n.tr("Display as", "Отображение")
            font: Theme.labelLarge
            color: Theme.textPrimary
            bottomPadding: 6
        }

        VelmoAbstractButton {
            id: display
            objectName: "message-date-display"
            width: parent.width
            implicitHeight: 48
            text: form.formatLabel
            Accessible.role: Accessible.Button
            Accessible.name: L10n.tr("Display as", "Отображение") + ": " + form.formatLabel
            onClicked: displayMenu.open()
            background: Rectangle {
                radius: 12
                color: Theme.field
                border.width: display.visualFocus || displayMenu.visible ? 2 : 1
                border.color: display.visualFocus || displayMenu.visible ? Theme.controlColor : Theme.border
            }
            contentItem: Item {
                Text {
                    textFormat: Text.PlainText
                    x: 14
                    width: parent.width - 48
                    height: parent.height
                    text: display.text
                    font: Theme.bodyLarge
                    color: Theme.textPrimary
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                VelmoIcon {
                    x: parent.width - width - 14
                    y: (parent.height - height) / 2
                    size: 20
                    name: "chevron"
                    rotation: 90
                }
            }

            VelmoMenu {
                id: displayMenu
                y: display.height
                width: display.width

                VelmoMenuItem {
                    objectName: "message-date-format-dateTime"
                    text: L10n.tr("Date and time", "Дата и время")
                    checkable: true
                    checked: form.format === "dateTime"
                    onTriggered: form.format = "dateTime"
                }
                VelmoMenuItem {
                    objectName: "message-date-format-date"
                    text: L10n.tr("Date", "Дата")
                    checkable: true
                    checked: form.format === "date"
                    onTriggered: form.format = "date"
                }
                VelmoMenuItem {
                    objectName: "message-date-format-time"
                    text: L10n.tr("Time", "Время")
                    checkable: true
                    checked: form.format === "time"
                    onTriggered: form.format = "time"
                }
                VelmoMenuItem {
                    objectName: "message-date-format-relative"
                    text: L10n.tr("Relative time", "Относительное время")
                    checkable: true
                    checked: form.format === "relative"
                    onTriggered: form.format = "relative"
                }
            }
        }
    }
}
