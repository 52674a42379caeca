/*
 * Turns finger movement into a row offset, a phase and a decision on release. A drag runs
 * dragStart, dragUpdate for each delta, then dragEnd, which only returns a decision; the caller
 * acts on it through beginExecute or settle. The raw finger offset and the drawn offset are kept
 * apart, so damping is computed afresh from the finger's position. Executing locks out drags and
 * closes until finishExecute.
 */
#include "features/chats/presentation/chat_list/chat_swipe_motion.h"

#include <algorithm>
#include <cmath>

namespace velmo::chats {

namespace {

constexpr double kFlingVelocity = 550;

int sign(double value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

// x × percent / 100, exact for whole pixels and whole percentages (0.68 × 300 is not 204 in
// binary floating point, and a threshold one ulp high would refuse a drag of exactly 232).
double percentOf(double value, int percent) { return value * percent / 100; }

}  // namespace

ChatSwipeGeometry ChatSwipeGeometry::forWidth(double width) {
  return {width, std::min(percentOf(width, 68), 216.0)};
}

double ChatSwipeGeometry::armThreshold() const {
  // Width 300 gives actionWidth 204 and max(232, 216), so 232. At width 100 the 28 px margin would
  // ask for 96, and the 90 % cap brings it to 90, within the row.
  return std::min(percentOf(width, 90), std::max(actionWidth + 28, percentOf(width, 72)));
}

double ChatSwipeGeometry::clampDrag(double offset) const {
  return std::clamp(offset, -1.25 * width, 1.25 * width);
}

double ChatSwipeGeometry::visualOffset(double dragOffset) const {
  const double m = std::abs(dragOffset);
  // At width 300 a finger offset of 350 draws at 306.
  const double visual = m <= width ? m : width + (m - width) * 0.12;
  return visual * sign(dragOffset);
}

bool chatSwipeAcceptsPointer(double x, double width) { return x >= 32 && x <= width - 32; }

bool chatSwipeFlungBack(double slide, double velocity) {
  return std::abs(velocity) >= kFlingVelocity && sign(velocity) != sign(slide);
}

double chatSwipeSettledTarget(double slide, double velocity, double actionWidth) {
  // A fast release follows its direction alone, however short the drag; a slow one needs 28 % of
  // actionWidth, so 57.12 for 204.
  if (std::abs(velocity) >= kFlingVelocity) return sign(velocity) == sign(slide) ? actionWidth * sign(slide) : 0;
  return std::abs(slide) >= percentOf(actionWidth, 28) ? actionWidth * sign(slide) : 0;
}

QList<ChatAction> chatSwipeSideActions(double slide) {
  if (slide > 0) return {ChatAction::unread, ChatAction::pin};
  if (slide < 0) return {ChatAction::mute, ChatAction::delete_, ChatAction::archive};
  return {};
}

ChatAction chatSwipeMainAction(double slide) { return slide >= 0 ? ChatAction::unread : ChatAction::archive; }

ChatSwipeButtonState chatSwipeButtonState(ChatAction action, double slide, double actionWidth, ChatSwipePhase phase) {
  ChatSwipeButtonState state;
  const double m = std::abs(slide);
  // chatSwipeMainAction answers unread for 0 as well, so a closed row has to be excluded here.
  const bool main = slide != 0 && action == chatSwipeMainAction(slide);
  state.armed = phase == ChatSwipePhase::armed && main;
  state.progress = std::clamp(m / actionWidth, 0.0, 1.0);
  // With actionWidth 204 and slide 252 the stretch is 1 + 48 / 24 = 3, a share of 300 against 100
  // for its neighbours.
  state.stretch = main && m > actionWidth ? 1 + (m - actionWidth) / 24 : 1;
  state.widthShare = int(std::lround(state.stretch * 100));
  return state;
}

double chatSwipePanelWidth(double slide, double actionWidth) {
  return slide == 0 ? 0 : std::max(actionWidth, std::abs(slide));
}

bool ChatSwipeMotion::dragStart() {
  if (_phase == ChatSwipePhase::executing) return false;
  // Retires a settle still animating, so its late finish cannot overwrite this drag.
  ++_generation;
  _drag = _slide;
  _hapticGiven = false;
  _phase = ChatSwipePhase::revealing;
  return true;
}

bool ChatSwipeMotion::dragUpdate(double delta) {
  if (_phase == ChatSwipePhase::executing) return false;
  _drag = _geometry.clampDrag(_drag + delta);
  // Pulling back disarms even beyond the threshold; a zero delta counts as outward, so a resting
  // finger stays armed.
  const bool outward = delta == 0 || sign(delta) == sign(_drag);
  const bool armed = std::abs(_drag) >= _geometry.armThreshold() && outward;
  _phase = armed ? ChatSwipePhase::armed : ChatSwipePhase::revealing;
  bool haptic = false;
  if (armed && !_hapticGiven) {
    _hapticGiven = true;
    haptic = true;
  }
  _slide = _geometry.visualOffset(_drag);
  return haptic;
}

std::optional<ChatSwipeMotion::Release> ChatSwipeMotion::dragEnd(double velocity) {
  if (_phase == ChatSwipePhase::executing) return std::nullopt;
  if (_phase == ChatSwipePhase::armed && !chatSwipeFlungBack(_slide, velocity)) {
    return Release{Release::Kind::execute, 0, chatSwipeMainAction(_slide), false};
  }
  const double target = chatSwipeSettledTarget(_slide, velocity, _geometry.actionWidth);
  return Release{Release::Kind::settle, target, std::nullopt, target == 0};
}

ChatSwipeMotion::Settle ChatSwipeMotion::settle(double target) {
  ++_generation;
  _phase = ChatSwipePhase::returning;
  _settleTarget = target;
  return {_generation, target};
}

void ChatSwipeMotion::settleFinished(int generation) {
  if (generation != _generation) return;
  _slide = _settleTarget;
  _drag = _settleTarget;
  _phase = _settleTarget != 0 ? ChatSwipePhase::open : ChatSwipePhase::closed;
}

bool ChatSwipeMotion::beginExecute(bool busy, bool fullSwipe) {
  if (busy || _phase == ChatSwipePhase::executing) return false;
  _phase = ChatSwipePhase::executing;
  if (fullSwipe) _settleTarget = sign(_slide) * _geometry.width;
  return true;
}

// Goes to settle directly, since close refuses while the phase is executing.
ChatSwipeMotion::Settle ChatSwipeMotion::finishExecute() { return settle(0); }

std::optional<ChatSwipeMotion::Settle> ChatSwipeMotion::close() {
  if (_phase == ChatSwipePhase::executing) return std::nullopt;
  return settle(0);
}

}  // namespace velmo::chats
