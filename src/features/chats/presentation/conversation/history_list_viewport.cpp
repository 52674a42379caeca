#include "features/chats/presentation/conversation/history_list_viewport.h"

#include "features/chats/presentation/conversation/conversation_history_model.h"

#include <QQuickWindow>
#include <QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace velmo::chats {

namespace {

constexpr int kPositionCenter = 1;  // ListView.Center
// Frames a jump waits at most for its row to stop moving.
constexpr int kSettleFrames = 4;

}  // namespace

double historyListReal(const QObject* object, const char* name) { return object->property(name).toDouble(); }

QQuickItem* HistoryListViewport::view() const { return _model.view(); }

double HistoryListViewport::endY() const {
  QQuickItem* list = view();
  return historyListReal(list, "originY") + historyListReal(list, "contentHeight") - list->height();
}

std::optional<HistoryMetrics> HistoryListViewport::metrics() const {
  QQuickItem* list = view();
  if (!list || list->height() <= 0 || _model.rows().isEmpty()) return std::nullopt;
  const double y = historyListReal(list, "contentY");
  const double origin = historyListReal(list, "originY");
  return HistoryMetrics{std::max(0.0, endY() - y), std::max(0.0, y - origin)};
}

std::optional<HistoryMetrics> HistoryListViewport::laidOutMetrics() {
  // The list takes its model's changes at its next polish: until then its content height and
  // origin leave out rows that just came. Laid out now (work the coming frame would do anyway).
  if (QQuickItem* list = view()) list->ensurePolished();
  return metrics();
}

QQuickItem* HistoryListViewport::itemAt(int index) const {
  QQuickItem* list = view();
  if (!list || index < 0) return nullptr;
  QQuickItem* item = nullptr;
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
  return item;
}

std::optional<QRectF> HistoryListViewport::rowRect(int index) const {
  QQuickItem* item = itemAt(index);
  if (!item || item->width() <= 0 || item->height() <= 0 || !item->isVisible()) return std::nullopt;
  return item->mapRectToItem(view(), QRectF(0, 0, item->width(), item->height()));
}

bool HistoryListViewport::isRowVisible(const QString& rowId) const {
  QQuickItem* list = view();
  if (!list || list->width() <= 0 || list->height() <= 0) return false;
  const auto rect = rowRect(_model.indexOf(rowId));
  if (!rect) return false;
  return rect->right() > 0 && list->width() > rect->left() && rect->bottom() > 0 && list->height() > rect->top();
}

std::optional<HistoryAnchor> HistoryListViewport::captureAnchor() const {
  QQuickItem* list = view();
  if (!list || list->height() <= 0) return std::nullopt;
  for (int i = 0; i < _model.rows().size(); ++i) {
    const auto rect = rowRect(i);
    if (!rect) continue;
    if (rect->bottom() > 0 && list->height() > rect->top()) {
      return HistoryAnchor{_model.rows()[i]->id(), list->height() - rect->bottom()};
    }
  }
  return std::nullopt;
}

QCoro::Task<void> HistoryListViewport::scrollToMessage(QString messageId, int generation) {
  return scrollTo(_lifetime.token(), this, std::move(messageId), generation);
}

