/*
 * Feeds one chat's messages to a QML list, newest first, and keeps the rows in step with the
 * chat's timeline. _start wires the scope, viewport, timeline, controller and subscriptions
 * together, and runs again when the chat changes. New timeline states enter through
 * _applyTimeline, which stores them and lets _rebuildRows project them, compare ids and signal the
 * smallest change. Highlight, selection and scroll decisions belong to the controller, which calls
 * back through hooks. The controller is null until _start has built it, so commands from QML do
 * nothing before then.
 */
#include "features/chats/presentation/conversation/conversation_history_model.h"

#include "features/chats/presentation/conversation/history_list_accessible.h"

#include "core/errors/errors.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/memory_policy.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/common/chat_date_texts.h"
#include "features/chats/presentation/common/chat_navigation.h"
#include "features/chats/presentation/conversation/history_selection_host.h"
#include "features/chats/presentation/conversation/provider_history_timeline.h"
#include "features/chats/presentation/message_actions/message_action_engine.h"
#include "features/chats/presentation/message_text/message_tile_data.h"
#include "features/chats/presentation/message_views/message_refs.h"

#include <QTimer>

namespace velmo::chats {

ConversationHistoryModel::ConversationHistoryModel(QObject* parent) : QAbstractListModel(parent) {}

// The lifecycle signal is cut first so it can't call into a model being torn down. The controller
// goes next, by hand, because it refers to the viewport and timeline and its hooks read other
// members, which must all still exist.
ConversationHistoryModel::~ConversationHistoryModel() {
  QObject::disconnect(_lifecycleConnection);
  _controller.reset();
}

void ConversationHistoryModel::setChatId(const QString& chatId) {
  if (chatId == _chatId) return;
  // Runs before _chatId changes, while the model still describes the chat being left.
  _scrollMemory.remember();
  _chatId = chatId;
  // Rows are held back only when there are some to hold and a chat to wait for. _applyTimeline
  // clears the flag with the first state that has something to show.
  _keepRowsUntilLoaded = !_rows.isEmpty() && !_chatId.isEmpty();
  emit chatIdChanged();
  if (_complete) _start();
}

void ConversationHistoryModel::setJumpMessageId(const QVariant& value) {
  // Undefined and null both become an invalid variant and anything else a string, so 42 followed
  // by "42" is no change.
  const QVariant next = value.isValid() && !value.isNull() ? QVariant(value.toString()) : QVariant();
  if (next == _jumpMessageId) return;
  _jumpMessageId = next;
  emit jumpMessageIdChanged();
  // Without a controller the value is just stored; _start hands it over once the controller
  // exists.
  if (_controller) {
    _controller->setRouteMessage(next.isValid() ? std::optional<QString>(next.toString()) : std::nullopt);
  }
}

void ConversationHistoryModel::setView(QQuickItem* view) {
  if (view == _view) return;
  _view = view;
  // Assistive technologies read the rows on screen, top to bottom.
  exposeShownHistoryRows(view);
  emit viewChanged();
  scheduleScrollUpdate();
}

// QML calls this after the initial properties are set, so the first _start sees chatId and
// jumpMessageId together, whatever order they were assigned in.
void ConversationHistoryModel::componentComplete() {
  _complete = true;
  _start();
}

void ConversationHistoryModel::_start() {
  if (_chatId.isEmpty()) return;
  try {
    _scope = &services::providerScopeFor(this);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("conversation history"));
    return;
  }
  // The controller refers to the viewport and timeline replaced just below, so it has to go before
  // them. It stays null until it is rebuilt, which is why callbacks and getters test it.
  _controller.reset();
  // Must exist before the first rows do: data() uses _texts without a null check.
  _texts = std::make_unique<ChatDateTexts>(ChatDateTexts::forObject(this));
  _viewport = std::make_unique<HistoryListViewport>(*this);
  _scrollMemory.start(_scope->read(services::scrollOffsetsProvider), *_viewport);
  _timeline = providerHistoryTimeline(*_scope, _chatId);
  ConversationHistoryController::Hooks hooks;
  hooks.visibleRowFor = [this](const ChatMessagePtr& message) { return _projection.visibleRowFor(message); };
  // Compares the controller with what the rows were last built from. A changed highlight or
  // selection mode alters the projection and needs a rebuild; a changed set of ids needs just
  // SelectedRole. Selecting a first message flips the mode and rebuilds, while going from one
  // selected message to two sends a single dataChanged.
  hooks.changed = [this] {
    if (_shownHighlight != _controller->highlightedId() || _shownSelectionMode != _controller->selecting()) {
      _rebuildRows(false);
    } else if (_shownSelection != _controller->selectedIds()) {
      _shownSelection = _controller->selectedIds();
      if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1), {SelectedRole});
    }
    emit stateChanged();
  };
  hooks.fragmentUnavailable = [this] { emit fragmentUnavailable(); };
  hooks.endFlights = [this] { emit flightsEndRequested(); };
  _controller = std::make_unique<ConversationHistoryController>(*_viewport, *_timeline, std::move(hooks));

  _lifecycle = _scope->read(platform::appLifecycleProvider);
  // _start runs once per chat, so without this each switch would add another connection and
  // lifecycle changes would arrive several times.
  QObject::disconnect(_lifecycleConnection);
  if (_lifecycle) {
    // stateChanged reports later changes only, so the present state is passed on by hand.
    _controller->setAppResumed(_lifecycle->state() == platform::AppLifecycle::State::Resumed);
    _lifecycleConnection = connect(_lifecycle.get(), &platform::AppLifecycle::stateChanged, this,
                                   [this](platform::AppLifecycle::State state) {
                                     if (_controller) _controller->setAppResumed(state == platform::AppLifecycle::State::Resumed);
                                   });
  }

  try {
    _timelineSubscription = _scope->subscribe(
        chatTimelineProvider(_chatId),
        [this](const ChatTimelineState& previous, const ChatTimelineState& next) { _applyTimeline(previous, next); });
    // The subscription callback brings later changes; the state already there is read and applied
    // here against a default one. A chat that was loaded earlier thus goes through the same path
    // as one that has just finished loading.
    const ChatTimelineState first = _timelineSubscription.read();
    _applyTimeline(ChatTimelineState{}, first);
    _readSubscription = _scope->subscribe(
        chatReadPositionProvider(_chatId), [this](const ChatReadPositionState&, const ChatReadPositionState& next) {
          if (_controller) {
            _controller->readPositionChanged(next.loading, next.position.firstUnreadMessageId, next.position.unreadCount);
          }
        });
    const ChatReadPositionState read = _readSubscription.read();
    // Handed over before the first read position, so the controller already knows the requested
    // message when that position reaches it.
    if (_jumpMessageId.isValid()) _controller->setRouteMessage(_jumpMessageId.toString());
    _controller->readPositionChanged(read.loading, read.position.firstUnreadMessageId, read.position.unreadCount);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("conversation history"));
  }
}

