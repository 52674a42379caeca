import QtQuick
import Velmo.Controls
import Velmo.Theme

// The sign-in location until the sign-in screen arrives: the brand on the background.
Rectangle {
    objectName: "auth-placeholder-screen"
    color: Theme.background

    Column {
        anchors.centerIn: parent
        spacing: 20

        VelmoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/brand/velmo-mark.svg"
            size: 62
            color: Theme.accent
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Velmo"
            font: Theme.headlineLarge
            color: Theme.headlineLargeColor
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
}
