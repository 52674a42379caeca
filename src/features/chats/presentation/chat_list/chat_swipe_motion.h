#pragma once

// The mobile swipe row's decisions, without the animation itself: the sizes for a row width, the
// rubber band past the width, where a release settles, and the phases of one row. The view
// animates `slide` and reports ticks and finished settles back.

#include "features/chats/presentation/chat_list/chat_row_rules.h"

#include <QList>
#include <QString>

#include <optional>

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

}  // namespace velmo::chats