void ConversationHistoryModel::_applyTimeline(const ChatTimelineState& previous, const ChatTimelineState& next) {
  _state = next;
  // While another chat's rows are kept, a state with no page, no failure and no messages leaves
  // them in place. A failure ends the wait too, so the old rows are dropped rather than held
  // indefinitely.
  if (!(_keepRowsUntilLoaded && !next.loaded && !next.failure && next.messages.isEmpty())) {
    const bool contextChanged = next.contextMessageId != _contextMessageId;
    _contextMessageId = next.contextMessageId;
    // The exchange clears the flag and passes its old value on, so just the first rebuild after a
    // switch treats the present rows as another chat's.
    _rebuildRows(contextChanged, std::exchange(_keepRowsUntilLoaded, false));
  }
  // Emitted even when the rows were left alone, since status and the other properties are computed
  // from _state.
  emit stateChanged();
  // Comes after the rebuild so that the controller's visibleRowFor hook and indexOf already answer
  // for the new rows.
  if (_controller) _controller->timelineChanged(previous, next);
  // Opening a chat makes and drops a great deal (its page read and projected, the rows of the
  // chat shown before): once it has settled, what was freed goes back to the system.
  if (next.loaded && !previous.loaded) platform::releaseFreedMemorySoon();
}

// Projects _state into rows and picks the cheapest way to show them: data changes when the ids are
// the same, a swap for another chat, a reset when the plan asks for one, otherwise range removals
// and then insertions.
void ConversationHistoryModel::_rebuildRows(bool contextChanged, bool otherChat) {
  // These snapshots feed the projection below and are what the changed hook compares against
  // later, so they must be taken together with the rebuild.
  _shownHighlight = _controller ? _controller->highlightedId() : std::nullopt;
  _shownSelectionMode = _controller && _controller->selecting();
  _shownSelection = _controller ? _controller->selectedIds() : QStringList();
  QHash<QString, RowContent> before;
  before.reserve(_rows.size());
  // Albums come from the old projection, so they have to be collected before the next line
  // replaces it.
  for (const auto& message : _rows) before.insert(message->id(), RowContent{message, _projection.albumOfRow(message)});
  _projection = HistoryProjection(_state.messages, _shownHighlight, _shownSelectionMode);
  QList<ChatMessagePtr> next = _projection.rows();
  QStringList oldIds;
  oldIds.reserve(_rows.size());
  for (const auto& message : _rows) oldIds << message->id();
  QStringList newIds;
  newIds.reserve(next.size());
  for (const auto& message : next) newIds << message->id();
  // Same ids in the same order: no row moves, so swapping the messages is enough. _insertDurations
  // is left as it is here, so rows inserted a moment ago keep their duration.
  if (oldIds == newIds) {
    _rows = next;
    _emitRowChanges(before);
    return;
  }
  // Durations describe the latest structural change; older ones would make settled rows report an
  // insertion again.
  _insertDurations.clear();
  if (otherChat && !_rows.isEmpty()) {
    _replaceOtherChatRows(next);
    return;
  }
  const HistoryRowsPlan plan = planHistoryRows(oldIds, newIds, contextChanged);
  if (plan.replace) {
    beginResetModel();
    _rows = next;
    _indexById.clear();
    // Filled before endResetModel, so indexOf is right for whoever reacts to the reset.
    for (int i = 0; i < _rows.size(); ++i) _indexById.insert(_rows[i]->id(), i);
    endResetModel();
    return;
  }
  // One signal per range: a page of older messages is one insert, which the list lays out once and
  // places beyond the rows the reader sees without moving them.
  for (const HistoryRowsPlan::Range& removal : plan.removals) {
    // Indexes count against the rows as they stand after the earlier removals, and both ends are
    // inclusive: index 3 with count 2 removes rows 3 and 4.
    beginRemoveRows({}, removal.index, removal.last());
    _rows.remove(removal.index, removal.count);
    endRemoveRows();
  }
  for (const HistoryRowsPlan::Range& insert : plan.inserts) {
    beginInsertRows({}, insert.index, insert.last());
    // Null placeholders open the gap and are filled before endInsertRows, because the view may
    // then call data(), which dereferences the message.
    _rows.insert(insert.index, insert.count, nullptr);
    for (int row = insert.index; row <= insert.last(); ++row) {
      // Reading next at the same index works only if all rows below it are already final, so
      // inserts must come in ascending order. From b, c to a, b, c, d: a goes in at 0, then d at
      // 3.
      _rows[row] = next[row];
      // Stored before endInsertRows so a new tile can read it at once. Zero is left out because
      // data() falls back to 0 for an id it doesn't find.
      if (insert.durationMs > 0) _insertDurations.insert(next[row]->id(), insert.durationMs);
    }
    endInsertRows();
  }
  // Rows that stayed still hold the old message objects, so the whole list is replaced. The index
  // map is rebuilt as well, since one insertion shifts the positions of all rows after it.
  _rows = next;
  _indexById.clear();
  for (int i = 0; i < _rows.size(); ++i) _indexById.insert(_rows[i]->id(), i);
  // Neighbours changed: date pills and grouping of the rows around the changes follow.
  _emitRowChanges(before);
}

