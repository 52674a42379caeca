#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmo::platform {

// Who the application is to the desktop's notification service.
struct NotificationIdentity {
  // Shown by the server as the sender of every notification.
  QString applicationName;
  // The base name of the application's desktop entry (without ".desktop"), so the server can
  // group notifications and use the entry's icon.
  QString desktopEntry;
};

// The desktop's local notification service. One instance per process: every user reaches it
// through platform::notificationServiceProvider.
//
// A posted notification carries a payload that the application keeps; when the user activates
// the notification (its default action), the response handler receives that payload. Responses
// for notifications the application did not post are never reported.
class NotificationService {
 public:
  using ResponseHandler = std::function<void(const QString& payload)>;

  virtual ~NotificationService() = default;

  // Reaches the service and installs `handler` (replacing an earlier one). True when the service
  // answered; false when there is none or it did not answer in time.
  virtual QCoro::Task<bool> initialize(NotificationIdentity identity, ResponseHandler handler) = 0;
  // Shows a notification whose default action responds with `payload`; gives the service's id.
  virtual QCoro::Task<quint32> post(QString title, QString body, QString payload) = 0;
  // Drops the response handler and forgets every posted notification; later responses are
  // ignored until the next initialize.
  virtual void release() = 0;
};

// The freedesktop notification service (org.freedesktop.Notifications) over QtDBus. Only signals
// sent by the owner of that name count, so other clients of the bus cannot fake a response.
class DBusNotificationService final : public QObject, public NotificationService {
  Q_OBJECT
 public:
  static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
  static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
  static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
  // How long the first question to the service may take (the bus's own default is 25 s).
  static constexpr int kInitializeTimeoutMs = 3000;

  // Over the session bus unless another connection is given (tests use a private bus).
  explicit DBusNotificationService(QDBusConnection connection = QDBusConnection::sessionBus(),
                                   int initializeTimeoutMs = kInitializeTimeoutMs, QObject* parent = nullptr);
  ~DBusNotificationService() override;

  QCoro::Task<bool> initialize(NotificationIdentity identity, ResponseHandler handler) override;
  // Throws StateError "Notification could not be posted" when the service refuses.
  QCoro::Task<quint32> post(QString title, QString body, QString payload) override;
  void release() override;

  // The notifications posted and not yet closed.
  int pendingCount() const { return _payloads.size(); }

 private Q_SLOTS:
  void _onActionInvoked(uint id, const QString& actionKey);
  void _onNotificationClosed(uint id, uint reason);

 private:
  bool _subscribe();
  void _unsubscribe();

  QDBusConnection _connection;
  int _initializeTimeoutMs;
  NotificationIdentity _identity;
  ResponseHandler _handler;
  bool _subscribed = false;
  QHash<quint32, QString> _payloads;
};

// A notification service that tests drive: it answers initialize with `setAvailable` (or holds
// every answer until `answer`), records posts and delivers responses on demand.
class FakeNotificationService final : public NotificationService {
 public:
  struct Posted {
    quint32 id;
    QString title, body, payload;
  };

  QCoro::Task<bool> initialize(NotificationIdentity identity, ResponseHandler handler) override;
  QCoro::Task<quint32> post(QString title, QString body, QString payload) override;
  void release() override;

  void setAvailable(bool available) { _available = available; }
  // Initialize calls wait until answer() from now on.
  void holdAnswers() { _holding = true; }
  // Answers every held initialize with the current availability.
  void answer();
  // The user activates the notification `id`; unknown ids are ignored, as on a real desktop.
  void activate(quint32 id);
  // Delivers `payload` as if a notification of ours carried it.
  void respond(const QString& payload);

  int initializeCount() const { return _initializeCount; }
  int releaseCount() const { return _releaseCount; }
  const std::optional<NotificationIdentity>& identity() const { return _identity; }
  const QList<Posted>& posted() const { return _posted; }

 private:
  bool _available = true;
  bool _holding = false;
  int _initializeCount = 0;
  int _releaseCount = 0;
  quint32 _nextId = 1;
  std::optional<NotificationIdentity> _identity;
  ResponseHandler _handler;
  QList<Posted> _posted;
  QList<std::function<void()>> _held;
};

}  // namespace velmo::platform
