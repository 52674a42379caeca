/*
 * Runs the message search inside one chat: whether the bar is open, the typed text and the
 * stepping through matches. Text passes from setSearch through a debounce to _runSearch and the
 * chat's search controller; results come back through the subscription into _state, from which
 * panel and results are computed. The model doesn't scroll the history itself but emits signals
 * asking for a message to be opened or the earlier position restored. A route parameter can open
 * the bar too, once per arming.
 */
#include "features/chats/presentation/conversation/conversation_search_model.h"

#include "core/errors/errors.h"
#include "core/navigation/velmo_routes.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/common/chat_date_texts.h"

namespace velmo::chats {

ConversationSearchModel::ConversationSearchModel(QObject* parent) : QObject(parent) {}

ConversationSearchModel::~ConversationSearchModel() = default;

// The debounce is cancelled because _controller looks up the current _chatId when the timer fires,
// so a query typed for the old chat would run in the new one.
void ConversationSearchModel::setChatId(const QString& chatId) {
  if (chatId == _chatId) return;
  _chatId = chatId;
  emit chatIdChanged();
  // Another chat shown in the same view starts as a newly opened one: no search open, no query;
  // its route may open the search again.
  _debounce.cancel();
  if (_searching) {
    _searching = false;
    emit searchingChanged();
  }
  if (!_text.isEmpty()) {
    _text.clear();
    emit textChanged();
    emit clearRequested();
  }
  // Rearmed because the next chat's route may carry the same "1", which setSearchParameter would
  // not see as a change.
  _searchRouteHandled = false;
  if (!_complete) return;
  _subscribe();
  _applyRoute();
}

void ConversationSearchModel::setSearchParameter(const QVariant& value) {
  const QVariant next = value.isValid() && !value.isNull() ? QVariant(value.toString()) : QVariant();
  if (next == _searchParameter) return;
  _searchParameter = next;
  emit searchParameterChanged();
  if (_complete) _applyRoute();
}

void ConversationSearchModel::setPage(QQuickItem* page) {
  if (page == _page) return;
  _page = page;
  emit pageChanged();
}

void ConversationSearchModel::componentComplete() {
  _complete = true;
  try {
    _scope = &services::providerScopeFor(this);
    _timers = _scope->read(platform::timerServiceProvider);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("conversation search"));
    return;
  }
  _subscribe();
  _applyRoute();
}

void ConversationSearchModel::_subscribe() {
  if (!_scope || _chatId.isEmpty()) return;
  try {
    _subscription = _scope->subscribe(chatMessageSearchProvider(_chatId),
                                      [this](const ChatMessageSearchState&, const ChatMessageSearchState& next) {
                                        _state = next;
                                        emit stateChanged();
                                      });
    // The callback brings later changes only. Reading here also replaces the state left from the
    // previous chat.
    _state = _subscription.read();
    emit stateChanged();
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("conversation search"));
  }
}

ChatMessageSearchController* ConversationSearchModel::_controller() const {
  if (!_scope || _chatId.isEmpty()) return nullptr;
  // Looked up anew on each call so it always follows _chatId; callers use the pointer at once and
  // don't store it.
  return _scope->read(chatMessageSearchProvider(_chatId).controller()).get();
}

void ConversationSearchModel::_applyRoute() {
  // "search=1" opens the bar once; any other value (or none) arms it again.
  if (_searchParameter.toString() != QLatin1String("1") || !_searchParameter.isValid()) {
    _searchRouteHandled = false;
    return;
  }
  if (_searchRouteHandled) return;
  // Stays set while the parameter remains "1", so a bar the user has closed doesn't open again
  // when the route is reapplied.
  _searchRouteHandled = true;
  if (!_searching) {
    _searching = true;
    emit searchingChanged();
  }
  emit focusRequested();
}

void ConversationSearchModel::toggleSearch() {
  _debounce.cancel();
  _searching = !_searching;
  emit searchingChanged();
  if (_searching) {
    emit focusRequested();
  } else {
    _close();
  }
}

