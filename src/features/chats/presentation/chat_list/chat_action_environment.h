#pragma once

#include "features/chats/presentation/chat_list/chat_action_handler.h"

#include <QObject>

#include <functional>

class QQuickItem;

namespace velmo::state {
class ProviderScope;
}

namespace velmo::chats {

// The application's implementations for a row item of a window: the catalog and the session of
// `scope` (which outlives the window), the router and the snack-bar host of the window's page, the
// alert dialog over the window and the clipboard of the scope.
ChatActionEnvironment chatActionEnvironment(state::ProviderScope& scope, QQuickItem* row);

namespace detail {

// Relays a QML call (a snack bar's action) to a callback.
class ChatActionRelay : public QObject {
  Q_OBJECT
 public:
  ChatActionRelay(std::function<void()> callback, QObject* parent) : QObject(parent), _callback(std::move(callback)) {}
  Q_INVOKABLE void trigger() {
    if (_callback) _callback();
  }

 private:
  std::function<void()> _callback;
};

}  // namespace detail

}  // namespace velmo::chats
