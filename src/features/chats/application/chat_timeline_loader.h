#pragma once

#include "features/chats/application/chat_timeline_state.h"
#include "features/chats/domain/chat_repository.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats {

// Loads the window of one build of a chat's timeline: the newest page, older and newer pages, a
// jump to the messages around one message, and capture and restore of a window. A refresh, a jump
// or a restore advances the load generation, so every load started before it is dropped.
class ChatTimelineLoader : public std::enable_shared_from_this<ChatTimelineLoader> {
 public:
  ChatTimelineLoader(QString chatId, std::shared_ptr<ChatRepository> repository, TimelineCallbacks callbacks,
                     std::shared_ptr<TimelineMessageIndex> index);

  QCoro::Task<void> refresh();
  QCoro::Task<void> loadOlder();
  QCoro::Task<void> loadNewer();
  QCoro::Task<bool> loadAround(QString messageId);
  std::optional<ChatTimelineWindow> captureWindow() const;
  bool restoreWindow(const ChatTimelineWindow& window);

  int generation() const { return _generation; }

 private:
  // Older pages follow the window's nextBeforeId, newer ones its nextAfterId.
  enum class TimelineEdge { older, newer };
  // One page at an edge: its messages and the cursor of the page after it (none at the end).
  struct EdgePage {
    QList<ChatMessagePtr> messages;
    std::optional<QString> next;
  };

  // Loads the page past one edge of the window and merges it in, unless a load runs there or the
  // window has nothing more on that side; a refresh, jump or restore meanwhile drops the result.
  QCoro::Task<void> loadPage(TimelineEdge edge);
  static QCoro::Task<EdgePage> fetchPage(std::shared_ptr<ChatRepository> repository, QString chatId, TimelineEdge edge,
                                         QString cursor);
  bool isCurrent(int generation) const { return _callbacks.isActive() && generation == _generation; }
  void fail(int generation, ChatFailure failure);

  QString _chatId;
  std::shared_ptr<ChatRepository> _repository;
  TimelineCallbacks _callbacks;
  std::shared_ptr<TimelineMessageIndex> _index;
  int _generation = 0;
  std::shared_ptr<const void> _windowToken;
};

}  // namespace velmo::chats
