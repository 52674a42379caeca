/*
 * Turns the drags, taps and animation reports of a mobile chat row into phases, offsets and
 * requests to the view. ChatSwipeMotion holds one row's state and decides; ChatSwipeRowModel
 * passes QML's calls to it and emits what the view must do: settle, slide out or run an action. A
 * settle is answered with settleFinished() and its generation, an execute with executeFinished().
 * The shared controller stores the id of the open row; starting a drag writes it there, and other
 * rows hear the change and close.
 */
#include "features/chats/presentation/chat_list/chat_swipe.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "core/session/client_session.h"
#include "features/chats/application/chat_catalog_controller.h"
#include "features/chats/application/chat_providers.h"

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

// The cap takes over at about 318 px: a 300 px row reveals 204, a 400 px row 216 instead of 272.
ChatSwipeGeometry ChatSwipeGeometry::forWidth(double width) {
  return {width, std::min(percentOf(width, 68), 216.0)};
}

// The threshold lies at least 28 px past the open position, unless 90 % of the width is less.
// Width 300 gives max(232, 216) = 232, width 400 gives max(244, 288) = 288, and width 100 gives 90
// instead of 96.
double ChatSwipeGeometry::armThreshold() const {
  return std::min(percentOf(width, 90), std::max(actionWidth + 28, percentOf(width, 72)));
}

double ChatSwipeGeometry::clampDrag(double offset) const {
  return std::clamp(offset, -1.25 * width, 1.25 * width);
}

// At width 300 a finger offset of 350 draws the row at 300 + 50 × 0.12 = 306; the sign is put back
// at the end.
double ChatSwipeGeometry::visualOffset(double dragOffset) const {
  const double m = std::abs(dragOffset);
  const double visual = m <= width ? m : width + (m - width) * 0.12;
  return visual * sign(dragOffset);
}

bool chatSwipeAcceptsPointer(double x, double width) { return x >= 32 && x <= width - 32; }

bool chatSwipeFlungBack(double slide, double velocity) {
  return std::abs(velocity) >= kFlingVelocity && sign(velocity) != sign(slide);
}

// A fast release is decided by direction alone, however short the drag. A slow one opens from 28 %
// of the actions' width: with 204 that is 57.12, so 57 closes and 58 opens.
double chatSwipeSettledTarget(double slide, double velocity, double actionWidth) {
  if (std::abs(velocity) >= kFlingVelocity) return sign(velocity) == sign(slide) ? actionWidth * sign(slide) : 0;
  return std::abs(slide) >= percentOf(actionWidth, 28) ? actionWidth * sign(slide) : 0;
}

// The main action sits at the outer edge: first when the row moves right, last when it moves left.
// Keep this in step with chatSwipeMainAction().
QList<ChatAction> chatSwipeSideActions(double slide) {
  if (slide > 0) return {ChatAction::unread, ChatAction::pin};
  if (slide < 0) return {ChatAction::mute, ChatAction::delete_, ChatAction::archive};
  return {};
}

ChatAction chatSwipeMainAction(double slide) { return slide >= 0 ? ChatAction::unread : ChatAction::archive; }

ChatSwipeButtonState chatSwipeButtonState(ChatAction action, double slide, double actionWidth, ChatSwipePhase phase) {
  ChatSwipeButtonState state;
  const double m = std::abs(slide);
  const bool main = slide != 0 && action == chatSwipeMainAction(slide);
  state.armed = phase == ChatSwipePhase::armed && main;
  state.progress = std::clamp(m / actionWidth, 0.0, 1.0);
  // Each 24 px past the actions' width adds one more normal share: at 240 with an actionWidth of
  // 216 the stretch is 2 and the share 200.
  state.stretch = main && m > actionWidth ? 1 + (m - actionWidth) / 24 : 1;
  state.widthShare = int(std::lround(state.stretch * 100));
  return state;
}

double chatSwipePanelWidth(double slide, double actionWidth) {
  return slide == 0 ? 0 : std::max(actionWidth, std::abs(slide));
}

bool ChatSwipeMotion::dragStart() {
  if (_phase == ChatSwipePhase::executing) return false;
  // Makes a settle that is still animating stale, so its end cannot move the row under the finger.
  ++_generation;
  // Picks the row up where it is drawn, also when it is open or halfway through a settle.
  _drag = _slide;
  _hapticGiven = false;
  _phase = ChatSwipePhase::revealing;
  return true;
}

