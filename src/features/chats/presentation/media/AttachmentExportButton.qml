import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Chats.Media

// Saves a copy of one attachment ("Save a copy" on desktop, "Share…" on phones): an icon button
// that runs the export, with a turning ring named "Preparing file…" in its place while the export
// runs. It is disabled for an attachment without stored bytes. A failure shows the persistent
// notice on the nearest snack bar host, whose "Try again" runs the export again. The keyboard
// stays here while the ring shows and goes back to the button after it.
FocusScope {
    id: root

    // The attachment to export (a message attachment value).
    property var attachment
    // The icon's colour over a picture; transparent keeps the button's own.
    property color foreground: "transparent"
    readonly property alias exporting: action.exporting

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    AttachmentExportAction {
        id: action
        attachment: root.attachment
        onFailed: action.showFailureNotice(root)
        onExportingChanged: if (!exporting && root.activeFocus) button.forceActiveFocus()
    }

    VelmoIconButton {
        id: button
        objectName: "attachment-export"
        anchors.centerIn: parent
        focus: true
        visible: !action.exporting
        iconName: Theme.isDesktop ? "arrowDown" : "forward"
        iconSize: 20
        foreground: root.foreground
        tooltip: Theme.isDesktop ? L10n.tr("Save a copy", "Сохранить копию") : L10n.tr("Share…", "Поделиться…")
        // The keyboard comes here first, also from an assistive technology's press: the dialog
        // gives it back here when it closes.
        pressAction: action.available ? function () {
            root.forceActiveFocus()
            action.exportFrom(root)
        } : null
    }

    Item {
        objectName: "attachment-export-progress"
        anchors.centerIn: parent
        width: Theme.actionTarget
        height: Theme.actionTarget
        visible: action.exporting
        Accessible.role: Accessible.ProgressBar
        Accessible.name: L10n.tr("Preparing file…", "Подготовка файла…")

        VelmoProgressRing {
            anchors.centerIn: parent
            width: 20
            height: 20
            strokeWidth: 2
            color: root.foreground.a > 0 ? root.foreground : Theme.accent
            Accessible.ignored: true
        }
    }
}
