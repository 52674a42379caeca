#pragma once

#include "core/state/state_controller.h"
#include "features/chats/application/chat_build_guard.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/chat_repository.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace velmo::chats {

struct SharedMediaState {
  QList<ChatMessagePtr> items{};  // loaded messages, newest first, each id once
  std::optional<QString> nextBeforeId{};  // none: no older page
  bool loaded = false;   // at least one load succeeded
  bool loading = false;
  bool failed = false;   // the last load failed
};

// The messages of one chat, page by page from the newest, for the shared-media views of the
// profile. Other parts that change a chat's messages call refresh() of an existing instance.
// No error reaches the caller: a failed load keeps the items and sets `failed`.
class SharedMediaController : public state::StateController<SharedMediaState> {
 public:
  static constexpr int kPageSize = 40;

  explicit SharedMediaController(QString chatId) : _chatId(std::move(chatId)) {}
  const QString& chatId() const { return _chatId; }

  // The next older page (or the first), or a failed refresh again.
  QCoro::Task<void> loadMore();
  // The newest messages again, at least as many as are loaded.
  QCoro::Task<void> refresh();

 protected:
  SharedMediaState build(state::Ref& ref) override;

 private:
  bool isCurrent(const ChatBuildGuard& guard, int generation) const;
  void restoreAfterFailure(const ChatBuildGuard& guard, const SharedMediaState& prior, int generation,
                           bool refreshing);
  static SharedMediaState loadingFrom(const SharedMediaState& prior);

  QString _chatId;
  ChatBuildGuard _guard;
  int _generation = 0;
  bool _refreshFailed = false;
};

}  // namespace velmo::chats