void ConversationSearchModel::_close() {
  _text.clear();
  emit textChanged();
  emit clearRequested();
  // Sent straight away, without the debounce, so the controller doesn't hold on to the old query.
  _runSearch(QString());
  emit returnToPositionRequested();
  // Navigates only if the route carried a search parameter; a bar opened by hand leaves the
  // location alone.
  if (_searchParameter.isValid() && _page) {
    const navigation::ScreenContext context = services::screenContextFor(_page);
    // The plain chat path drops "search" and "message" alike.
    if (context.navigation) context.navigation->go(navigation::VelmoRoutes::chat(_chatId));
  }
}

// Each call cancels the pending one, so "he" followed quickly by "hel" searches just for "hel".
// Setting the same text again still restarts the wait.
void ConversationSearchModel::setSearch(const QString& text) {
  _debounce.cancel();
  if (text != _text) {
    _text = text;
    emit textChanged();
    // panel compares _text with the state's query, so it changes with the text, before any search
    // has started.
    emit stateChanged();
  }
  if (!_timers) return;
  // The timer may fire after the model is gone; the guarded pointer turns that into a no-op.
  QPointer<ConversationSearchModel> self(this);
  _debounce = _timers->start(kDebounceMs, [self, text] {
    if (self) self->_runSearch(text);
  });
}

void ConversationSearchModel::retry() { _runSearch(_text); }

void ConversationSearchModel::_runSearch(const QString& query) {
  if (ChatMessageSearchController* controller = _controller()) controller->search(query);
}

void ConversationSearchModel::loadMore() {
  if (ChatMessageSearchController* controller = _controller()) controller->loadMore();
}

void ConversationSearchModel::selectResult(int index) {
  ChatMessageSearchController* controller = _controller();
  if (!controller) return;
  if (const auto result = controller->selectResult(index); result && result->message) {
    emit openMessageRequested(result->message->id());
  }
}

// Waits for a step to another match, then asks for its message to be opened. The model comes in as
// a guarded pointer with a lifetime token because it may be destroyed during the wait, so both are
// checked before it is touched.
QCoro::Task<void> ConversationSearchModel::_follow(QPointer<ConversationSearchModel> self, async::LifetimeToken alive,
                                                   QCoro::Task<std::optional<MessageSearchResult>> step) {
  const std::optional<MessageSearchResult> result = co_await std::move(step);
  if (!alive || !self) co_return;
  if (result && result->message) emit self->openMessageRequested(result->message->id());
}

void ConversationSearchModel::nextResult() {
  if (ChatMessageSearchController* controller = _controller()) {
    _follow(QPointer<ConversationSearchModel>(this), _lifetime.token(), controller->nextMatch());
  }
}

void ConversationSearchModel::previousResult() {
  if (ChatMessageSearchController* controller = _controller()) {
    _follow(QPointer<ConversationSearchModel>(this), _lifetime.token(), controller->previousMatch());
  }
}

QString ConversationSearchModel::panel() const {
  if (_text.trimmed().isEmpty()) return QStringLiteral("none");
  // A query that differs from the text counts as progress. With results for "ca" and "cat" just
  // typed, this shows progress throughout the debounce, instead of the outdated results.
  if (_state.loading || _state.query != _text) return QStringLiteral("progress");
  if (_state.failure) return QStringLiteral("failed");
  return QStringLiteral("results");
}

QVariantList ConversationSearchModel::results() const {
  QVariantList list;
  const ChatDateTexts texts = ChatDateTexts::forObject(this);
  for (const MessageSearchResult& result : _state.results) {
    if (!result.message) continue;
    list << QVariantMap{{QStringLiteral("messageId"), result.message->id()},
                        {QStringLiteral("snippet"), result.snippet},
                        {QStringLiteral("time"), texts.messageTime(result.message->createdAt())}};
  }
  return list;
}

}  // namespace velmo::chats

#include "moc_conversation_search_model.cpp"
