/*
 * Steers the reading position of an open chat and the bulk actions on its selected messages.
 * Inputs such as scrolling, a new timeline state or a route message end in updateScroll or in a
 * coroutine that loads, waits for the viewport and moves it. Jumps and returns raise one shared
 * generation, so a newer one makes the older stop after its next wait; selection runs have a
 * generation of their own. Coroutines started here carry a lifetime token, which must be tested
 * after a wait before the controller is touched. While a jump is under way, paging and read
 * marking pause, and updateScroll catches up at its end.
 */
#include "features/chats/presentation/conversation/conversation_history_controller.h"

#include "core/errors/errors.h"

#include <algorithm>

namespace velmo::chats {

// The viewport and timeline are kept as references, so both must outlive the controller.
ConversationHistoryController::ConversationHistoryController(HistoryViewport& viewport, HistoryTimeline& timeline,
                                                             Hooks hooks)
    : _viewport(viewport), _timeline(timeline), _hooks(std::move(hooks)) {}

ConversationHistoryController::~ConversationHistoryController() {
  // Running jumps and scroll loops stop at their next step.
  ++_jumpGeneration;
  // Makes any selection run stale as well; the token invalidated next is what tells suspended
  // coroutines that the controller is gone.
  ++_selectionGeneration;
  _lifetime.invalidate();
}

void ConversationHistoryController::notify() {
  if (_hooks.changed) _hooks.changed();
}

void ConversationHistoryController::endFlights() {
  if (_hooks.endFlights) _hooks.endFlights();
}

void ConversationHistoryController::setAppResumed(bool resumed) {
  // Stored before updateScroll runs, because markVisibleLatest reads this flag and would refuse to
  // mark while it is still false.
  _appResumed = resumed;
  if (!resumed) endFlights();
  if (resumed) {
    // The newest message may be marked again.
    _lastMarkedMessageId.reset();
    updateScroll();
  }
}

// The handled id survives a null route, so the sequence "a", null, "a" jumps once. The route id
// itself is stored on every call, because readPositionChanged checks it before restoring the first
// unread message.
void ConversationHistoryController::setRouteMessage(const std::optional<QString>& messageId) {
  _routeMessageId = messageId;
  if (!messageId || messageId == _handledMessageId) return;
  _handledMessageId = messageId;
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle, which is why it needs the token.
  openRouteMessage(this, _lifetime.token(), *messageId);
}

// Static, with the id taken by value: the coroutine outlives the call, so it may use neither the
// caller's reference nor the controller before the token is tested.
QCoro::Task<void> ConversationHistoryController::openRouteMessage(ConversationHistoryController* self,
                                                                  async::LifetimeToken alive, QString messageId) {
  co_await self->_viewport.afterFrame();
  if (!alive) co_return;
  co_await self->openMessage(messageId);
}

void ConversationHistoryController::readPositionChanged(bool loading, const std::optional<QString>& oldestUnreadId,
                                                        int unreadCount) {
  // Captured once per timeline, so the unread divider stays put while later read updates arrive. A
  // rebuilt timeline lowers the flag and lets the next position in.
  if (loading || _readPositionCaptured) return;
  _readPositionCaptured = true;
  _unreadAnchorId = oldestUnreadId;
  _unreadCount = unreadCount;
  notify();
  // A route message takes precedence over the first unread message.
  if (oldestUnreadId && !_routeMessageId) {
    // Holds markVisibleLatest back until the restore ends; otherwise the newest message, on screen
    // before the jump, could mark the chat read.
    _unreadRestorePending = true;
    restoreUnread(this, _lifetime.token(), *oldestUnreadId);
  }
}

QCoro::Task<void> ConversationHistoryController::restoreUnread(ConversationHistoryController* self,
                                                               async::LifetimeToken alive, QString messageId) {
  co_await self->_viewport.afterFrame();
  if (!alive) co_return;
  // Opening the chat at its first unread message is no jump of the reader's: it leaves no
  // position to go back to.
  co_await jump(self, alive, std::move(messageId), false);
  if (!alive) co_return;
  // Reached even when the jump failed or a newer one replaced it, so read marking does not stay
  // blocked.
  self->_unreadRestorePending = false;
  self->updateScroll();
}

void ConversationHistoryController::timelineChanged(const ChatTimelineState& previous, const ChatTimelineState& next) {
  if (previous.loaded && !next.loaded) {
    // The timeline was built anew: everything tied to its windows goes.
    endFlights();
    // The running jump becomes stale and then leaves without touching the jumping flag, so the
    // flag has to be lowered here too.
    ++_jumpGeneration;
    _jumping = false;
    _savedWindow.reset();
    _savedPixels.reset();
    _savedAnchor.reset();
    _readPositionCaptured = false;
    _unreadAnchorId.reset();
    _lastMarkedMessageId.reset();
    // A run over the selection of the old timeline stops at its next step.
    ++_selectionGeneration;
    // Lowered by hand because finishSelectionRun ignores the run that has just become stale.
    _selectionBusy = false;
    notify();
  }
  // Selected messages that left the window leave the selection.
  const qsizetype selected = _selectedIds.size();
  _selectedIds.removeIf([&next](const QString& id) { return !next.find(id); });
  if (_selectedIds.size() != selected) notify();
  updateScroll();
  // Following new messages at the newest end.
  if (!_viewport.active() || !_appResumed || _jumping || !previous.loaded || !next.loaded || next.messages.isEmpty()) {
    return;
  }
  const ChatMessagePtr newest = next.messages.first();
  // The newest id was already there, so the change was something else, such as an edit or an older
  // page, and the reader stays in place.
  if (previous.find(newest->id())) return;
  if (next.nextAfterId) {
    // A window short of the newest end (after a jump) shows the user's own new message above a
    // gap: sending takes the reader to the newest end, loaded afresh, as "Latest messages" does.
    if (newest->outgoing()) latest(this, _lifetime.token(), true);
    return;
  }
  // An arriving message only pulls the reader down when near the bottom; a sent one always does.
  if (!newest->outgoing() && _awayFromLatest) return;
  // No refresh is needed, since the window already reaches the newest end; latest only waits a
  // frame before it scrolls.
  latest(this, _lifetime.token(), false);
}

void ConversationHistoryController::toggleSelection(const QString& messageId) {
  if (_selectionBusy) return;
  if (!_selectedIds.removeOne(messageId)) _selectedIds.append(messageId);
  notify();
}

void ConversationHistoryController::clearSelection() {
  if (_selectionBusy || _selectedIds.isEmpty()) return;
  _selectedIds.clear();
  notify();
}

void ConversationHistoryController::deselect(const QString& messageId) {
  // Works during a busy run, unlike toggleSelection, because the run itself removes the messages
  // it has finished.
  if (_selectedIds.removeOne(messageId)) notify();
}

int ConversationHistoryController::beginSelectionRun() {
  ++_selectionGeneration;
  _selectionBusy = true;
  notify();
  return _selectionGeneration;
}

void ConversationHistoryController::finishSelectionRun(int generation) {
  if (!isSelectionRunCurrent(generation)) return;
  _selectionBusy = false;
  notify();
}

void ConversationHistoryController::updateScroll() {
  const std::optional<HistoryMetrics> metrics = _viewport.metrics();
  // Strictly beyond the limit: 120 pixels is still near, 121 is away. Without metrics the reader
  // counts as near.
  const bool away = metrics && metrics->fromNewest > kAwayBeyond;
  // Notifies only when the flag flips, as this runs on every scroll.
  if (away != _awayFromLatest) {
    _awayFromLatest = away;
    notify();
  }
  if (!metrics || !_viewport.active() || _jumping) return;
  const ChatTimelineState state = _timeline.state();
  // With 300 pixels left above, an older page is wanted if the state has a cursor for it. A
  // failure stops automatic paging in both directions.
  bool older = metrics->fromOldest < kOlderPageWithin && state.nextBeforeId && !state.failure && !state.loadingOlder;
  bool newer = metrics->fromNewest < kNewerPageWithin && state.nextAfterId && !state.failure && !state.loadingNewer;
  if (older || newer) {
    // A page that just came may not be laid out yet: measured without it, the reader would seem as
    // near that end as before it and ask for page after page in one frame.
    const std::optional<HistoryMetrics> laidOut = _viewport.laidOutMetrics();
    // If a page of 900 pixels has just come, 300 becomes 1200 once laid out, and no further page
    // is requested.
    older = older && laidOut && laidOut->fromOldest < kOlderPageWithin;
    newer = newer && laidOut && laidOut->fromNewest < kNewerPageWithin;
  }
  if (older) _timeline.loadOlder();
  if (newer) _timeline.loadNewer();
  markVisibleLatest(state, metrics);
}

void ConversationHistoryController::markVisibleLatest(const ChatTimelineState& state,
                                                      const std::optional<HistoryMetrics>& metrics) {
  if (!_appResumed || !_viewport.active()) return;
  if (!_readPositionCaptured || _unreadRestorePending) return;
  if (!state.atLatest()) return;
  if ((metrics ? metrics->fromNewest : 0) > kReadWithin) return;
  if (state.messages.isEmpty()) return;
  const ChatMessagePtr newest = state.messages.first();
  // One mark per newest message; returning to the foreground or a rebuilt timeline clears the
  // remembered id and allows another.
  if (newest->id() == _lastMarkedMessageId) return;
  const QString rowId = _hooks.visibleRowFor ? _hooks.visibleRowFor(newest) : newest->id();
  if (!_viewport.isRowVisible(rowId)) return;
  // Remembered before the call, so a state change that leads back here does not mark the same
  // message twice.
  _lastMarkedMessageId = newest->id();
  _timeline.markVisibleThrough(newest->id());
}

QCoro::Task<void> ConversationHistoryController::openMessage(QString messageId) {
  return jump(this, _lifetime.token(), std::move(messageId), true);
}

QCoro::Task<void> ConversationHistoryController::jump(ConversationHistoryController* self, async::LifetimeToken alive,
                                                      QString messageId, bool savePosition) {
  self->endFlights();
  // The number also goes to the viewport, which can then stop scrolling for a jump that has been
  // replaced.
  const int generation = ++self->_jumpGeneration;
  // The position before the first of several jumps is the one to return to.
  if (savePosition) {
    // Captured before loadAround changes the window. Jumping from A to B and then to C keeps A, as
    // fields already set are left alone.
    if (!self->_savedWindow) self->_savedWindow = self->_timeline.captureWindow();
    if (!self->_savedPixels) {
      const auto metrics = self->_viewport.metrics();
      // Without metrics the position counts as the newest end.
      self->_savedPixels = metrics ? metrics->fromNewest : 0.0;
    }
    if (!self->_savedAnchor) self->_savedAnchor = self->_viewport.captureAnchor();
  }
  self->_jumping = true;
  self->notify();
  const bool loaded = co_await self->_timeline.loadAround(messageId);
  // A replaced jump leaves the jumping flag raised, since it now belongs to the newer jump.
  if (!alive || !self->isCurrent(generation)) co_return;
  if (!loaded) {
    self->_jumping = false;
    self->notify();
    if (self->_hooks.fragmentUnavailable) self->_hooks.fragmentUnavailable();
    co_return;
  }
  self->_highlightedId = messageId;
  self->notify();
  co_await self->_viewport.scrollToMessage(messageId, generation);
  if (!alive || !self->isCurrent(generation)) co_return;
  self->_jumping = false;
  self->notify();
  // Paging and marking were skipped during the jump, so they are checked once at the new position.
  self->updateScroll();
}

QCoro::Task<void> ConversationHistoryController::returnToPosition() { return returnTo(this, _lifetime.token()); }

QCoro::Task<void> ConversationHistoryController::returnTo(ConversationHistoryController* self,
                                                          async::LifetimeToken alive) {
  if (!self->_savedWindow || !self->_savedPixels) co_return;
  self->endFlights();
  const int generation = ++self->_jumpGeneration;
  self->_jumping = true;
  const bool restored = self->_timeline.restoreWindow(self->_savedWindow);
  // Copied out and cleared before the wait, so a jump that starts during the return saves a fresh
  // position instead of finding the old one.
  const std::optional<HistoryAnchor> anchor = self->_savedAnchor;
  const double pixels = *self->_savedPixels;
  self->_savedWindow.reset();
  self->_savedPixels.reset();
  self->_savedAnchor.reset();
  self->_highlightedId.reset();
  if (!restored) {
    self->_jumping = false;
    self->notify();
    co_return;
  }
  self->notify();
  co_await self->_viewport.restorePosition(anchor, generation, pixels);
  if (!alive || !self->isCurrent(generation)) co_return;
  self->_jumping = false;
  self->notify();
  self->updateScroll();
}

void ConversationHistoryController::goToLatest() {
  const ChatTimelineState state = _timeline.state();
  // A reload is needed when nothing is loaded or the window stops short of the newest end;
  // otherwise scrolling is enough.
  latest(this, _lifetime.token(), !state.loaded || state.nextAfterId.has_value());
}

QCoro::Task<void> ConversationHistoryController::latest(ConversationHistoryController* self, async::LifetimeToken alive,
                                                        bool refresh) {
  if (refresh) {
    co_await self->_timeline.refresh();
    if (!alive) co_return;
  }
  co_await self->_viewport.afterFrame();
  if (!alive) co_return;
  self->_viewport.scrollToLatest();
}

// Picking m1 and then m3 from a window of m3, m2, m1 gives m3, m1: the order of picking is lost.
QList<ChatMessagePtr> selectedMessages(const ChatTimelineState& state, const QStringList& selectedIds) {
  QList<ChatMessagePtr> selected;
  for (const ChatMessagePtr& message : state.messages) {
    if (selectedIds.contains(message->id())) selected << message;
  }
  return selected;
}

SelectionAbilities SelectionAbilities::of(const QList<ChatMessagePtr>& messages) {
  // Without this an empty selection would keep the initial true values and allow every action.
  if (messages.isEmpty()) return {};
  SelectionAbilities abilities{true, true, true};
  for (const ChatMessagePtr& message : messages) {
    const MessageCapabilities capabilities = MessageCapabilities::of(*message);
    abilities.copy = abilities.copy && capabilities.copy;
    abilities.forward = abilities.forward && capabilities.forward;
    abilities.remove = abilities.remove && capabilities.delete_;
  }
  return abilities;
}

QString selectionCopyText(const QList<ChatMessagePtr>& newestFirst) {
  QStringList texts;
  // Walks backwards: m3 "c" and m1 "a" give "a", an empty line, then "c".
  for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) texts << maskSpoilers((*it)->formattedText());
  return texts.join(QStringLiteral("\n\n"));
}