QCoro::Task<void> HistoryListViewport::scrollTo(async::LifetimeToken alive, HistoryListViewport* self, QString messageId,
                                               int generation) {
  co_await self->afterFrame();
  if (!alive || !self->current(generation) || !self->view()) co_return;
  const int index = self->_model.indexOf(messageId);
  if (index < 0) co_return;
  QMetaObject::invokeMethod(self->view(), "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, kPositionCenter));
  co_await self->afterFrame();
  if (!alive || !self->current(generation) || !self->view()) co_return;
  self->bringWholeIntoView(self->_model.indexOf(messageId));
  // The jump is over for the controller here (a message sent now must be followed); the row is
  // still watched for a few frames without holding it.
  settle(alive, self, messageId, generation);
}

QCoro::Task<void> HistoryListViewport::settle(async::LifetimeToken alive, HistoryListViewport* self, QString messageId,
                                              int generation) {
  // Centring works from estimated heights: near the oldest end the rows above settle to their
  // real heights a frame or two later and push the row under the top edge, with contentY
  // unchanged. The row is brought whole into view again until the reader or the controller
  // moves the list itself.
  for (int frame = 0; frame < kSettleFrames; ++frame) {
    if (!self->view()) co_return;
    const double left = historyListReal(self->view(), "contentY");
    co_await self->afterFrame();
    if (!alive || !self->current(generation) || !self->view()) co_return;
    if (std::abs(historyListReal(self->view(), "contentY") - left) >= 0.5) co_return;
    if (self->view()->property("moving").toBool()) co_return;
    self->bringWholeIntoView(self->_model.indexOf(messageId));
  }
}

bool HistoryListViewport::bringWholeIntoView(int index) {
  const auto rect = rowRect(index);
  QQuickItem* list = view();
  if (!rect || !list) return false;
  // A row taller than the list shows its top.
  double shift = 0;
  if (rect->top() < 0 || rect->height() > list->height()) {
    shift = rect->top();
  } else if (rect->bottom() > list->height()) {
    shift = rect->bottom() - list->height();
  }
  if (std::abs(shift) < 0.5) return false;
  const double y = historyListReal(list, "contentY");
  const double top = historyListReal(list, "originY") - historyListReal(list, "topMargin");
  const double target = std::clamp(y + shift, top, std::max(top, endY() + historyListReal(list, "bottomMargin")));
  if (std::abs(target - y) < 0.5) return false;
  list->setProperty("contentY", target);
  return true;
}

QCoro::Task<void> HistoryListViewport::restorePosition(std::optional<HistoryAnchor> anchor, int generation,
                                                      double fromNewest) {
  return restore(_lifetime.token(), this, std::move(anchor), generation, fromNewest);
}

QCoro::Task<void> HistoryListViewport::restore(async::LifetimeToken alive, HistoryListViewport* self,
                                              std::optional<HistoryAnchor> anchor, int generation, double fromNewest) {
  co_await self->afterFrame();
  if (!alive || !self->current(generation) || !self->view()) co_return;
  QQuickItem* list = self->view();
  const double origin = historyListReal(list, "originY");
  list->setProperty("contentY", std::clamp(self->endY() - fromNewest, origin, std::max(origin, self->endY())));
  if (!anchor) co_return;
  co_await self->afterFrame();
  if (!alive || !self->current(generation) || !self->view()) co_return;
  if (!self->rowRect(self->_model.indexOf(anchor->messageId))) {
    co_await scrollTo(alive, self, anchor->messageId, generation);
    if (!alive || !self->current(generation) || !self->view()) co_return;
  }
  const auto rect = self->rowRect(self->_model.indexOf(anchor->messageId));
  if (!rect) co_return;
  list = self->view();
  const double shift = rect->bottom() - (list->height() - anchor->offsetFromBottom);
  const double y = historyListReal(list, "contentY") + shift;
  const double listOrigin = historyListReal(list, "originY");
  list->setProperty("contentY", std::clamp(y, listOrigin, std::max(listOrigin, self->endY())));
}

void HistoryListViewport::scrollToLatest() { emit _model.latestRequested(); }

QCoro::Task<void> HistoryListViewport::afterFrame() { return frameEnd(QPointer<QQuickItem>(view())); }

QCoro::Task<void> HistoryListViewport::frameEnd(QPointer<QQuickItem> item) {
  QPointer<QQuickWindow> window = item ? item->window() : nullptr;
  if (!window || !window->isExposed()) {
    // Without frames the next event-loop turn stands in for the frame end.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    co_return;
  }
  window->update();
  // Resumes at the frame end, when the window goes, or after a quarter of a second without a
  // frame, whichever comes first. The timer lives in this coroutine, so a window destroyed
  // meanwhile never leaves the wait suspended (awaiting the window's own signal would).
  QTimer wake;
  wake.setSingleShot(true);
  QObject::connect(window.data(), &QQuickWindow::afterFrameEnd, &wake, [&wake] { wake.start(0); });
  QObject::connect(window.data(), &QObject::destroyed, &wake, [&wake] { wake.start(0); });
  wake.start(250);
  co_await wake;
}

bool HistoryListViewport::active() const {
  QQuickItem* list = view();
  return list && list->isVisible() && list->window() && list->window()->isVisible();
}

bool HistoryListViewport::current(int generation) const {
  return _model.controller() && _model.controller()->isCurrent(generation);
}

}  // namespace velmo::chats