bool ChatSwipeMotion::dragUpdate(double delta) {
  if (_phase == ChatSwipePhase::executing) return false;
  _drag = _geometry.clampDrag(_drag + delta);
  // Turning back disarms at once, even past the threshold: with a threshold of 232, a step from
  // 240 to 238 disarms. A zero delta counts as outward and keeps the row armed.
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

// Only decides and leaves the phase as it is; the caller carries out the release through
// beginExecute() or settle(). An armed row flung back falls through to a settle at 0.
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

// Runs only for the latest settle. It sets the offset to the exact target, whatever the last
// animation tick was, and brings the finger offset in line with it.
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

// Calls settle() directly because close() refuses while executing.
ChatSwipeMotion::Settle ChatSwipeMotion::finishExecute() { return settle(0); }

std::optional<ChatSwipeMotion::Settle> ChatSwipeMotion::close() {
  if (_phase == ChatSwipePhase::executing) return std::nullopt;
  return settle(0);
}

// The id check keeps a late close from one row from clearing another row that has opened since.
void ChatSwipeController::close(const QString& chatId) {
  if (state() == chatId) setState(std::nullopt);
}

void ChatSwipeController::closeAll() {
  if (state()) setState(std::nullopt);
}

void ChatSwipeController::open(const QString& chatId) {
  if (state() != chatId) setState(chatId);
}

std::optional<QString> ChatSwipeController::build(state::Ref& ref) {
  ref.watch(sessionControllerProvider);
  // Selects three fields, so other catalog changes do not restart the build and close the row; the
  // listener below handles a chat that has left.
  ref.watch(chatCatalogProvider, [](const ChatCatalogState& catalog) {
    return std::make_tuple(catalog.filter, catalog.query, catalog.archive);
  });
  // The listener lives as long as this build; the controller outlives every build.
  ref.listen(chatCatalogProvider, [this](const ChatCatalogState&, const ChatCatalogState& next) {
    const std::optional<QString> open = state();
    if (open && !next.find(*open)) setState(std::nullopt);
  });
  return std::nullopt;
}

const state::StateProvider<ChatSwipeController> chatSwipeProvider{state::Lifetime::kept};

ChatSwipeRowModel::ChatSwipeRowModel(QObject* parent) : QObject(parent) {}

ChatSwipeRowModel::~ChatSwipeRowModel() { _motion.dispose(); }

void ChatSwipeRowModel::setChatId(const QString& chatId) {
  if (chatId == _chatId) return;
  _chatId = chatId;
  emit chatIdChanged();
}

void ChatSwipeRowModel::setBusy(bool busy) {
  if (busy == _busy) return;
  _busy = busy;
  emit busyChanged();
  // A row that is executing stays as it is, because close() returns early then; executeFinished()
  // brings it back.
  if (busy) close();
}

void ChatSwipeRowModel::setRowWidth(double width) {
  // Rejecting zero and negative widths keeps actionWidth positive, which chatSwipeButtonState()
  // divides by.
  if (width <= 0 || width == rowWidth()) return;
  _motion.layout(width);
  emit geometryChanged();
}

QString ChatSwipeRowModel::phaseName() const {
  switch (_motion.phase()) {
    case ChatSwipePhase::closed: return QStringLiteral("closed");
    case ChatSwipePhase::revealing: return QStringLiteral("revealing");
    case ChatSwipePhase::armed: return QStringLiteral("armed");
    case ChatSwipePhase::executing: return QStringLiteral("executing");
    case ChatSwipePhase::returning: return QStringLiteral("returning");
    case ChatSwipePhase::open: return QStringLiteral("open");
  }
  return {};
}

QStringList ChatSwipeRowModel::sideActions() const {
  QStringList names;
  for (ChatAction action : chatSwipeSideActions(_motion.slide())) names << chatActionName(action);
  return names;
}

void ChatSwipeRowModel::componentComplete() {
  _complete = true;
  _scope = services::providerScopeOrWarn(this, "ChatSwipeRowModel");
  if (!_scope) return;
  try {
    _open = _scope->subscribe(chatSwipeProvider, [this](const std::optional<QString>&, const std::optional<QString>& next) {
      onOpenRow(next);
    });
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("chat swipe row"));
  }
}