// Another chat's rows make way for this chat's first page at once: they never fade out, and the
// new ones never grow in. They leave as a removal and the new ones come as an insertion (the list
// then places the reader as a newly opened history does), each laid out at once. The new rows take
// the removed ones from the list's reuse pool (a reset would drop them), but where either chat
// shows an album: a row rebuilt around an album costs more than a row made for it (a switch to a
// chat of albums took half as long again through the pool; one of photos or voice notes a
// seventh and a quarter less).
void ConversationHistoryModel::_replaceOtherChatRows(const QList<ChatMessagePtr>& next) {
  const auto withoutAlbums = [](const QList<ChatMessagePtr>& rows) {
    return std::none_of(rows.cbegin(), rows.cend(), [](const ChatMessagePtr& message) {
      return message->attachment() && message->attachment()->albumId().has_value();
    });
  };
  const bool reuse = withoutAlbums(_rows) && withoutAlbums(next);
  // Remembers whether the view was pooling at all, so the restore at the end never turns pooling
  // on for a view that had it off.
  const bool reusing = _view && _view->property("reuseItems").toBool();
  const auto layOut = [this] {
    // A ListView otherwise puts layout off until later. Forcing it after the removal lets the old
    // tiles leave before the new rows ask for theirs.
    if (_view) QMetaObject::invokeMethod(_view, "forceLayout");
  };
  _replacingChat = true;
  if (!reuse && reusing) _view->setProperty("reuseItems", false);
  // Relies on the caller having checked that _rows isn't empty; otherwise the range would end at
  // -1. The insertion below has its own check for the same reason.
  beginRemoveRows({}, 0, int(_rows.size()) - 1);
  _rows.clear();
  _indexById.clear();
  endRemoveRows();
  layOut();
  if (!next.isEmpty()) {
    beginInsertRows({}, 0, int(next.size()) - 1);
    _rows = next;
    for (int i = 0; i < _rows.size(); ++i) _indexById.insert(_rows[i]->id(), i);
    endInsertRows();
    layOut();
  }
  if (!reuse && reusing) _view->setProperty("reuseItems", true);
  // Cleared before the call below, which returns early while the flag is set.
  _replacingChat = false;
  scheduleScrollUpdate();
}

