#pragma once

// The "Forward to" dialog over the window of a view. It completes with the chosen chat's id; the
// forwarding itself belongs to the caller.

#include <QCoroTask>
#include <QQuickItem>
#include <QString>

#include <optional>

namespace velmo::chats {

// Shows the modal dialog over the window of `context` and completes with the chosen chat id, or
// with none when it is cancelled, dismissed, or cannot be shown.
QCoro::Task<std::optional<QString>> chooseForwardDestination(QQuickItem* context);

}  // namespace velmo::chats
