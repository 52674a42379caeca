/*
 * Connects one swipe row in QML to its phase machine and to the shared open-row state. Calls from
 * the view are decided by _motion, and the answer returns as signals: settle, slideOut or execute,
 * with slideChanged also announcing phase changes. Starting a drag claims the shared state, which
 * makes other rows settle shut through their subscription. After execute the row stays locked
 * until the view calls executeFinished.
 */
#include "features/chats/presentation/chat_list/chat_swipe_row_model.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "core/session/client_session.h"
#include "features/chats/application/chat_catalog_controller.h"
#include "features/chats/application/chat_providers.h"

#include <algorithm>
#include <cmath>

namespace velmo::chats {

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
  // An executing row is left alone by close, so turning busy during its own action does not cut it
  // short.
  if (busy) close();
}

void ChatSwipeRowModel::setRowWidth(double width) {
  // Refusing widths of 0 or less keeps actionWidth positive, which the division in
  // chatSwipeButtonState relies on.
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
  // Without a scope the row still drags and settles; it just neither claims nor follows the shared
  // state.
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
  // Rows at rest hear about other rows opening too; this keeps them from starting a settle that
  // goes nowhere.
  if (_motion.phase() == ChatSwipePhase::closed && _motion.slide() == 0) return;
  requestSettle(0);
}

void ChatSwipeRowModel::requestSettle(double target) {
  const ChatSwipeMotion::Settle settle = _motion.settle(target);
  emit slideChanged();
  emit this->settle(settle.generation, settle.target);
}

void ChatSwipeRowModel::closeController() {
  if (_scope) _scope->read(chatSwipeProvider.controller())->close(_chatId);
}

void ChatSwipeRowModel::dragStart() {
  if (_busy || !_motion.dragStart()) return;
  emit slideChanged();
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
  // Clearing comes before the settle: a settle that onOpenRow may start in response is then
  // superseded by the higher generation requested below. A release that opens keeps the claim made
  // in dragStart.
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

void ChatSwipeRowModel::tap(const QString& action) {
  for (ChatAction candidate : chatRowActions()) {
    if (chatActionName(candidate) == action) startExecute(candidate, false);
  }
}

void ChatSwipeRowModel::startExecute(ChatAction action, bool fullSwipe) {
  // A refused tap leaves the row where it stands; a refused full swipe has to settle, as the
  // finger has already let go.
  if (!_motion.beginExecute(_busy, fullSwipe)) {
    // A full swipe that may not run (busy) returns like any release.
    if (fullSwipe && !executing()) requestSettle(0);
    return;
  }
  // The phase is already executing when these signals go out, so a handler that calls
  // executeFinished straight away is accepted.
  emit slideChanged();
  if (fullSwipe) emit slideOut(_motion.settleTarget());
  emit execute(chatActionName(action));
}

void ChatSwipeRowModel::executeFinished() {
  if (!executing()) return;
  // Done while still executing, so onOpenRow ignores the resulting change and finishExecute issues
  // the one settle to 0.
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
  // Names outside chatRowActions give an empty map.
  return {};
}

}  // namespace velmo::chats

#include "moc_chat_swipe_row_model.cpp"