// Signals in two steps: the neighbour-dependent roles for all rows, then all roles for rows whose
// message or album differs from the content saved under the same id in `before`.
void ConversationHistoryModel::_emitRowChanges(const QHash<QString, RowContent>& before) {
  if (_rows.isEmpty()) return;
  // Every shown tile re-reads these cheap roles; a changed message or album re-reads everything,
  // only on its own rows (re-binding a whole tile for nothing is what makes a page load stutter).
  static const QList<int> contextRoles{ShowDatePillRole,      GroupedWithOlderRole, GroupedWithNewerRole,
                                       ShowUnreadDividerRole, UnreadCountRole,      HighlightedRole,
                                       InsertDurationRole,    SelectedRole,         BusyRole};
  emit dataChanged(index(0), index(int(_rows.size()) - 1), contextRoles);
  const auto changed = [&](int row) {
    const ChatMessagePtr& message = _rows[row];
    const auto old = before.constFind(message->id());
    // A row that was not there before was just inserted: its tile reads everything anyway.
    return old != before.cend() && (old->message != message || old->album != _projection.albumOfRow(message));
  };
  const int count = int(_rows.size());
  // Merges adjacent changed rows into one signal: with rows 2, 3, 4 and 7 changed, it sends 2 to 4
  // and then 7. Leaving out the role list means all roles.
  for (int row = 0; row < count;) {
    if (!changed(row)) {
      ++row;
      continue;
    }
    int last = row;
    while (last + 1 < count && changed(last + 1)) ++last;
    emit dataChanged(index(row), index(last));
    row = last + 1;
  }
}

int ConversationHistoryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_rows.size());
}

