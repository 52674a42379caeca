import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// One window button of the title bar: flat, square corners, the icon in the primary text colour,
// a hover and press overlay in `overlayColor`, and the label as tooltip and accessible name.
T.AbstractButton {
    id: control

    property string iconName
    property string label
    property color overlayColor: Theme.primary

    implicitWidth: 46
    implicitHeight: 36
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: control.clicked()

    VelmoToolTip {
        text: control.label
        visible: control.hovered
    }

    contentItem: Item {
        VelmoIcon {
            objectName: control.objectName + "-icon"
            anchors.centerIn: parent
            name: control.iconName
            size: 14
            color: Theme.textPrimary
        }
    }

    background: Rectangle {
        color: control.overlayColor
        opacity: control.pressed ? 0.16 : control.hovered ? 0.1 : 0
        Behavior on opacity { NumberAnimation { duration: VelmoMotion.effective(100) } }
    }
}
