#include "features/chats/presentation/conversation/history_scroll_memory.h"

#include "features/chats/presentation/conversation/conversation_history_model.h"
#include "features/chats/presentation/conversation/history_list_viewport.h"

#include <QQuickItem>

#include <algorithm>

namespace velmo::chats {

namespace {

// The list's scroll range with its margins: the top is the oldest loaded end, the bottom the newest.
struct ScrollRange {
  double top = 0;
  double bottom = 0;
};

ScrollRange scrollRangeOf(const QQuickItem* list) {
  const double top = historyListReal(list, "originY") - historyListReal(list, "topMargin");
  const double bottom = historyListReal(list, "originY") + historyListReal(list, "contentHeight") +
                        historyListReal(list, "bottomMargin") - list->height();
  return {top, std::max(top, bottom)};
}

}  // namespace

QString HistoryScrollMemory::key() const { return QStringLiteral("timeline-") + _model.chatId(); }

void HistoryScrollMemory::start(std::shared_ptr<services::ScrollOffsets> offsets, HistoryListViewport& viewport) {
  _lifetime.invalidate();
  _offsets = std::move(offsets);
  _viewport = &viewport;
  _pending = _offsets->read(key());
  _settling = false;
}

void HistoryScrollMemory::readerMoved() {
  _pending.reset();
  remember();
}

void HistoryScrollMemory::remember() {
  QQuickItem* view = _model.view();
  if (_pending || !_offsets || !view || _model.chatId().isEmpty() || _model.timelineState().messages.isEmpty()) return;
  if (!_viewport || !_viewport->metrics()) return;
  const ScrollRange range = scrollRangeOf(view);
  _offsets->write(key(), std::max(0.0, range.bottom - historyListReal(view, "contentY")));
}

void HistoryScrollMemory::restore() {
  ConversationHistoryController* controller = _model.controller();
  if (!_pending || !controller || !_viewport) return;
  const QVariant jump = _model.jumpMessageId();
  const bool routeMessage = jump.isValid() && !jump.toString().isEmpty();
  if (routeMessage || controller->jumping() || controller->unreadRestorePending()) {
    _pending.reset();
    return;
  }
  const ChatTimelineState& state = _model.timelineState();
  if (!state.loaded) return;
  if (_model.rows().isEmpty()) {
    _pending.reset();
    return;
  }
  if (!_viewport->metrics()) return;
  QQuickItem* list = _model.view();
  const ScrollRange range = scrollRangeOf(list);
  _restoring = true;
  list->setProperty("contentY", std::clamp(range.bottom - *_pending, range.top, range.bottom));
  _restoring = false;
  // Until the window reaches that far, older pages load as the reader nears the top and each
  // layout moves on toward the offset; a history shorter than it ends at its oldest message.
  const bool reached = range.bottom - range.top >= *_pending || !state.nextBeforeId || state.failure;
  if (reached && !_settling) {
    _settling = true;
    settle(_lifetime.token(), this);
  }
}

QCoro::Task<void> HistoryScrollMemory::settle(async::LifetimeToken alive, HistoryScrollMemory* self) {
  // The list places itself at its newest end as its first rows lay out: hold the offset until
  // the layout stops moving (a few frames at most), then let the reader have the list.
  std::optional<double> lastBottom;
  for (int frame = 0; frame < 5; ++frame) {
    co_await self->_viewport->afterFrame();
    if (!alive || !self->_pending || !self->_model.view()) co_return;
    const double bottom = scrollRangeOf(self->_model.view()).bottom;
    self->restore();
    if (!alive || !self->_pending) co_return;
    if (lastBottom && *lastBottom == bottom) break;
    lastBottom = bottom;
  }
  self->_settling = false;
  self->_pending.reset();
  self->remember();
}

}  // namespace velmo::chats
