import QtQuick
import Velmo.Controls
import Velmo.L10n

// The confirmation before a message leaves this device: deleting its local copy, or taking it out
// of the outgoing queue. Only the filled button answers true.
VelmoAlertDialog {
    id: dialog

    // "delete" or "cancelSend".
    property string kind: "delete"
    readonly property bool cancelling: kind === "cancelSend"

    function show() { open() }

    objectName: "message-removal-dialog"
    title: cancelling ? L10n.tr("Cancel sending?", "Отменить отправку?")
                      : L10n.tr("Delete this local message?", "Удалить это локальное сообщение?")
    text: cancelling ? L10n.tr("Remove this message from the outgoing queue on this device?",
                               "Удалить это сообщение из очереди отправки на этом устройстве?")
                     : L10n.tr("The local copy of this message will be removed on this device.",
                               "Локальная копия сообщения будет удалена на этом устройстве.")
    cancelLabel: L10n.tr("Cancel", "Отмена")
    confirmLabel: cancelling ? L10n.tr("Cancel sending", "Отменить отправку") : L10n.tr("Delete message", "Удалить сообщение")
    destructive: true
}
