import QtQuick
import Velmo.Chats.MessageViews
import Velmo.Controls
import Velmo.L10n

// The details of a date atom: the full local date and time with seconds and the time zone;
// "Copy date" puts the UTC instant in ISO 8601 on the clipboard.
VelmoAlertDialog {
    id: dialog

    required property MessageContentModel content
    property var _unixSeconds: 0

    function show(unixSeconds) {
        _unixSeconds = unixSeconds
        text = content.dateDetails(unixSeconds)
        open()
    }

    objectName: "message-date-dialog"
    title: L10n.tr("Date and time", "Дата и время")
    selectable: true
    cancelLabel: L10n.tr("Close", "Закрыть")
    confirmLabel: L10n.tr("Copy date", "Скопировать дату")
    onFinished: result => {
        if (result) content.copyText(content.dateIso(_unixSeconds), "")
    }
}