QHash<int, QByteArray> ConversationHistoryModel::roleNames() const {
  return {{MessageIdRole, "messageId"},
          {TextRole, "text"},
          {TimeRole, "time"},
          {OutgoingRole, "outgoing"},
          {SenderNameRole, "senderName"},
          {ShowDatePillRole, "showDatePill"},
          {DateLabelRole, "dateLabel"},
          {GroupedWithOlderRole, "groupedWithOlder"},
          {GroupedWithNewerRole, "groupedWithNewer"},
          {ShowUnreadDividerRole, "showUnreadDivider"},
          {UnreadCountRole, "unreadCount"},
          {HighlightedRole, "highlighted"},
          {InsertDurationRole, "insertDuration"},
          {AlbumCountRole, "albumCount"},
          {SelectedRole, "selected"},
          {MessageRole, "message"},
          {BusyRole, "busy"}};
}

QVariant ConversationHistoryModel::data(const QModelIndex& modelIndex, int role) const {
  const int row = modelIndex.row();
  if (!modelIndex.isValid() || row < 0 || row >= _rows.size()) return {};
  const ChatMessagePtr& message = _rows[row];
  // Newest is row 0, so the older neighbour is one row further on and the newer one a row back.
  // Either is null at its end of the list.
  const ChatMessagePtr older = row + 1 < _rows.size() ? _rows[row + 1] : nullptr;
  const ChatMessagePtr newer = row > 0 ? _rows[row - 1] : nullptr;
  const auto sameDay = [this](DateTime a, DateTime b) { return _texts->sameLocalDay(a, b); };
  switch (role) {
    case MessageIdRole:
      return message->id();
    case TextRole:
      return message->text();
    case TimeRole:
      return _texts->messageTime(message->createdAt());
    case OutgoingRole:
      return message->outgoing();
    case SenderNameRole:
      return message->senderName().value_or(QString());
    case ShowDatePillRole:
      // The pill sits on the oldest loaded row of a day. With rows 0 and 1 from Tuesday and row 2
      // from Monday, row 1 has it and row 0 doesn't; the last row has it whatever its date.
      return !older || !sameDay(older->createdAt(), message->createdAt());
    case DateLabelRole:
      return _texts->messageDate(message->createdAt());
    case GroupedWithOlderRole:
      return canGroup(message, older, sameDay);
    case GroupedWithNewerRole:
      return canGroup(message, newer, sameDay);
    case ShowUnreadDividerRole:
      return _controller && _controller->unreadAnchorId() == message->id();
    case UnreadCountRole:
      return _controller ? _controller->unreadCount() : 0;
    case HighlightedRole:
      // Uses the snapshot the projection was built with, so the two agree. An unset highlight
      // equals no id.
      return _shownHighlight == message->id();
    case InsertDurationRole:
      return _insertDurations.value(message->id(), 0);
    case AlbumCountRole:
      return int(_projection.albumOfRow(message).size());
    case SelectedRole:
      return _shownSelection.contains(message->id());
    case MessageRole:
      return QVariant::fromValue(MessageTileRef{message, _projection.albumOfRow(message)});
    case BusyRole:
      // Busy ids arrive with a new timeline state, and BusyRole is among the roles re-read after a
      // rebuild, so the tile updates though its message is unchanged.
      return MessageTileData(message, _projection.albumOfRow(message)).hasBusyMessage(_state.busyMessageIds);
    default:
      return {};
  }
}

QString ConversationHistoryModel::status() const {
  // The other chat's rows, kept for this chat's first page, are never shown under it.
  if (_keepRowsUntilLoaded || (_state.loading && !_state.loaded)) return QStringLiteral("loading");
  // A failure counts here only while nothing is loaded. Afterwards the list stays, and olderFailed
  // reports the failure if there is an older page to fetch.
  if (_state.failure && !_state.loaded) return QStringLiteral("failed");
  if (_state.loaded && _state.messages.isEmpty()) return QStringLiteral("empty");
  return QStringLiteral("list");
}

bool ConversationHistoryModel::hasSavedPosition() const { return _controller && _controller->hasSavedPosition(); }

