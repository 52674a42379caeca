import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// Shown in place of everything when a navigation fails (an unknown location, a redirect loop).
Rectangle {
    id: root
    objectName: "router-failure-screen"

    // The router's fixed English reason and the location that failed.
    property string message
    property string location

    color: Theme.background

    VelmoStateView {
        anchors.fill: parent
        status: "error"
        iconName: "warning"
        title: root.message === "Too many redirects" ? L10n.tr("Too many redirects", "Слишком много перенаправлений")
                                                     : L10n.tr("Page not found", "Страница не найдена")
        message: root.location
    }
}
