/*
 * Keeps a button's `available` and `busy` in step with one message in its chat's timeline. Both a
 * new message and the component's completion lead to `watch()`, which subscribes when needed and
 * passes the current value to `update()`; later timeline changes reach `update()` directly.
 */
#include "features/chats/presentation/message_actions/album_message_actions_model.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/message_actions/album_member_menu.h"
#include "features/chats/presentation/message_views/message_refs.h"

namespace velmo::chats {

AlbumMessageActionsModel::AlbumMessageActionsModel(QObject* parent) : QObject(parent) {}

AlbumMessageActionsModel::~AlbumMessageActionsModel() = default;

ChatMessagePtr AlbumMessageActionsModel::member() const {
  // A variant of any other type, including an unset one, counts as no member.
  if (_message.metaType() != QMetaType::fromType<MessageTileRef>()) return nullptr;
  return _message.value<MessageTileRef>().message;
}

void AlbumMessageActionsModel::setMessage(const QVariant& message) {
  if (_message == message) return;
  _message = message;
  emit messageChanged();
  watch();
}

void AlbumMessageActionsModel::componentComplete() {
  // Until this is set, `watch()` only resets the state, so a message assigned during creation is
  // subscribed to here.
  _scope = services::providerScopeOrWarn(this, "AlbumMessageActionsModel");
  watch();
}

void AlbumMessageActionsModel::watch() {
  const ChatMessagePtr shown = member();
  if (!_scope || !shown) {
    // The ids are cleared with the subscription, so the same member is subscribed to afresh if it
    // returns.
    _timeline = {};
    _watchedChat.clear();
    _watchedId.clear();
    update({false, nullptr});
    return;
  }
  try {
    // Another version of the same message keeps the live subscription, but still reaches
    // `update()` below, where it may be the fallback.
    if (shown->chatId() != _watchedChat || shown->id() != _watchedId || !_timeline.active()) {
      _watchedChat = shown->chatId();
      _watchedId = shown->id();
      // The selector holds its own copy of the id, as it runs after this call and `_watchedId` can
      // change.
      _timeline = _scope->subscribe(
          chatTimelineProvider(_watchedChat),
          [id = _watchedId](const ChatTimelineState& state) {
            return Watched{state.busyMessageIds.contains(id), state.find(id)};
          },
          [this](const Watched&, const Watched& next) { update(next); });
    }
    update(_timeline.read());
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("album member actions"));
    _timeline = {};
    update({false, nullptr});
  }
}

void AlbumMessageActionsModel::update(const Watched& watched) {
  const ChatMessagePtr current = watched.second ? watched.second : member();
  const bool available = current && AlbumMemberMenu::offersAny(*current);
  const bool busy = watched.first;
  if (available == _available && busy == _busy) return;
  _available = available;
  _busy = busy;
  emit stateChanged();
}

}  // namespace velmo::chats

#include "moc_album_message_actions_model.cpp"
