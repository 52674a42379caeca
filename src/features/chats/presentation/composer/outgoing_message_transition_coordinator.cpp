/*
 * Tracks each flying message as one record in a map keyed by message id, and reports changes
 * through flightsChanged. prepare() adds a pending record, attachPending() or attachTarget() ties
 * it to a laid out bubble and sets it running, and cancel(), cancelAll() or the queued land()
 * takes it out. hiddenIds() is simply the keys of that map, so removing a record is what brings
 * the real bubble back. When a timer service is present, both stages have a timeout that ends in
 * cancel().
 */
#include "features/chats/presentation/composer/outgoing_message_transition_coordinator.h"

#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "features/chats/presentation/message_views/message_refs.h"

#include <QQuickWindow>

#include <cmath>

namespace velmo::chats {

namespace {

// Tests the edges, not the size, so an overflow in left + width or top + height is caught as well.
bool isFiniteRect(const QRectF& rect) {
  return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.right()) &&
         std::isfinite(rect.bottom());
}

// Accepts null, so a failed lookup or a destroyed target counts as not laid out. isVisible() also
// covers hidden ancestors.
bool laidOut(const QQuickItem* item) {
  return item && item->window() && item->isVisible() && item->width() > 0 && item->height() > 0;
}

// Depth first over the visual children, a parent before its children; the first match wins, and a
// miss walks the whole subtree.
QQuickItem* findByName(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findByName(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

OutgoingMessageTransitionCoordinator::OutgoingMessageTransitionCoordinator(QObject* parent) : QObject(parent) {}

OutgoingMessageTransitionCoordinator::~OutgoingMessageTransitionCoordinator() { dispose(); }

// Fills in only what has not been set before, so timers or a lifecycle given earlier stay. If the
// scope throws, the error is reported and flights still work, but without whatever was not read.
void OutgoingMessageTransitionCoordinator::componentComplete() {
  try {
    state::ProviderScope& scope = services::providerScopeFor(this);
    if (!_timers) _timers = scope.read(platform::timerServiceProvider);
    if (!_lifecycle) setLifecycle(scope.read(platform::appLifecycleProvider));
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("outgoing message flight"));
  }
}

void OutgoingMessageTransitionCoordinator::setLifecycle(std::shared_ptr<platform::AppLifecycle> lifecycle) {
  if (_lifecycle) disconnect(_lifecycle.get(), nullptr, this, nullptr);
  _lifecycle = std::move(lifecycle);
  if (!_lifecycle) return;
  connect(_lifecycle.get(), &platform::AppLifecycle::stateChanged, this, [this](platform::AppLifecycle::State state) {
    // Any state but Resumed ends the flights, not just the background one.
    if (state != platform::AppLifecycle::State::Resumed) cancelAll();
  });
}

void OutgoingMessageTransitionCoordinator::setChatId(const QString& chatId) {
  if (chatId == _chatId) return;
  cancelAll();
  _chatId = chatId;
  emit chatIdChanged();
}

void OutgoingMessageTransitionCoordinator::setOverlay(QQuickItem* overlay) {
  if (overlay == _overlay) return;
  // Sources were mapped into the old overlay's coordinates and mean nothing in the new one, so the
  // flights end before the switch.
  cancelAll();
  if (_overlay) disconnect(_overlay, nullptr, this, nullptr);
  _overlay = overlay;
  if (_overlay) connect(_overlay, &QQuickItem::windowChanged, this, &OutgoingMessageTransitionCoordinator::watchWindow);
  // windowChanged reports only later moves, so the window the overlay is already in is picked up
  // here.
  watchWindow();
  emit overlayChanged();
}

void OutgoingMessageTransitionCoordinator::watchWindow() {
  QQuickWindow* window = _overlay ? _overlay->window() : nullptr;
  // Returning for the same window keeps the size connections from being made twice.
  if (window == _window) return;
  if (_window) disconnect(_window, nullptr, this, nullptr);
  _window = window;
  if (!_window) return;
  // Any change of the window's metrics ends every flight.
  connect(_window, &QWindow::widthChanged, this, &OutgoingMessageTransitionCoordinator::cancelAll);
  connect(_window, &QWindow::heightChanged, this, &OutgoingMessageTransitionCoordinator::cancelAll);
}

void OutgoingMessageTransitionCoordinator::setTargetSearchRoot(QQuickItem* root) {
  if (root == _searchRoot) return;
  _searchRoot = root;
  emit targetSearchRootChanged();
}

void OutgoingMessageTransitionCoordinator::setAnimationsDisabled(bool disabled) {
  if (disabled == _animationsDisabled) return;
  _animationsDisabled = disabled;
  // The flag is already set here, so a listener of flightsChanged that calls prepare() is refused.
  if (disabled) cancelAll();
  emit animationsDisabledChanged();
}

QStringList OutgoingMessageTransitionCoordinator::running() const {
  QStringList ids;
  for (const auto& [id, transition] : _flights) {
    if (transition->running) ids << id;
  }
  return ids;
}

bool OutgoingMessageTransitionCoordinator::pending() const {
  for (const auto& [id, transition] : _flights) {
    if (!transition->running) return true;
  }
  return false;
}

QStringList OutgoingMessageTransitionCoordinator::hiddenIds() const {
  QStringList ids;
  if (_disposed) return ids;
  for (const auto& [id, transition] : _flights) ids << id;
  return ids;
}

// On false nothing is registered, so the bubble is never hidden and appears without a flight. Only
// outgoing text messages of this chat that are still sending qualify.
bool OutgoingMessageTransitionCoordinator::prepare(const ChatMessagePtr& message, QRectF source, QQuickItem* context) {
  if (_disposed || !context || !context->window() || !message || !message->outgoing()) return false;
  if (message->chatId() != _chatId) return false;
  if (message->status() != ChatMessageStatus::sending || message->attachment()) return false;
  // The finite check comes first because comparisons with NaN are false, so a NaN edge would pass
  // the two emptiness tests.
  if (!isFiniteRect(source) || source.left() >= source.right() || source.top() >= source.bottom()) return false;
  // A second call for the same id leaves the first flight with its source and timeout.
  if (_flights.contains(message->id())) return false;
  if (_animationsDisabled) return false;
  if (!_overlay || !_overlay->window() || _overlay->width() <= 0 || _overlay->height() <= 0) return false;

  auto transition = std::make_shared<Transition>();
  transition->message = message;
  // Mapped once, at registration. With an unscaled overlay whose origin is at scene (0, 50), a
  // field at (10, 700) is stored as (10, 650).
  transition->source = _overlay->mapRectFromScene(source);
  if (_timers) {
    QPointer<OutgoingMessageTransitionCoordinator> self(this);
    const QString id = message->id();
    // The handle lives in the record so that release() can stop it. The callback looks the flight
    // up again by id, and does nothing if it has ended.
    transition->timeout = _timers->start(kTimeoutMs, [self, id] {
      if (self) self->cancel(id);
    });
  }
  _flights.insert(message->id(), std::move(transition));
  emit flightsChanged();
  return true;
}

bool OutgoingMessageTransitionCoordinator::contains(const QString& messageId) const {
  return !_disposed && _flights.contains(messageId);
}

void OutgoingMessageTransitionCoordinator::attachTarget(const QString& messageId, QQuickItem* bubble) {
  if (_disposed) return;
  const std::shared_ptr<Transition>* found = _flights.find(messageId);
  // An attached flight is not restarted when its tile reports the bubble again.
  if (!found || (*found)->running) return;
  std::shared_ptr<Transition> transition = *found;
  // Set before the check below, because destinationOf() reads the target from this same record.
  transition->target = bubble;
  if (!laidOut(bubble) || !_overlay || !_overlay->window() || destinationOf(messageId).isEmpty()) {
    cancel(messageId);
    return;
  }
  // The pending timeout has to stop here, or it could end the copy in mid-flight.
  transition->timeout.cancel();
  transition->running = true;
  // Kept as the fallback for layoutWidthOf() once the target is destroyed.
  transition->width = layoutWidthOf(*transition);
  if (_timers) {
    // A copy that never reports its landing (its layer went away) still ends, and the bubble shows.
    QPointer<OutgoingMessageTransitionCoordinator> self(this);
    // 280 ms of flight plus 2000 ms of grace: 2280 ms.
    transition->timeout = _timers->start(duration() + kTimeoutMs, [self, messageId] {
      if (self) self->cancel(messageId);
    });
  }
  emit flightsChanged();
}

void OutgoingMessageTransitionCoordinator::attachPending() {
  if (_disposed || !_searchRoot) return;
  // Ids are gathered first, since attaching can remove flights from the map that is being walked.
  QStringList waiting;
  for (const auto& [id, transition] : _flights) {
    if (!transition->running) waiting << id;
  }
  for (const QString& id : waiting) {
    // The bubble box lands the copy; its tile hides it (and only it) through hiddenIds.
    QQuickItem* bubble = findByName(_searchRoot, QStringLiteral("bubble-") + id);
    // A bubble without a size yet is left pending for the next call; attachTarget() would cancel
    // its flight.
    if (!laidOut(bubble)) continue;
    // Looked up again because attaching an earlier id emits flightsChanged, and a listener may
    // have ended this flight.
    const std::shared_ptr<Transition>* found = _flights.find(id);
    if (!found || (*found)->running) continue;
    attachTarget(id, bubble);
  }
}

// Worked out afresh on each call, so the result follows a bubble that moves by scrolling or
// layout. A target in another window gives an empty rectangle.
QRectF OutgoingMessageTransitionCoordinator::destinationOf(const QString& messageId) const {
  if (_disposed || !_overlay) return {};
  const std::shared_ptr<Transition>* found = _flights.find(messageId);
  if (!found) return {};
  const QQuickItem* target = (*found)->target;
  if (!laidOut(target) || !_overlay->window() || target->window() != _overlay->window()) return {};
  return _overlay->mapRectFromItem(target, QRectF(0, 0, target->width(), target->height()));
}

QVariantMap OutgoingMessageTransitionCoordinator::flightOf(const QString& messageId) const {
  const std::shared_ptr<Transition>* found = _flights.find(messageId);
  if (_disposed || !found) return {};
  const Transition& transition = **found;
  QVariantMap flight{{QStringLiteral("text"), transition.message->text()},
                     {QStringLiteral("message"), QVariant::fromValue(MessageTileRef{transition.message, {}})},
                     {QStringLiteral("source"), transition.source},
                     {QStringLiteral("width"), layoutWidthOf(transition)},
                     {QStringLiteral("time"), QString()},
                     {QStringLiteral("groupedWithPrevious"), false},
                     {QStringLiteral("groupedWithNext"), false}};
  // The copy wears what the landing bubble shows around the text (its time and the corners of its
  // place in a group), so that the two are the same picture when the copy arrives.
  if (const QQuickItem* holder = transition.target ? transition.target->parentItem() : nullptr) {
    for (const char* name : {"time", "groupedWithPrevious", "groupedWithNext"}) {
      // A property the holder lacks gives an invalid value, and the default above stays.
      const QVariant value = holder->property(name);
      if (value.isValid()) flight.insert(QString::fromLatin1(name), value);
    }
  }
  return flight;
}

// With a holder 320 wide and a box 296 wide the result is 320; if the holder has no width yet it
// is 296; without a box it is the stored width.
double OutgoingMessageTransitionCoordinator::layoutWidthOf(const Transition& transition) {
  // The target is the bubble's box; the copy is laid out in a bubble as wide as the one holding
  // that box (read now: the row may still be taking its width), so that it wraps its text exactly
  // as the landing bubble does.
  const QQuickItem* box = transition.target;
  if (!box) return transition.width;
  const QQuickItem* holder = box->parentItem();
  return holder && holder->width() > 0 ? holder->width() : box->width();
}

// Stops the timer and the running mark only; callers take the record out of the map.
void OutgoingMessageTransitionCoordinator::release(Transition& transition) {
  transition.timeout.cancel();
  transition.running = false;
}

void OutgoingMessageTransitionCoordinator::cancel(const QString& messageId) {
  // This copy of the shared pointer keeps the record alive after its removal from the map. An
  // unknown id ends here without a signal, so a late timeout or landing does no harm.
  const std::optional<std::shared_ptr<Transition>> transition = _flights.value(messageId);
  if (!transition) return;
  _flights.remove(messageId);
  release(**transition);
  if (!_disposed) emit flightsChanged();
}

void OutgoingMessageTransitionCoordinator::land(const QString& messageId) {
  // With this object as the context, the queued call is dropped if the coordinator is destroyed
  // first.
  QMetaObject::invokeMethod(this, [this, messageId] { cancel(messageId); }, Qt::QueuedConnection);
}

void OutgoingMessageTransitionCoordinator::cancelAll() {
  if (_flights.isEmpty()) return;
  std::vector<std::shared_ptr<Transition>> all;
  for (const auto& [id, transition] : _flights) all.push_back(transition);
  // The map is emptied before the single signal, so listeners see all the flights gone at once.
  _flights.clear();
  for (const auto& transition : all) release(*transition);
  if (!_disposed) emit flightsChanged();
}

void OutgoingMessageTransitionCoordinator::dispose() {
  if (_disposed) return;
  // Set before cancelAll(), which then releases the flights without emitting flightsChanged.
  // prepare() refuses from here on.
  _disposed = true;
  if (_lifecycle) disconnect(_lifecycle.get(), nullptr, this, nullptr);
  if (_window) disconnect(_window, nullptr, this, nullptr);
  cancelAll();
}

}  // namespace velmo::chats

#include "moc_outgoing_message_transition_coordinator.cpp"
