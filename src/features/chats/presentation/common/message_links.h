#pragma once

// Opening a link taken from a message (a tapped link, the shared-media link list, the attachment
// preview): only texts that parseExternalLink accepts reach the external-links service.

#include <QString>

class QQuickItem;

namespace velmo::chats {

// The snack bar shown when the platform could not open a link.
QString linkOpenFailureText(bool russian);

// Opens `text` through the external-links service of the item's provider scope. A text that is no
// supported link does nothing. When the service reports false and `context` is still in its
// window, "Couldn't open the link. You can copy it instead." is shown through the nearest snack
// bar host, for its usual time. Runs asynchronously; never throws.
void openMessageLink(QQuickItem* context, const QString& text);

// Opens a link tapped in the composer's editor. Unlike a message's link, a text that is no
// supported link also shows the snack bar (the user set it and expects it to open).
void openEditorLink(QQuickItem* context, const QString& text);

}  // namespace velmo::chats
