#include "features/chats/presentation/conversation/conversation_history_model.h"

#include "core/errors/errors.h"
#include "core/navigation/location.h"
#include "core/navigation/velmo_routes.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/common/chat_date_texts.h"
#include "features/chats/presentation/message_actions/forward_destination_dialog.h"
#include "features/chats/presentation/message_actions/message_popups.h"
#include "features/chats/presentation/message_text/message_tile_data.h"
#include "features/chats/presentation/message_views/message_refs.h"

#include <QCoroSignal>
#include <QQuickWindow>
#include <QCoroTimer>
#include <QTimer>

#include <chrono>

namespace velmo::chats {

namespace {

constexpr int kPositionCenter = 1;  // ListView.Center

double readReal(const QObject* object, const char* name) { return object->property(name).toDouble(); }

}  // namespace

// The ListView seen by the controller. The list runs bottom to top: its end (the largest
// contentY) shows the newest row at the bottom.
class ConversationHistoryModel::Viewport final : public HistoryViewport {
 public:
  explicit Viewport(ConversationHistoryModel& model) : _model(model) {}

  QQuickItem* view() const { return _model._view; }

  double endY() const {
    QQuickItem* list = view();
    return readReal(list, "originY") + readReal(list, "contentHeight") - list->height();
  }

  std::optional<HistoryMetrics> metrics() const override {
    QQuickItem* list = view();
    if (!list || list->height() <= 0 || _model._rows.isEmpty()) return std::nullopt;
    const double y = readReal(list, "contentY");
    const double origin = readReal(list, "originY");
    return HistoryMetrics{std::max(0.0, endY() - y), std::max(0.0, y - origin)};
  }

  QQuickItem* itemAt(int index) const {
    QQuickItem* list = view();
    if (!list || index < 0) return nullptr;
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
  }

  std::optional<QRectF> rowRect(int index) const {
    QQuickItem* item = itemAt(index);
    if (!item || item->width() <= 0 || item->height() <= 0 || !item->isVisible()) return std::nullopt;
    return item->mapRectToItem(view(), QRectF(0, 0, item->width(), item->height()));
  }

  bool isRowVisible(const QString& rowId) const override {
    QQuickItem* list = view();
    if (!list || list->width() <= 0 || list->height() <= 0) return false;
    const auto rect = rowRect(_model.indexOf(rowId));
    if (!rect) return false;
    return rect->right() > 0 && list->width() > rect->left() && rect->bottom() > 0 && list->height() > rect->top();
  }

  std::optional<HistoryAnchor> captureAnchor() const override {
    QQuickItem* list = view();
    if (!list || list->height() <= 0) return std::nullopt;
    for (int i = 0; i < _model._rows.size(); ++i) {
      const auto rect = rowRect(i);
      if (!rect) continue;
      if (rect->bottom() > 0 && list->height() > rect->top()) {
        return HistoryAnchor{_model._rows[i]->id(), list->height() - rect->bottom()};
      }
    }
    return std::nullopt;
  }

  QCoro::Task<void> scrollToMessage(QString messageId, int generation) override {
    return scrollTo(_model._lifetime.token(), this, std::move(messageId), generation);
  }

