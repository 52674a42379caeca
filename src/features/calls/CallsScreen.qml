import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The page of the calls destination: calls are prepared in their own window, and placing them
// waits for a calling service.
VelmoContentPage {
    id: root
    objectName: "calls-screen"

    title: L10n.tr("Calls", "Звонки")

    Item { height: 24 }
    Item {
        height: 48
        VelmoIcon {
            objectName: "calls-screen-icon"
            anchors.horizontalCenter: parent.horizontalCenter
            name: "phone"
            size: 48
        }
    }
    Item { height: 20 }
    Text {
        objectName: "calls-screen-text"
        textFormat: Text.PlainText
        text: L10n.tr("Calls will be available when the calling service is connected.",
                      "Звонки станут доступны, когда будет подключён сервис звонков.")
        font: Theme.bodyMedium
        color: Theme.bodyMediumColor
        lineHeight: Theme.bodyMediumLineHeight
        lineHeightMode: Text.FixedHeight
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
