import QtQuick
import Velmo.Chats.Composer
import Velmo.Controls

// The one way into the phones' attachment sheet: the composer keeps one of these and calls
// `chooseMobilePreparedAttachments`.
QtObject {
    id: opener

    // Loaded when the sheet first shows.
    readonly property url sheetUrl: Qt.resolvedUrl("MobileAttachmentSheet.qml")

    // Shows the sheet over the screen of `context` for the run's `session`. The promise gives true
    // when something was staged, false after a file dialog closed without a choice, and undefined
    // when the sheet was cancelled or dismissed.
    function chooseMobilePreparedAttachments(context, session) {
        const shown = context ? VelmoUi.deferredComponent(opener.sheetUrl).createObject(context, { session: session }) : null
        if (!shown)
            return Promise.resolve(undefined)
        return new Promise(function (resolve) {
            shown.closed.connect(function () {
                resolve(shown.result)
                // Its menus and tooltips leave the window's overlay before it goes.
                VelmoControlRules.releasePopups(shown)
                shown.destroy()
            })
            shown.open()
        })
    }
}