bool ConversationHistoryModel::showLatest() const {
  // The second half covers a reader at the bottom of a loaded stretch that isn't the chat's end:
  // newer messages are still to be fetched.
  return (_controller && _controller->awayFromLatest()) || _state.nextAfterId.has_value();
}

void ConversationHistoryModel::refresh() {
  if (_timeline) _timeline->refresh();
}

void ConversationHistoryModel::retryOlder() {
  if (_timeline) _timeline->loadOlder();
}

void ConversationHistoryModel::openMessage(const QString& messageId) {
  if (_controller) _controller->openMessage(messageId);
}

void ConversationHistoryModel::openSource(const QString& chatId, const QString& messageId) {
  if (messageId.isEmpty()) return;
  // An empty chat id stands for this chat.
  if (chatId.isEmpty() || chatId == _chatId) {
    openMessage(messageId);
    return;
  }
  // Chats are opened by location, as the chat list does; nothing waits for a pushed page here.
  openChatAtMessage(_view, chatId, messageId);
}

void ConversationHistoryModel::returnToPosition() {
  if (_controller) _controller->returnToPosition();
}

void ConversationHistoryModel::goToLatest() {
  if (_controller) _controller->goToLatest();
}

void ConversationHistoryModel::toggleSelection(const QString& messageId) {
  if (_controller) _controller->toggleSelection(messageId);
}

bool ConversationHistoryModel::clearSelection() {
  if (!_controller || !_controller->selecting()) return false;
  _controller->clearSelection();  // ignored while a run over the selection is busy
  // True even if a busy run kept the selection, so the key press still counts as handled.
  return true;
}

namespace {

// Callers drop the returned task, so an exception would go unnoticed unless it was caught and
// reported here. The task is taken by value and lives in the coroutine frame until it finishes.
QCoro::Task<void> reportFailures(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message selection"));
  }
}

}  // namespace

SelectionAbilities ConversationHistoryModel::selectionAbilities() const {
  if (!_controller) return {};
  return SelectionAbilities::of(selectedMessages(_state, _controller->selectedIds()));
}

std::shared_ptr<MessageActionTile> ConversationHistoryModel::selectionHost() {
  return historySelectionHost(this, _view, _scope);
}

void ConversationHistoryModel::copySelection() {
  if (!_controller || !_scope) return;
  const std::shared_ptr<MessageActionTile> host = selectionHost();
  _controller->copySelection(*host);
}

void ConversationHistoryModel::forwardSelection() {
  if (!_controller || !_scope) return;
  // The host is passed as a shared pointer because the forward can outlast this call. _scope is
  // checked first since it is dereferenced here.
  reportFailures(_controller->forwardSelection(selectionHost(), messageActionEngine(*_scope), _chatId));
}

void ConversationHistoryModel::deleteSelection() {
  if (!_controller || !_scope) return;
  reportFailures(_controller->deleteSelection(selectionHost(), messageActionEngine(*_scope), _chatId));
}

void ConversationHistoryModel::scheduleScrollUpdate() {
  // While another chat's rows make way the list is briefly empty: the reader's place waits for the
  // new rows (see _replaceOtherChatRows).
  if (_scrollMemory.restoring() || _replacingChat) return;
  // Restoring comes first, so what is remembered is the place after it. The restoring() check
  // above stops scroll changes caused by the restore from coming back in here.
  _scrollMemory.restore();
  _scrollMemory.remember();
  if (_scrollUpdateScheduled || !_controller) return;
  _scrollUpdateScheduled = true;
  // A zero timer fires once control is back in the event loop, so ten calls in one turn lead to
  // one updateScroll. Passing `this` as context drops the call if the model is destroyed first.
  QTimer::singleShot(0, this, [this] {
    // Reset before the update, so changes the update itself causes can schedule another one.
    _scrollUpdateScheduled = false;
    if (_controller) _controller->updateScroll();
  });
}

void ConversationHistoryModel::readerMoved() { _scrollMemory.readerMoved(); }

int ConversationHistoryModel::indexOf(const QString& messageId) const { return _indexById.value(messageId, -1); }

}  // namespace velmo::chats

#include "moc_conversation_history_model.cpp"
