#pragma once

#include "features/chats/presentation/chat_list/chat_row_rules.h"

#include "core/state/provider.h"
#include "core/state/provider_scope.h"

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The mobile swipe row's decisions, without the animation itself: the sizes for a row width, the
// rubber band past the width, where a release settles, and the phases of one row. The view
// animates `slide` and reports ticks and finished settles back.
namespace velmo::chats {

enum class ChatSwipePhase { closed, revealing, armed, executing, returning, open };

// The sizes of a row `width` wide.
struct ChatSwipeGeometry {
  double width = 1;
  // The revealed actions' width: min(0.68 × width, 216).
  double actionWidth = 1;

  static ChatSwipeGeometry forWidth(double width);
  // How far an outward drag must go to arm the full swipe.
  double armThreshold() const;
  // The finger's offset is clamped to ±1.25 × width.
  double clampDrag(double offset) const;
  // Where the row is drawn for a finger offset: past the width it moves at 12 % of the finger.
  double visualOffset(double dragOffset) const;
};

// Whether a row's drag may start at `x` within a row `width` wide: drags that start within 32 px
// of either edge belong to the folder pager (exactly 32 px from an edge is the row's).
bool chatSwipeAcceptsPointer(double x, double width);
// A release flung against the side the row sits on (at least 550 px/s).
bool chatSwipeFlungBack(double slide, double velocity);
// Where a release that does not execute settles: ±actionWidth (open) or 0.
double chatSwipeSettledTarget(double slide, double velocity, double actionWidth);
// The actions behind a row moved right (positive) or left (negative), left to right, and the
// side's main action (run by a full swipe).
QList<ChatAction> chatSwipeSideActions(double slide);
ChatAction chatSwipeMainAction(double slide);

// One revealed button's share of the panel and its look at an offset.
struct ChatSwipeButtonState {
  bool armed = false;
  double progress = 0;  // 0 to 1
  double stretch = 1;   // the main action widens past actionWidth
  int widthShare = 100;  // proportional share of the panel: round(stretch × 100)
};
ChatSwipeButtonState chatSwipeButtonState(ChatAction action, double slide, double actionWidth, ChatSwipePhase phase);
// The panel's width: max(actionWidth, |slide|); 0 when the row is closed.
double chatSwipePanelWidth(double slide, double actionWidth);

// The phase machine of one swipe row. Settles are numbered: a settle whose number is no longer
// current when its animation ends does not finish.
class ChatSwipeMotion {
 public:
  // What a release asks of the row.
  struct Release {
    enum class Kind { settle, execute } kind = Kind::settle;
    double target = 0;                      // the settle's target
    std::optional<ChatAction> action;       // the full swipe's action
    bool closeController = false;           // the row is closing: clear it in the controller
  };
  struct Settle {
    int generation = 0;
    double target = 0;
  };

  void layout(double width) { _geometry = ChatSwipeGeometry::forWidth(width); }
  const ChatSwipeGeometry& geometry() const { return _geometry; }
  ChatSwipePhase phase() const { return _phase; }
  double slide() const { return _slide; }
  double dragOffset() const { return _drag; }
  double settleTarget() const { return _settleTarget; }
  int settleGeneration() const { return _generation; }

  // False while executing (the drag is ignored); the caller then claims the controller for the row.
  bool dragStart();
  // Moves the row by the horizontal delta; true when this update armed the full swipe for the
  // first time in this drag (the moment for a selection haptic).
  bool dragUpdate(double delta);
  // Nothing while executing.
  std::optional<Release> dragEnd(double velocity);

  // Starts a settle towards `target`; the view animates slide there (220 ms, 1 − (1 − t)²) and
  // calls settleFinished with the returned generation.
  Settle settle(double target);
  void settleFinished(int generation);
  // A tick of the slide animation.
  void setSlide(double slide) { _slide = slide; }

  // A full swipe or a tap on a revealed button; false (ignored) while busy or executing. For a
  // full swipe the row slides out to ±width.
  bool beginExecute(bool busy, bool fullSwipe);
  // The action ended, done or failed: the row settles back to 0 (the caller closes the controller).
  Settle finishExecute();

  // A tap outside, a cancelled drag, the row turning busy, or another row opening: settles to 0
  // unless executing.
  std::optional<Settle> close();
  // The view is gone: no settle finishes.
  void dispose() { ++_generation; }

 private:
  ChatSwipeGeometry _geometry;
  ChatSwipePhase _phase = ChatSwipePhase::closed;
  double _slide = 0;
  double _drag = 0;
  double _settleTarget = 0;
  bool _hapticGiven = false;
  int _generation = 0;
};

// The one row whose actions are open (at most one at a time). It starts over, closed, when the
// session changes or the catalog's filter, query or archive view changes, and closes when its chat
// leaves the catalog.
class ChatSwipeController : public state::StateController<std::optional<QString>> {
 public:
  // Clears the state only when it holds `chatId`.
  void close(const QString& chatId);
  void closeAll();
  // A drag started on the row of `chatId`.
  void open(const QString& chatId);

 protected:
  std::optional<QString> build(state::Ref& ref) override;
};

extern const state::StateProvider<ChatSwipeController> chatSwipeProvider;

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
