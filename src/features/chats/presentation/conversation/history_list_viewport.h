#pragma once

#include "core/async/lifetime.h"
#include "features/chats/presentation/conversation/conversation_history_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>

#include <optional>

namespace velmo::chats {

class ConversationHistoryModel;

// A list item's number property (the ListView's contentY, originY, ...).
double historyListReal(const QObject* object, const char* name);

// The ListView of a conversation's history as its controller sees it: the model's rows in the
// model's `view`. The list runs bottom to top: its end (the largest contentY) shows the newest row
// at the bottom.
class HistoryListViewport final : public HistoryViewport {
 public:
  explicit HistoryListViewport(ConversationHistoryModel& model) : _model(model) {}

  QQuickItem* view() const;
  // The contentY that shows the newest end.
  double endY() const;

  std::optional<HistoryMetrics> metrics() const override;
  std::optional<HistoryMetrics> laidOutMetrics() override;
  bool isRowVisible(const QString& rowId) const override;
  std::optional<HistoryAnchor> captureAnchor() const override;
  QCoro::Task<void> scrollToMessage(QString messageId, int generation) override;
  QCoro::Task<void> restorePosition(std::optional<HistoryAnchor> anchor, int generation, double fromNewest) override;
  void scrollToLatest() override;
  QCoro::Task<void> afterFrame() override;
  bool active() const override;

  // Resumes at the end of the next frame of the item's window (the next event-loop turn stands in
  // while the window shows no frames).
  static QCoro::Task<void> frameEnd(QPointer<QQuickItem> item);

 private:
  QQuickItem* itemAt(int index) const;
  std::optional<QRectF> rowRect(int index) const;
  // Scrolls the least that shows the row whole; false when it already shows or cannot move.
  bool bringWholeIntoView(int index);
  bool current(int generation) const;
  static QCoro::Task<void> scrollTo(async::LifetimeToken alive, HistoryListViewport* self, QString messageId,
                                    int generation);
  static QCoro::Task<void> settle(async::LifetimeToken alive, HistoryListViewport* self, QString messageId,
                                  int generation);
  static QCoro::Task<void> restore(async::LifetimeToken alive, HistoryListViewport* self,
                                   std::optional<HistoryAnchor> anchor, int generation, double fromNewest);

  ConversationHistoryModel& _model;
  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::chats
