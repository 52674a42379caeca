#include "features/chats/application/chat_build_guard.h"

#include "features/chats/application/chat_providers.h"

namespace velmo::chats {

ChatBuildGuard ChatBuildGuard::watchChat(state::Ref& ref, const QString& chatId) {
  ClientSessionPtr session = ref.watch(sessionControllerProvider);
  const int version =
      ref.watch(chatCatalogProvider, [chatId](const ChatCatalogState& s) { return s.conversationVersion(chatId); });
  return ChatBuildGuard(ref, chatId, std::move(session), version);
}

bool ChatBuildGuard::holds() const {
  if (!_token.isCurrent()) return false;
  try {
    if (_ref.read(sessionControllerProvider) != _session) return false;
    return _ref.read(chatCatalogProvider).conversationVersion(_chatId) == _version;
  } catch (...) {
    return false;  // a provider that failed or went away: nothing of this build counts any more
  }
}

}  // namespace velmo::chats
