import QtQuick
import Velmo.Chats.Media.Preview
import Velmo.Theme

// The attachment preview over a plain page: `previewSession` (a context property) holds the
// staged items; the tool calls show() once the page is in its window.
Rectangle {
    id: scene

    color: Theme.background

    AttachmentPreviewOpener { id: opener }

    function show() { opener.previewAttachments(scene, "alpha", previewSession) }
}
