#pragma once

#include "core/state/provider_scope.h"
#include "features/chats/presentation/chat_list/chat_swipe_controller.h"
#include "features/chats/presentation/chat_list/chat_swipe_motion.h"

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmo::chats {

// One swipe row for QML: the view animates `slide` (QML holds the animation) and reports ticks and
// finished settles; the phase machine above decides, and this object keeps the open-row state in
// step. `settle` asks the view to animate to a target; `execute` asks it to run an action and to
// call executeFinished when the action is done (failed or not).
class ChatSwipeRowModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
  Q_PROPERTY(double rowWidth READ rowWidth WRITE setRowWidth NOTIFY geometryChanged)
  Q_PROPERTY(double actionWidth READ actionWidth NOTIFY geometryChanged)
  Q_PROPERTY(double slide READ slide NOTIFY slideChanged)
  Q_PROPERTY(QString phase READ phaseName NOTIFY slideChanged)
  Q_PROPERTY(bool executing READ executing NOTIFY slideChanged)
  // The revealed side: action names left to right, and the panel's width.
  Q_PROPERTY(QStringList sideActions READ sideActions NOTIFY slideChanged)
  Q_PROPERTY(double panelWidth READ panelWidth NOTIFY slideChanged)

 public:
  explicit ChatSwipeRowModel(QObject* parent = nullptr);
  ~ChatSwipeRowModel() override;

  QString chatId() const { return _chatId; }
  void setChatId(const QString& chatId);
  bool busy() const { return _busy; }
  void setBusy(bool busy);
  double rowWidth() const { return _motion.geometry().width; }
  void setRowWidth(double width);
  double actionWidth() const { return _motion.geometry().actionWidth; }
  double slide() const { return _motion.slide(); }
  QString phaseName() const;
  bool executing() const { return _motion.phase() == ChatSwipePhase::executing; }
  QStringList sideActions() const;
  double panelWidth() const { return chatSwipePanelWidth(_motion.slide(), _motion.geometry().actionWidth); }

  // Whether a drag may start at `x` within the row.
  Q_INVOKABLE bool acceptsPointer(double x) const { return !_busy && !executing() && chatSwipeAcceptsPointer(x, rowWidth()); }
  Q_INVOKABLE void dragStart();
  // True when this update armed the full swipe for the first time in the drag (a haptic).
  Q_INVOKABLE bool dragUpdate(double delta);
  Q_INVOKABLE void dragEnd(double velocity);
  // A cancelled drag, a tap outside, the row turning busy.
  Q_INVOKABLE void close();
  // A tap on a revealed button.
  Q_INVOKABLE void tap(const QString& action);
  Q_INVOKABLE void setSlide(double slide);
  Q_INVOKABLE void settleFinished(int generation);
  Q_INVOKABLE void executeFinished();
  // {armed, progress, stretch, widthShare} of a revealed button.
  Q_INVOKABLE QVariantMap buttonState(const QString& action) const;

  void classBegin() override {}
  void componentComplete() override;

  const ChatSwipeMotion& motion() const { return _motion; }

 signals:
  void chatIdChanged();
  void busyChanged();
  void geometryChanged();
  void slideChanged();
  void settle(int generation, double target);
  // Slide the row to `target` at once is not wanted: animate there (a full swipe leaving).
  void slideOut(double target);
  void execute(const QString& action);

 private:
  void requestSettle(double target);
  void closeController();
  void onOpenRow(const std::optional<QString>& open);
  void startExecute(ChatAction action, bool fullSwipe);

  QString _chatId;
  bool _busy = false;
  bool _complete = false;
  ChatSwipeMotion _motion;
  state::ProviderScope* _scope = nullptr;
  state::Subscription<std::optional<QString>> _open;
};

}  // namespace velmo::chats