void ConversationHistoryController::copySelection(MessageActionTile& host) const {
  const QList<ChatMessagePtr> selected = selectedMessages(_timeline.state(), _selectedIds);
  if (_selectionBusy || !SelectionAbilities::of(selected).copy) return;
  host.copyToClipboard(selectionCopyText(selected));
  if (host.isMounted()) host.showSnackBar(MessageActionTexts::copied());
}

QCoro::Task<void> ConversationHistoryController::forwardSelection(std::shared_ptr<MessageActionTile> host,
                                                                  std::shared_ptr<MessageActionEngine> engine,
                                                                  QString chatId) {
  // Taken before the dialog opens, since the controller may be destroyed while the dialog waits.
  const async::LifetimeToken alive = _lifetime.token();
  QList<ChatMessagePtr> selected = selectedMessages(_timeline.state(), _selectedIds);
  if (_selectionBusy || !SelectionAbilities::of(selected).forward) co_return;
  std::reverse(selected.begin(), selected.end());
  // Captured before the dialog too, so a change of session or chat while it is open cancels the
  // forward.
  const MessageActionScope scope = MessageActionScope::capture(*engine, chatId);
  const std::optional<QString> target = co_await host->chooseForwardDestination();
  if (!target || !alive || !scope.isCurrent(*host, *engine)) co_return;
  co_await runSelection(this, alive, host, engine, std::move(selected), scope, SelectionAction::forward, *target);
}

