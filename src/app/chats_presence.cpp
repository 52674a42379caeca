/*
 * Mirrors a provider's boolean into a QML property once the component is complete; the first read
 * and later changes both pass through _set.
 */
#include "app/chats_presence.h"

#include "core/services/chat_presence.h"
#include "core/services/qml_scope.h"
#include "core/errors/errors.h"

namespace velmo::app {

void ChatsPresence::componentComplete() {
  try {
    state::ProviderScope& scope = services::providerScopeFor(this);
    _subscription = scope.subscribe(services::hasChatsProvider, [this](bool, bool next) { _set(next); });
    _set(_subscription.read());
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("chat list presence"));
  }
}

void ChatsPresence::_set(bool value) {
  // Equal values stop here, so bindings are notified only of real changes.
  if (_hasChats == value) return;
  _hasChats = value;
  emit hasChatsChanged();
}

}  // namespace velmo::app
