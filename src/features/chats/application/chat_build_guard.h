#pragma once

#include "core/session/client_session.h"
#include "core/state/ref.h"

#include <QString>

namespace velmo::chats {

// The check every asynchronous result of a per-chat controller passes before it is published:
// the provider is still mounted with the same build, the same session object is signed in, and
// the chat's conversation version is the one the build saw.
class ChatBuildGuard {
 public:
  ChatBuildGuard() = default;
  ChatBuildGuard(state::Ref ref, QString chatId, ClientSessionPtr session, int conversationVersion)
      : _ref(std::move(ref)),
        _token(_ref.token()),
        _chatId(std::move(chatId)),
        _session(std::move(session)),
        _version(conversationVersion) {}

  // Watches what every per-chat build depends on besides the repository (the session and the
  // chat's conversation version) and returns the guard of that build.
  static ChatBuildGuard watchChat(state::Ref& ref, const QString& chatId);

  bool holds() const;
  // Mounted with the same build (which also means that the controller still lives).
  bool isCurrentBuild() const { return _token.isCurrent(); }
  // The build's hold (see BuildToken::lock): the check to make after a co_await before calling
  // anything of the controller, since even a call of a member function needs a live object.
  state::LiveBuild lock() const { return _token.lock(); }

 private:
  state::Ref _ref;
  state::BuildToken _token;
  QString _chatId;
  ClientSessionPtr _session;
  int _version = 0;
};

}  // namespace velmo::chats
