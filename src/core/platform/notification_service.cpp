/*
 * Posts desktop notifications over D-Bus and turns clicks on them back into the payloads given
 * when posting. initialize() asks the server a question to prove it is there, subscribes to its
 * two signals and only then stores the identity and handler that later calls use. post() files
 * each payload under the id the server returned; the action slot looks it up there, and the closed
 * slot removes it. The fake keeps the same flow in memory, with replies and clicks triggered by
 * the test.
 */
#include "core/platform/notification_service.h"

#include "core/errors/errors.h"
#include "core/state/pending_value.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

namespace velmo::platform {

namespace {

// The action a server invokes when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");

}  // namespace

DBusNotificationService::DBusNotificationService(QDBusConnection connection, int initializeTimeoutMs,
                                                 QObject* parent)
    : QObject(parent), _connection(std::move(connection)), _initializeTimeoutMs(initializeTimeoutMs) {}

DBusNotificationService::~DBusNotificationService() { _unsubscribe(); }

QCoro::Task<bool> DBusNotificationService::initialize(NotificationIdentity identity, ResponseHandler handler) {
  if (!_connection.isConnected()) co_return false;
  // The service may be destroyed while the coroutine waits for the reply, so members are touched
  // afterwards only if this pointer is still set.
  const QPointer<DBusNotificationService> self(this);
  const QDBusMessage question =
      QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("GetServerInformation"));
  const QDBusPendingCall call = _connection.asyncCall(question, _initializeTimeoutMs);
  const QDBusMessage reply = co_await call;
  if (!self || reply.type() != QDBusMessage::ReplyMessage) co_return false;
  // Subscribing comes before the two assignments, so a failed attempt leaves an earlier identity
  // and handler in place.
  if (!_subscribe()) co_return false;
  _identity = std::move(identity);
  _handler = std::move(handler);
  co_return true;
}

QCoro::Task<quint32> DBusNotificationService::post(QString title, QString body, QString payload) {
  const QPointer<DBusNotificationService> self(this);
  // In the Notify call built here, replaced id 0 asks for a new notification, the empty string
  // after it gives no icon, and timeout -1 leaves expiry to the server. The casts fix the D-Bus
  // integer types.
  QDBusMessage message =
      QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
  QVariantMap hints;
  if (!_identity.desktopEntry.isEmpty()) hints.insert(QStringLiteral("desktop-entry"), _identity.desktopEntry);
  // The default action has no label of its own: servers show it as a click on the notification.
  message << _identity.applicationName << quint32(0) << QString() << title << body
          << QStringList{kDefaultAction, QString()} << hints << qint32(-1);
  const QDBusPendingCall call = _connection.asyncCall(message);
  const QDBusMessage reply = co_await call;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    throw StateError(QStringLiteral("Notification could not be posted"));
  }
  const quint32 id = reply.arguments().constFirst().toUInt();
  // The id is still returned if the service was destroyed meanwhile; only the bookkeeping is
  // skipped.
  if (self) self->_payloads.insert(id, payload);
  co_return id;
}

void DBusNotificationService::release() {
  _handler = nullptr;
  _payloads.clear();
  _unsubscribe();
}

bool DBusNotificationService::_subscribe() {
  // A repeated initialize() keeps the existing subscription, so no signal is connected twice.
  if (_subscribed) return true;
  // Naming the service as the sender makes the bus deliver only what its owner emits.
  const bool actions = _connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"),
                                           this, SLOT(_onActionInvoked(uint, QString)));
  const bool closed = _connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"),
                                          this, SLOT(_onNotificationClosed(uint, uint)));
  _subscribed = actions && closed;
  // If just one of the two connections succeeded, it is undone too, and the next attempt starts
  // from none.
  if (!_subscribed) _unsubscribe();
  return _subscribed;
}

void DBusNotificationService::_unsubscribe() {
  _connection.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                         SLOT(_onActionInvoked(uint, QString)));
  _connection.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                         SLOT(_onNotificationClosed(uint, uint)));
  _subscribed = false;
}

void DBusNotificationService::_onActionInvoked(uint id, const QString& actionKey) {
  if (actionKey != kDefaultAction) return;
  // The server's signal can concern other applications' notifications; an id without a stored
  // payload is ignored.
  const auto found = _payloads.constFind(id);
  if (found == _payloads.constEnd() || !_handler) return;
  const ResponseHandler handler = _handler;  // the handler may release this service
  handler(*found);
}

void DBusNotificationService::_onNotificationClosed(uint id, uint reason) {
  Q_UNUSED(reason);
  // Closing is what drops a payload, whatever the reason; a click alone leaves it stored.
  _payloads.remove(id);
}

// ---- fake -----------------------------------------------------------------------------------------

QCoro::Task<bool> FakeNotificationService::initialize(NotificationIdentity identity, ResponseHandler handler) {
  ++_initializeCount;
  // Identity and handler are kept even when the answer will be false, unlike in the D-Bus service.
  _identity = identity;
  _handler = std::move(handler);
  if (!_holding) co_return _available;
  const state::PendingValue<bool> gate = state::PendingValue<bool>::create();
  // Availability is read when the gate resolves, not when initialize() was called: hold, call,
  // setAvailable(false), then answer() yields false.
  _held.append([gate, this] { gate.resolve(_available); });
  co_return co_await gate.get();
}

QCoro::Task<quint32> FakeNotificationService::post(QString title, QString body, QString payload) {
  // Ids run 1, 2, 3 and continue after release(), so an old id never matches a newer post.
  const quint32 id = _nextId++;
  _posted.append({id, title, body, payload});
  co_return id;
}

void FakeNotificationService::release() {
  ++_releaseCount;
  _handler = nullptr;
  _posted.clear();
}

void FakeNotificationService::answer() {
  _holding = false;
  // The list is emptied before anything resolves, so a call made by a resumed waiter cannot change
  // the list being walked.
  const QList<std::function<void()>> held = std::exchange(_held, {});
  for (const auto& resolve : held) resolve();
}

void FakeNotificationService::activate(quint32 id) {
  for (const Posted& posted : _posted) {
    if (posted.id == id) {
      respond(posted.payload);
      return;
    }
  }
}

void FakeNotificationService::respond(const QString& payload) {
  if (!_handler) return;
  // The copy keeps the callable alive if it calls release() or initialize(), which overwrite the
  // member.
  const ResponseHandler handler = _handler;
  handler(payload);
}

}  // namespace velmo::platform

#include "moc_notification_service.cpp"