  static QCoro::Task<void> scrollTo(async::LifetimeToken alive, Viewport* self, QString messageId, int generation) {
    co_await self->afterFrame();
    if (!alive || !self->current(generation) || !self->view()) co_return;
    const int index = self->_model.indexOf(messageId);
    if (index < 0) co_return;
    QMetaObject::invokeMethod(self->view(), "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, kPositionCenter));
    co_await self->afterFrame();
  }

  QCoro::Task<void> restorePosition(std::optional<HistoryAnchor> anchor, int generation, double fromNewest) override {
    return restore(_model._lifetime.token(), this, std::move(anchor), generation, fromNewest);
  }

  static QCoro::Task<void> restore(async::LifetimeToken alive, Viewport* self, std::optional<HistoryAnchor> anchor,
                                   int generation, double fromNewest) {
    co_await self->afterFrame();
    if (!alive || !self->current(generation) || !self->view()) co_return;
    QQuickItem* list = self->view();
    const double origin = readReal(list, "originY");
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
    const double y = readReal(list, "contentY") + shift;
    list->setProperty("contentY", std::clamp(y, readReal(list, "originY"), std::max(readReal(list, "originY"), self->endY())));
  }

  void scrollToLatest() override { emit _model.latestRequested(); }

  QCoro::Task<void> afterFrame() override { return frameEnd(QPointer<QQuickItem>(view())); }

  static QCoro::Task<void> frameEnd(QPointer<QQuickItem> item) {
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

  bool active() const override {
    QQuickItem* list = view();
    return list && list->isVisible() && list->window() && list->window()->isVisible();
  }

  bool current(int generation) const { return _model._controller && _model._controller->isCurrent(generation); }

 private:
  ConversationHistoryModel& _model;
};

class ConversationHistoryModel::Timeline final : public HistoryTimeline {
 public:
  Timeline(state::ProviderScope& scope, QString chatId) : _scope(scope), _chatId(std::move(chatId)) {}

  std::shared_ptr<ChatTimelineController> timeline() const {
    return _scope.read(chatTimelineProvider(_chatId).controller());
  }
  ChatTimelineState state() const override { return timeline()->state(); }
  void loadOlder() override { timeline()->loadOlder(); }
  void loadNewer() override { timeline()->loadNewer(); }
  QCoro::Task<bool> loadAround(QString messageId) override { return timeline()->loadAround(std::move(messageId)); }
  QCoro::Task<void> refresh() override { return timeline()->refresh(); }
  Window captureWindow() override {
    auto window = timeline()->captureWindow();
    return window ? std::make_shared<const ChatTimelineWindow>(*window) : nullptr;
  }
  bool restoreWindow(const Window& window) override {
    if (!window) return false;
    return timeline()->restoreWindow(*std::static_pointer_cast<const ChatTimelineWindow>(window));
  }
  void markVisibleThrough(QString messageId) override {
    _scope.read(chatReadPositionProvider(_chatId).controller())->markVisibleThrough(std::move(messageId));
  }

 private:
  state::ProviderScope& _scope;
  QString _chatId;
};

ConversationHistoryModel::ConversationHistoryModel(QObject* parent) : QAbstractListModel(parent) {}

ConversationHistoryModel::~ConversationHistoryModel() {
  _lifetime.invalidate();
  QObject::disconnect(_lifecycleConnection);
  _controller.reset();
}

void ConversationHistoryModel::setChatId(const QString& chatId) {
  if (chatId == _chatId) return;
  _rememberOffset();
  _chatId = chatId;
  emit chatIdChanged();
  if (_complete) _start();
}

void ConversationHistoryModel::setJumpMessageId(const QVariant& value) {
  const QVariant next = value.isValid() && !value.isNull() ? QVariant(value.toString()) : QVariant();
  if (next == _jumpMessageId) return;
  _jumpMessageId = next;
  emit jumpMessageIdChanged();
  if (_controller) {
    _controller->setRouteMessage(next.isValid() ? std::optional<QString>(next.toString()) : std::nullopt);
  }
}

void ConversationHistoryModel::setView(QQuickItem* view) {
  if (view == _view) return;
  _view = view;
  emit viewChanged();
  scheduleScrollUpdate();
}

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
  _lifetime.invalidate();
  _controller.reset();
  _offsets = _scope->read(services::scrollOffsetsProvider);
  _pendingOffset = _offsets->read(_offsetKey());
  _offsetSettling = false;
  _texts = std::make_unique<ChatDateTexts>(ChatDateTexts::forObject(this));
  _viewport = std::make_unique<Viewport>(*this);
  _timeline = std::make_unique<Timeline>(*_scope, _chatId);
  ConversationHistoryController::Hooks hooks;
  hooks.visibleRowFor = [this](const ChatMessagePtr& message) { return _projection.visibleRowFor(message); };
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
  QObject::disconnect(_lifecycleConnection);
  if (_lifecycle) {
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
    const ChatTimelineState first = _timelineSubscription.read();
    _applyTimeline(ChatTimelineState{}, first);
    _readSubscription = _scope->subscribe(
        chatReadPositionProvider(_chatId), [this](const ChatReadPositionState&, const ChatReadPositionState& next) {
          if (_controller) {
            _controller->readPositionChanged(next.loading, next.position.firstUnreadMessageId, next.position.unreadCount);
          }
        });
    const ChatReadPositionState read = _readSubscription.read();
    if (_jumpMessageId.isValid()) _controller->setRouteMessage(_jumpMessageId.toString());
    _controller->readPositionChanged(read.loading, read.position.firstUnreadMessageId, read.position.unreadCount);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("conversation history"));
  }
}

void ConversationHistoryModel::_applyTimeline(const ChatTimelineState& previous, const ChatTimelineState& next) {
  _state = next;
  const bool contextChanged = next.contextMessageId != _contextMessageId;
  _contextMessageId = next.contextMessageId;
  _rebuildRows(contextChanged);
  emit stateChanged();
  if (_controller) _controller->timelineChanged(previous, next);
}

void ConversationHistoryModel::_rebuildRows(bool contextChanged) {
  _shownHighlight = _controller ? _controller->highlightedId() : std::nullopt;
  _shownSelectionMode = _controller && _controller->selecting();
  _shownSelection = _controller ? _controller->selectedIds() : QStringList();
  QHash<QString, RowContent> before;
  before.reserve(_rows.size());
  for (const auto& message : _rows) before.insert(message->id(), RowContent{message, _projection.albumOfRow(message)});
  _projection = HistoryProjection(_state.messages, _shownHighlight, _shownSelectionMode);
  QList<ChatMessagePtr> next = _projection.rows();
  QStringList oldIds;
  oldIds.reserve(_rows.size());
  for (const auto& message : _rows) oldIds << message->id();
  QStringList newIds;
  newIds.reserve(next.size());
  for (const auto& message : next) newIds << message->id();
  if (oldIds == newIds) {
    _rows = next;
    _emitRowChanges(before);
    return;
  }
  const HistoryRowsPlan plan = planHistoryRows(oldIds, newIds, contextChanged);
  _insertDurations.clear();
  if (plan.replace) {
    beginResetModel();
    _rows = next;
    _indexById.clear();
    for (int i = 0; i < _rows.size(); ++i) _indexById.insert(_rows[i]->id(), i);
    endResetModel();
    return;
  }
  for (int removal : plan.removals) {
    beginRemoveRows({}, removal, removal);
    _rows.removeAt(removal);
    endRemoveRows();
  }
  for (const HistoryRowsPlan::Insert& insert : plan.inserts) {
    beginInsertRows({}, insert.index, insert.index);
    _rows.insert(insert.index, next[insert.index]);
    _insertDurations.insert(next[insert.index]->id(), insert.durationMs);
    endInsertRows();
  }
  _rows = next;
  _indexById.clear();
  for (int i = 0; i < _rows.size(); ++i) _indexById.insert(_rows[i]->id(), i);
  // Neighbours changed: date pills and grouping of the rows around the changes follow.
  _emitRowChanges(before);
}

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
      return MessageTileData(message, _projection.albumOfRow(message)).hasBusyMessage(_state.busyMessageIds);
    default:
      return {};
  }
}