void ChatSwipeRowModel::onOpenRow(const std::optional<QString>& open) {
  // Another row opened, or all closed.
  if (open == _chatId || executing()) return;
  // Rows at rest stay still; without this check every closed row would start a settle whenever
  // another one opens.
  if (_motion.phase() == ChatSwipePhase::closed && _motion.slide() == 0) return;
  requestSettle(0);
}

void ChatSwipeRowModel::requestSettle(double target) {
  const ChatSwipeMotion::Settle settle = _motion.settle(target);
  emit slideChanged();
  // The local variable hides the signal of the same name, hence this->.
  emit this->settle(settle.generation, settle.target);
}

void ChatSwipeRowModel::closeController() {
  if (_scope) _scope->read(chatSwipeProvider.controller())->close(_chatId);
}

void ChatSwipeRowModel::dragStart() {
  if (_busy || !_motion.dragStart()) return;
  emit slideChanged();
  // Other rows react to this in onOpenRow() by closing; this row ignores it because the id is its
  // own.
  if (_scope) _scope->read(chatSwipeProvider.controller())->open(_chatId);
}

bool ChatSwipeRowModel::dragUpdate(double delta) {
  if (executing()) return false;
  const bool haptic = _motion.dragUpdate(delta);
  emit slideChanged();
  return haptic;
}

void ChatSwipeRowModel::dragEnd(double velocity) {
  const std::optional<ChatSwipeMotion::Release> release = _motion.dragEnd(velocity);
  if (!release) return;
  if (release->kind == ChatSwipeMotion::Release::Kind::execute) {
    startExecute(*release->action, true);
    return;
  }
  if (release->closeController) closeController();
  requestSettle(release->target);
}

void ChatSwipeRowModel::close() {
  if (executing()) return;
  closeController();
  if (const auto settle = _motion.close()) {
    emit slideChanged();
    emit this->settle(settle->generation, settle->target);
  }
}

// Only names from chatRowActions() match, so "open", "profile", "copy" or an unknown name does
// nothing.
void ChatSwipeRowModel::tap(const QString& action) {
  for (ChatAction candidate : chatRowActions()) {
    if (chatActionName(candidate) == action) startExecute(candidate, false);
  }
}

void ChatSwipeRowModel::startExecute(ChatAction action, bool fullSwipe) {
  if (!_motion.beginExecute(_busy, fullSwipe)) {
    // A full swipe that may not run (busy) returns like any release.
    if (fullSwipe && !executing()) requestSettle(0);
    return;
  }
  emit slideChanged();
  // A tap leaves the row where it is; a full swipe to the left on a 300 px row leaves towards
  // -300.
  if (fullSwipe) emit slideOut(_motion.settleTarget());
  emit execute(chatActionName(action));
}

void ChatSwipeRowModel::executeFinished() {
  if (!executing()) return;
  // Comes before finishExecute(): while the phase is still executing, onOpenRow() ignores the
  // change this causes and starts no second settle.
  closeController();
  const ChatSwipeMotion::Settle settle = _motion.finishExecute();
  emit slideChanged();
  emit this->settle(settle.generation, settle.target);
}

void ChatSwipeRowModel::setSlide(double slide) {
  if (slide == _motion.slide()) return;
  _motion.setSlide(slide);
  emit slideChanged();
}

void ChatSwipeRowModel::settleFinished(int generation) {
  _motion.settleFinished(generation);
  emit slideChanged();
}

QVariantMap ChatSwipeRowModel::buttonState(const QString& action) const {
  for (ChatAction candidate : chatRowActions()) {
    if (chatActionName(candidate) != action) continue;
    const ChatSwipeButtonState state =
        chatSwipeButtonState(candidate, _motion.slide(), _motion.geometry().actionWidth, _motion.phase());
    return {{QStringLiteral("armed"), state.armed},
            {QStringLiteral("progress"), state.progress},
            {QStringLiteral("stretch"), state.stretch},
            {QStringLiteral("widthShare"), state.widthShare}};
  }
  return {};
}

}  // namespace velmo::chats
