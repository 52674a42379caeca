import QtQuick
import QtQuick.Window

Window {
    id: root
    objectName: "velmo-main-window"
    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: "Velmo"
    color: "#F7F8FA"

    Text {
        anchors.centerIn: parent
        text: "Velmo"
        font.pixelSize: 28
        color: "#1B1D21"
    }
}
