#pragma once

#include "core/async/shared_future.h"
#include "core/async/timers.h"
#include "core/state/state_controller.h"
#include "features/chats/application/chat_build_guard.h"
#include "features/chats/domain/chat_failure.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/chat_repository.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats {

struct ChatMessageSearchState {
  QString query{};  // as the user typed it
  QList<MessageSearchResult> results{};  // newest first, each message once
  int totalMatches = 0;
  int activeIndex = 0;
  std::optional<QString> nextBeforeId{};  // none: no older page
  bool loading = false;      // a new search waits out the delay or runs
  bool loadingMore = false;  // an older page loads
  std::optional<ChatFailure> failure{};
  bool supported = true;

  // The active hit, or null when the index lies outside the results.
  const MessageSearchResult* activeResult() const {
    return activeIndex >= 0 && activeIndex < results.size() ? &results[activeIndex] : nullptr;
  }
};

// The search inside one chat: debounces the typed text, asks the repository for a page of hits,
// pages further back on demand and keeps one hit active. While a query is shown it searches again
// whenever a message of its chat changes, keeping the same message active.
class ChatMessageSearchController : public state::StateController<ChatMessageSearchState> {
 public:
  static constexpr qint64 kDelayMs = 180;
  static constexpr int kPageSize = 50;

  explicit ChatMessageSearchController(QString chatId) : _chatId(std::move(chatId)) {}
  const QString& chatId() const { return _chatId; }

  // Starts a search for `query`; the state carries the outcome, so callers need not wait.
  QCoro::Task<void> search(QString query);
  QCoro::Task<void> loadMore();
  // Makes hit `index` active and returns it; none (and no change) outside the hits.
  std::optional<MessageSearchResult> selectResult(int index);
  // The next older hit, loading a page first when needed.
  QCoro::Task<std::optional<MessageSearchResult>> nextMatch();
  QCoro::Task<std::optional<MessageSearchResult>> previousMatch();

 protected:
  ChatMessageSearchState build(state::Ref& ref) override;

 private:
  struct Copy {
    std::optional<int> activeIndex;
    std::optional<ChatFailure> failure;
    bool loadingMore = false;
  };
  QCoro::Task<void> scheduleSearch(QString query, bool preserveSelection);
  ChatMessageSearchState copy(const Copy& changes) const;
  bool isCurrent(const ChatBuildGuard& guard, int generation) const;
  void fail(const ChatBuildGuard& guard, int generation, ChatFailure failure);
  void onMessageChange(const ChatMessageChange& change);

  QString _chatId;
  std::shared_ptr<ChatRepository> _repository;
  std::shared_ptr<async::TimerService> _timers;
  ChatBuildGuard _guard;
  int _generation = 0;
  async::SharedFuture<void> _searchChain = async::SharedFuture<void>::ready();
};

}  // namespace velmo::chats
