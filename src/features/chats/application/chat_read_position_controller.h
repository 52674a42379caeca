#pragma once

#include "core/state/state_controller.h"
#include "features/chats/application/chat_build_guard.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/chat_repository.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace velmo::chats {

struct ChatReadPositionState {
  ChatReadPosition position{};
  bool loading = true;  // until the first load or mark of the instance has ended
};

// The read position of one chat: through which message it is read, the oldest unread message
// and the unread count. Loads it, marks through the repository (and keeps the chat list's unread
// count in step), and reloads whenever a message of the chat changes in the stored workspace.
class ChatReadPositionController : public state::StateController<ChatReadPositionState> {
 public:
  explicit ChatReadPositionController(QString chatId) : _chatId(std::move(chatId)) {}
  const QString& chatId() const { return _chatId; }

  QCoro::Task<void> refresh();
  // True when the chat was marked read through the message and the result still counts; false
  // when it failed or a newer request or build superseded it (the repository may still have moved
  // the cursor then).
  QCoro::Task<bool> markVisibleThrough(QString messageId);

 protected:
  ChatReadPositionState build(state::Ref& ref) override;

 private:
  bool isCurrent(int generation) const;
  void fail(int generation, int request);
  void onMessageChange(const ChatMessageChange& change);

  QString _chatId;
  std::shared_ptr<ChatRepository> _repository;
  ChatBuildGuard _guard;
  int _generation = 0;
  int _request = 0;
};

}  // namespace velmo::chats