QString ConversationHistoryModel::status() const {
  if (_state.loading && !_state.loaded) return QStringLiteral("loading");
  if (_state.failure && !_state.loaded) return QStringLiteral("failed");
  if (_state.loaded && _state.messages.isEmpty()) return QStringLiteral("empty");
  return QStringLiteral("list");
}

bool ConversationHistoryModel::hasSavedPosition() const { return _controller && _controller->hasSavedPosition(); }

bool ConversationHistoryModel::showLatest() const {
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
  if (chatId.isEmpty() || chatId == _chatId) {
    openMessage(messageId);
    return;
  }
  // Chats are opened by location, as the chat list does; nothing waits for a pushed page here.
  const navigation::ScreenContext context = services::screenContextFor(_view);
  if (context.navigation) {
    context.navigation->go(navigation::VelmoRoutes::chat(chatId) + QStringLiteral("?message=") +
                           navigation::encodeQueryComponent(messageId));
  }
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
  return true;
}

namespace {

// The history's side of the selection's commands: its dialogs open over the list's window, and
// it shows no tile of its own.
class HistorySelectionHost final : public MessageActionTile {
 public:
  QPointer<ConversationHistoryModel> model;
  QPointer<QQuickItem> view;
  state::ProviderScope* scope = nullptr;

  bool isMounted() const override { return model && view && view->window(); }
  std::optional<MessageTileData> tileData() const override { return std::nullopt; }
  QCoro::Task<bool> confirmRemoval(MessageRemovalKind kind) override { return confirmMessageRemoval(view, kind); }
  QCoro::Task<std::optional<QString>> chooseForwardDestination() override {
    return velmo::chats::chooseForwardDestination(view);
  }
  QCoro::Task<std::optional<QString>> pickEmoji() override { co_return std::nullopt; }
  QCoro::Task<std::optional<MessageMenuChoice>> openMenu(QList<MessageCommand>, std::optional<QPointF>) override {
    co_return std::nullopt;
  }
  void copyToClipboard(const QString& text) override {
    if (scope) writeClipboardText(*scope, text);
  }
  void showSnackBar(const l10n::LocalizedText& text) override {
    if (model) emit model->snackBarRequested(text.en, text.ru);
  }
};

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
  auto host = std::make_shared<HistorySelectionHost>();
  host->model = this;
  host->view = _view;
  host->scope = _scope;
  return host;
}