QCoro::Task<void> ConversationHistoryController::deleteSelection(std::shared_ptr<MessageActionTile> host,
                                                                 std::shared_ptr<MessageActionEngine> engine,
                                                                 QString chatId) {
  const async::LifetimeToken alive = _lifetime.token();
  QList<ChatMessagePtr> selected = selectedMessages(_timeline.state(), _selectedIds);
  if (_selectionBusy || !SelectionAbilities::of(selected).remove) co_return;
  // The window lists the newest first, but the run handles the oldest first.
  std::reverse(selected.begin(), selected.end());
  const MessageActionScope scope = MessageActionScope::capture(*engine, chatId);
  const bool confirmed = co_await host->confirmRemoval(MessageRemovalKind::delete_);
  if (!confirmed || !alive || !scope.isCurrent(*host, *engine)) co_return;
  co_await runSelection(this, alive, host, engine, std::move(selected), scope, SelectionAction::remove, QString());
}

QCoro::Task<void> ConversationHistoryController::runSelection(ConversationHistoryController* self,
                                                              async::LifetimeToken alive,
                                                              std::shared_ptr<MessageActionTile> host,
                                                              std::shared_ptr<MessageActionEngine> engine,
                                                              QList<ChatMessagePtr> oldestFirst,
                                                              MessageActionScope scope, SelectionAction action,
                                                              QString target) {
  const int generation = self->beginSelectionRun();
  // The run goes on only while the history lives, no reset or newer run replaced it, and its chat,
  // session and conversation version are the ones it started with.
  const auto running = [&] {
    // The token comes first: the later tests read the controller, which may no longer exist.
    return alive && host->isMounted() && self->isSelectionRunCurrent(generation) && scope.isCurrent(*host, *engine);
  };
  bool success = true;
  try {
    for (const ChatMessagePtr& selected : oldestFirst) {
      if (!running()) break;
      // Read afresh for each message, because the timeline may have changed while the previous
      // operation was awaited.
      const ChatTimelineState state = self->_timeline.state();
      const ChatMessagePtr message = state.find(selected->id());
      const bool able = message && !state.busyMessageIds.contains(message->id()) &&
                        (action == SelectionAction::forward ? MessageCapabilities::of(*message).forward
                                                            : MessageCapabilities::of(*message).delete_);
      if (!able) {
        success = false;
        // One message that cannot be handled does not stop the run: if the second of three fails,
        // the first and third leave the selection and the second stays.
        continue;
      }
      QCoro::Task<bool> operation = action == SelectionAction::forward
                                        ? engine->forwardMessage(scope.chatId, message->id(), target)
                                        : engine->deleteMessage(scope.chatId, message->id());
      const bool done = co_await std::move(operation);
      if (!running()) break;
      if (done) {
        self->deselect(message->id());
      } else {
        success = false;
      }
    }
  } catch (const std::exception& error) {
    // An exception ends the loop, with the remaining messages still selected, but the steps below
    // still lower the busy flag.
    ErrorReporter::report(error, QStringLiteral("message selection"));
    success = false;
  }
  // The scope is left out of this test, because a run whose chat or session changed must still
  // lower the busy flag.
  if (!alive || !host->isMounted() || !self->isSelectionRunCurrent(generation)) co_return;
  self->finishSelectionRun(generation);
  if (!scope.isCurrent(*host, *engine)) {
    // Works only after finishSelectionRun, as clearSelection does nothing while busy.
    self->clearSelection();
  } else if (!success) {
    host->showSnackBar(MessageActionTexts::updateFailed());
  }
}

}  // namespace velmo::chats
