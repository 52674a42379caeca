import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// A thin scroll bar that shows while scrolling or hovered; a `persistent` one shows whenever the
// content overflows, so that a form taller than its window says there is more below.
T.ScrollBar {
    id: control

    property bool persistent: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 3
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height
    visible: policy !== T.ScrollBar.AlwaysOff && size < 1.0
    // Qt's own handling of these actions steps a `value` property, which a scroll bar lacks, so
    // through Qt's accessibility interface they moved nothing; the bar's own steps move its view
    // by a tenth of the content, however the action arrives.
    Accessible.onIncreaseAction: control.increase()
    Accessible.onDecreaseAction: control.decrease()

    contentItem: Rectangle {
        implicitWidth: control.interactive ? 6 : 4
        implicitHeight: control.interactive ? 6 : 4
        radius: width / 2
        color: Theme.textMuted
        opacity: 0

        states: State {
            name: "active"
            when: control.policy === T.ScrollBar.AlwaysOn || ((control.active || control.persistent) && control.size < 1.0)
            PropertyChanges { control.contentItem.opacity: control.pressed ? 0.7 : 0.45 }
        }
        transitions: Transition {
            from: "active"
            SequentialAnimation {
                PauseAnimation { duration: VelmoMotion.effective(450) }
                NumberAnimation { target: control.contentItem; property: "opacity"; to: 0.0; duration: VelmoMotion.effective(200) }
            }
        }
    }
}
