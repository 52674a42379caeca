import QtQuick
import QtQuick.Controls as C
import Velmo.Controls
import Velmo.Theme

// The days of one month for the date dialog (the toolkit's month grid). Its cells get their day
// through context properties, which a file with bound components would refuse: it lives here.
C.MonthGrid {
    id: grid

    property date chosen
    property var dateLocale: Qt.locale()

    signal picked(int year, int month, int dayOfMonth)

    // qmllint disable
    locale: dateLocale
    // qmllint enable

    delegate: VelmoAbstractButton {
        id: cell
        // qmllint disable unqualified
        readonly property date cellDate: model.date
        readonly property int cellDay: model.day
        readonly property int cellMonth: model.month
        readonly property int cellYear: model.year
        readonly property var owner: grid
        // qmllint enable unqualified
        readonly property bool isChosen: cellDate.getFullYear() === owner.chosen.getFullYear()
                                         && cellDate.getMonth() === owner.chosen.getMonth()
                                         && cellDate.getDate() === owner.chosen.getDate()
        implicitHeight: 36
        enabled: cellMonth === owner.month
        opacity: enabled ? 1 : 0.35
        text: cellDay
        Accessible.role: Accessible.Button
        Accessible.name: cellDate.toLocaleDateString(owner.dateLocale, Locale.LongFormat)
        onClicked: owner.picked(cellYear, cellMonth, cellDay)
        background: Rectangle {
            anchors.centerIn: parent
            width: 32
            height: 32
            radius: 16
            color: cell.isChosen ? Theme.accent : cell.hovered ? Theme.accentSoft : "transparent"
        }
        contentItem: Text {
            textFormat: Text.PlainText
            text: cell.text
            font: Theme.bodySmall
            color: cell.isChosen ? Theme.onAccent : Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