void ConversationHistoryModel::copySelection() {
  if (!_controller || !_scope) return;
  const std::shared_ptr<MessageActionTile> host = selectionHost();
  _controller->copySelection(*host);
}

void ConversationHistoryModel::forwardSelection() {
  if (!_controller || !_scope) return;
  reportFailures(_controller->forwardSelection(selectionHost(), messageActionEngine(*_scope), _chatId));
}

void ConversationHistoryModel::deleteSelection() {
  if (!_controller || !_scope) return;
  reportFailures(_controller->deleteSelection(selectionHost(), messageActionEngine(*_scope), _chatId));
}

void ConversationHistoryModel::scheduleScrollUpdate() {
  if (_restoringOffset) return;
  _restoreOffset();
  _rememberOffset();
  if (_scrollUpdateScheduled || !_controller) return;
  _scrollUpdateScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _scrollUpdateScheduled = false;
    if (_controller) _controller->updateScroll();
  });
}

void ConversationHistoryModel::readerMoved() {
  _pendingOffset.reset();
  _rememberOffset();
}

namespace {

// The list's scroll range with its margins: the top is the oldest loaded end, the bottom the newest.
struct ScrollRange {
  double top = 0;
  double bottom = 0;
};

ScrollRange scrollRangeOf(const QQuickItem* list) {
  const double top = readReal(list, "originY") - readReal(list, "topMargin");
  const double bottom = readReal(list, "originY") + readReal(list, "contentHeight") + readReal(list, "bottomMargin") -
                        list->height();
  return {top, std::max(top, bottom)};
}

}  // namespace

void ConversationHistoryModel::_rememberOffset() {
  if (_pendingOffset || !_offsets || !_view || _chatId.isEmpty() || _state.messages.isEmpty()) return;
  if (!_viewport || !_viewport->metrics()) return;
  const ScrollRange range = scrollRangeOf(_view);
  _offsets->write(_offsetKey(), std::max(0.0, range.bottom - readReal(_view, "contentY")));
}

void ConversationHistoryModel::_restoreOffset() {
  if (!_pendingOffset || !_controller || !_viewport) return;
  const bool routeMessage = _jumpMessageId.isValid() && !_jumpMessageId.toString().isEmpty();
  if (routeMessage || _controller->jumping() || _controller->unreadRestorePending()) {
    _pendingOffset.reset();
    return;
  }
  if (!_state.loaded) return;
  if (_rows.isEmpty()) {
    _pendingOffset.reset();
    return;
  }
  if (!_viewport->metrics()) return;
  QQuickItem* list = _view;
  const ScrollRange range = scrollRangeOf(list);
  _restoringOffset = true;
  list->setProperty("contentY", std::clamp(range.bottom - *_pendingOffset, range.top, range.bottom));
  _restoringOffset = false;
  // Until the window reaches that far, older pages load as the reader nears the top and each
  // layout moves on toward the offset; a history shorter than it ends at its oldest message.
  const bool reached = range.bottom - range.top >= *_pendingOffset || !_state.nextBeforeId || _state.failure;
  if (reached && !_offsetSettling) {
    _offsetSettling = true;
    settleOffset(_lifetime.token(), this);
  }
}

QCoro::Task<void> ConversationHistoryModel::settleOffset(async::LifetimeToken alive, ConversationHistoryModel* self) {
  // The list places itself at its newest end as its first rows lay out: hold the offset until
  // the layout stops moving (a few frames at most), then let the reader have the list.
  std::optional<double> lastBottom;
  for (int frame = 0; frame < 5; ++frame) {
    co_await self->_viewport->afterFrame();
    if (!alive || !self->_pendingOffset || !self->_view) co_return;
    const double bottom = scrollRangeOf(self->_view).bottom;
    self->_restoreOffset();
    if (!alive || !self->_pendingOffset) co_return;
    if (lastBottom && *lastBottom == bottom) break;
    lastBottom = bottom;
  }
  self->_offsetSettling = false;
  self->_pendingOffset.reset();
  self->_rememberOffset();
}

int ConversationHistoryModel::indexOf(const QString& messageId) const { return _indexById.value(messageId, -1); }

}  // namespace velmo::chats
