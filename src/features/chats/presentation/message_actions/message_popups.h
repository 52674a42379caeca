#pragma once

// The popups a message command opens over its view: the message menu and the removal confirmation.

#include "features/chats/presentation/message_actions/message_action_tile.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace velmo::chats {

// Creates a popup of the chats screens owned by `context` (it goes with the tile), placed in
// `context` or, `overWindow`, over the whole window, and completes with what its `finished`
// signal gives, or with none when it is destroyed first or cannot be made.
QCoro::Task<std::optional<QVariant>> openMessagePopup(QPointer<QQuickItem> context, QUrl url, QVariantMap properties,
                                                      bool overWindow, QString what);

// The removal confirmation over the window of `context`: true only from its confirm button.
QCoro::Task<bool> confirmMessageRemoval(QQuickItem* context, MessageRemovalKind kind);

}  // namespace velmo::chats
