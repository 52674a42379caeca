import QtQuick
import Velmo.Chats.Media.Preview
import Velmo.Controls
import Velmo.Theme

// The one way into the attachment preview: the opener (the composer) keeps one of these and calls
// `previewAttachments`. Desktops get the dialog, phones the full page.
QtObject {
    id: opener

    // Loaded when a preview first shows.
    readonly property url dialogUrl: Qt.resolvedUrl("AttachmentPreviewDialog.qml")
    readonly property url pageUrl: Qt.resolvedUrl("AttachmentPreviewPage.qml")

    // Shows the preview of `session`'s staged items for the chat `chatId` over the page of
    // `context`, starting from `draft` (the composer's caption and reply; optional). The promise gives true once the items were sent, false when the dialog closed
    // itself (Cancel, or its last item removed), and undefined when it was dismissed. The session
    // stays the caller's: close it once the promise has settled.
    function previewAttachments(context, chatId, session, draft) {
        // The preview belongs to the composer: whatever brought it up (the attach button, a file
        // dialog, a paste), the keyboard goes back to the editor when it closes.
        if (context && context.forceActiveFocus)
            context.forceActiveFocus()
        return VelmoUi.showVelmoForm(context, VelmoUi.deferredComponent(Theme.isDesktop ? opener.dialogUrl : opener.pageUrl), { chatId: chatId, session: session, draft: draft })
    }
}
