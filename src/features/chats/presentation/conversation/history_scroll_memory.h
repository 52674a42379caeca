#pragma once

#include "core/async/lifetime.h"
#include "core/services/scroll_offsets.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats {

class ConversationHistoryModel;
class HistoryListViewport;

// The history's distance from its newest end, kept for the session per chat under
// "timeline-<chatId>": remembered as the reader scrolls, and put back when the chat opens again
// unless a jump (the route's message, the first unread one) places the reader first.
class HistoryScrollMemory {
 public:
  explicit HistoryScrollMemory(ConversationHistoryModel& model) : _model(model) {}

  // A new build of the history over `viewport`: the chat's remembered offset waits to be put back.
  void start(std::shared_ptr<services::ScrollOffsets> offsets, HistoryListViewport& viewport);
  // Remembers where the list stands now (nothing while an offset still waits to be put back).
  void remember();
  // Moves the list toward the remembered offset while it waits to be put back.
  void restore();
  // The reader started moving the list: their position wins over a remembered one still being put
  // back.
  void readerMoved();
  // The memory itself is moving the list (its scroll updates are not the reader's).
  bool restoring() const { return _restoring; }

 private:
  QString key() const;
  static QCoro::Task<void> settle(async::LifetimeToken alive, HistoryScrollMemory* self);

  ConversationHistoryModel& _model;
  HistoryListViewport* _viewport = nullptr;
  std::shared_ptr<services::ScrollOffsets> _offsets;
  std::optional<double> _pending;
  bool _restoring = false;
  bool _settling = false;
  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::chats
