/*
 * Wires up the notification preferences, the route that a tapped notification opens, and the
 * platform's notification service. A tap goes from the service's response handler through the
 * onTap of the shared State to NotificationRouteController, whose state holds the route until
 * reset(). The service is initialized on the first call of availability(), and callers that come
 * meanwhile wait for the same attempt. The handler and the waiting coroutines refer to the State
 * instead of the object, so they may outlast it.
 */
#include "features/notifications/notification_providers.h"

#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"

#include <exception>
#include <utility>

namespace velmo::notifications {

const state::Provider<std::shared_ptr<NotificationPreferencesRepository>> notificationPreferencesRepositoryProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<NotificationPreferencesRepository> {
      return std::make_shared<LocalNotificationPreferences>(ref.read(platform::preferencesProvider));
    }};

const state::StateProvider<NotificationPreferencesController> notificationPreferencesProvider{state::Lifetime::kept};

// ---- route ------------------------------------------------------------------------------------

QString NotificationRouteController::openSettings() {
  // The route is published as state for those who watch it and also returned, so the caller need
  // not read it back.
  setState(settingsRoute);
  return settingsRoute;
}

void NotificationRouteController::reset() { setState(std::nullopt); }

// Starts with no route, the same value that reset() restores.
std::optional<QString> NotificationRouteController::build(state::Ref&) { return std::nullopt; }

const state::StateProvider<NotificationRouteController> notificationRouteProvider{state::Lifetime::kept};

// ---- local notifications ----------------------------------------------------------------------

namespace {

// Runs on its own: availability() starts it and drops the task, so nobody would receive an
// exception from it. Both parameters are taken by value and live in the coroutine's frame.
QCoro::Task<void> settleInitialization(QCoro::Task<bool> initialization, state::PendingValue<bool> outcome) {
  bool initialized = false;
  try {
    initialized = co_await std::move(initialization);
  } catch (...) {
    initialized = false;  // a service that cannot even be asked counts as none
  }
  // Placed after the try block so that success and failure both reach it; an outcome left
  // unresolved would keep every waiting availability() call suspended.
  outcome.resolve(initialized);
}

}  // namespace

PlatformLocalNotifications::PlatformLocalNotifications(std::shared_ptr<platform::NotificationService> service,
                                                       std::shared_ptr<platform::SystemNotificationSettings> settings,
                                                       std::function<void()> onTap)
    : _service(std::move(service)), _settings(std::move(settings)), _state(std::make_shared<State>()) {
  // The callback is kept in the State because the response handler can reach only that, not this
  // object.
  _state->onTap = std::move(onTap);
}

PlatformLocalNotifications::~PlatformLocalNotifications() = default;

// The service and the state come in as arguments, so the frame keeps both alive while the answer
// is pending.
QCoro::Task<bool> PlatformLocalNotifications::initialize(std::shared_ptr<platform::NotificationService> service,
                                                         std::shared_ptr<State> state) {
  // Having no service gives false like a refused initialization, and availability() turns both
  // into denied.
  if (!service) co_return false;
  // The handler may outlive this object inside the service: it holds the state weakly.
  const std::weak_ptr<State> weakState = state;
  platform::NotificationService::ResponseHandler handler = [weakState](const QString& payload) {
    const std::shared_ptr<State> current = weakState.lock();
    // The service may still call the handler after the State has gone or dispose() has run, and it
    // may report other payloads. Only testPayload on a live State goes further.
    if (!current || current->disposed || payload != testPayload) return;
    // Calling a copy keeps the function whole even if the call leads to a change of the State's
    // own callback.
    const std::function<void()> onTap = current->onTap;
    if (onTap) onTap();
  };
  platform::NotificationIdentity identity{applicationName, desktopEntry};
  QCoro::Task<bool> answer = service->initialize(std::move(identity), std::move(handler));
  co_return co_await std::move(answer);
}

QCoro::Task<NotificationAvailability> PlatformLocalNotifications::availability() {
  const std::shared_ptr<State> shared = _state;
  if (!shared->initialization.isValid()) {
    // The pending value is stored before the attempt starts, because the attempt may finish, or
    // another question may arrive, before this call goes on.
    shared->initialization = state::PendingValue<bool>::create();
    settleInitialization(initialize(_service, shared), shared->initialization);
  }
  // The copy remembers which attempt this call waited for. Say A and B wait for one that fails: A
  // clears it, and C starts another before B resumes. B then finds a different value in the State
  // and leaves C's attempt alone.
  const state::PendingValue<bool> initialization = shared->initialization;
  const bool initialized = co_await initialization.get();
  if (initialized) co_return NotificationAvailability::systemManaged;
  // A desktop session without a notification service is an ordinary state, not a failure: the
  // notifications are unavailable. The next question asks again, so a service that starts later
  // is found. Only the shared state is touched here: this object may be gone by now.
  if (shared->initialization == initialization) shared->initialization = {};
  co_return NotificationAvailability::denied;
}

QCoro::Task<void> PlatformLocalNotifications::openSystemSettings() {
  const std::shared_ptr<platform::SystemNotificationSettings> settings = _settings;
  // Missing settings and a refusal to open them give the same error. Since this is a coroutine,
  // both reach the caller when the task is awaited.
  if (!settings) throw StateError(QStringLiteral("Notification settings are unavailable"));
  const bool opened = co_await settings->open();
  if (!opened) throw StateError(QStringLiteral("Notification settings are unavailable"));
}

void PlatformLocalNotifications::dispose() {
  if (_state->disposed) return;
  // The flag is set before release(), so a tap delivered during the release is already ignored. It
  // also makes a second dispose() do nothing, so the service is released once.
  _state->disposed = true;
  if (_service) _service->release();
}

const state::Provider<std::shared_ptr<LocalNotifications>> localNotificationsProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<LocalNotifications> {
      // The tap callback runs after this function has returned, so it captures a copy of the Ref
      // and not the reference parameter.
      const state::Ref handle = ref;
      auto notifications = std::make_shared<PlatformLocalNotifications>(
          ref.read(platform::notificationServiceProvider), ref.read(platform::systemNotificationSettingsProvider),
          [handle] {
            // Only while this provider lives: a disposed one no longer opens anything.
            if (!handle.mounted()) return;
            handle.read(notificationRouteProvider.controller())->openSettings();
          });
      // The callback shares ownership, so the object still exists when its dispose() is due.
      ref.onDispose([notifications] { notifications->dispose(); });
      return notifications;
    }};

}  // namespace velmo::notifications
