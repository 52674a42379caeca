import QtQuick
import Velmo.Calls

// The call preparation screen with a sample call, for screenshots.
Item {
    id: scene

    property string name: "Irva Kravina"
    property string initials: "IK"
    property bool video: true

    width: 720
    height: 524

    CallPreparationModel {
        id: model
        Component.onCompleted: setCall("irva", scene.name, scene.initials, scene.video, "")
    }

    CallPreparationView {
        anchors.fill: parent
        model: model
    }
}
