import QtQuick
import Velmo.App
import Velmo.Theme
import Velmo.L10n

// Minimise, maximise or restore, and close: flat buttons of at least 46 × 36 with a 14 px icon.
Row {
    id: root

    property DesktopWindow window: null
    readonly property bool maximized: root.window !== null && root.window.maximized

    DesktopWindowButton {
        objectName: "desktop-window-minimize"
        iconName: "minimize"
        label: L10n.tr("Minimize", "Свернуть")
        overlayColor: Theme.primary
        onClicked: if (root.window) root.window.minimize()
    }
    DesktopWindowButton {
        objectName: "desktop-window-maximize"
        iconName: root.maximized ? "restore" : "maximize"
        label: root.maximized ? L10n.tr("Restore", "Восстановить") : L10n.tr("Maximize", "Развернуть")
        overlayColor: Theme.primary
        onClicked: if (root.window) root.window.setMaximized(!root.maximized)
    }
    DesktopWindowButton {
        objectName: "desktop-window-close"
        iconName: "close"
        label: L10n.tr("Close", "Закрыть")
        overlayColor: Theme.error
        onClicked: if (root.window) root.window.requestClose()
    }
}
