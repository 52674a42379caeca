import QtQuick
import QtQuick.Controls as C
import Velmo.Theme

// The weekday names above the date dialog's month grid (the toolkit's day-of-week row).
C.DayOfWeekRow {
    property var dateLocale: Qt.locale()

    // qmllint disable
    locale: dateLocale
    // qmllint enable
    delegate: Text {
        textFormat: Text.PlainText
        // qmllint disable unqualified
        text: model.shortName
        // qmllint enable unqualified
        font: Theme.labelSmall
        color: Theme.textSecondary
        horizontalAlignment: Text.AlignHCenter
    }
}
