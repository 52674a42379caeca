#pragma once

// The notification switches' controller, the local notification service as the application sees
// it, and the route that a tap on one of our notifications requests.

#include "core/platform/notification_service.h"
#include "core/platform/notification_settings.h"
#include "core/settings/settings_controllers.h"
#include "core/state/provider.h"
#include "features/notifications/notification_preferences.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::notifications {

// ---- switches ---------------------------------------------------------------------------------

// A LocalNotificationPreferences over the platform's preferences (tests override either).
extern const state::Provider<std::shared_ptr<NotificationPreferencesRepository>>
    notificationPreferencesRepositoryProvider;

// Applies a change at once and saves it in the background, one save after the other. Unlike the
// theme and language controllers, a successful save publishes nothing: the change was published
// when it was made. Only the newest change's failed save publishes its error, and the switches
// keep the user's choice.
class NotificationPreferencesController final
    : public settings::AppliedSettingsController<NotificationPreferences, NotificationPreferencesRepository> {
 public:
  NotificationPreferencesController()
      : AppliedSettingsController(NotificationPreferences(), settings::SavedOutcome::failuresOnly) {}

  // The task completes when this change's save has ended; it never fails.
  QCoro::Task<void> setValue(NotificationPreference preference, bool value) {
    return apply(applied().withValue(preference, value));
  }

 protected:
  std::shared_ptr<NotificationPreferencesRepository> watchRepository(state::Ref& ref) const override {
    return ref.watch(notificationPreferencesRepositoryProvider);
  }
  std::shared_ptr<NotificationPreferencesRepository> readRepository() const override {
    return ref().read(notificationPreferencesRepositoryProvider);
  }
};

extern const state::StateProvider<NotificationPreferencesController> notificationPreferencesProvider;

// ---- route ------------------------------------------------------------------------------------

// The route a notification tap requested, or none. The application root follows it when a session
// is open and then resets it.
class NotificationRouteController final : public state::StateController<std::optional<QString>> {
 public:
  static inline const QString settingsRoute = QStringLiteral("/settings/notifications");

  // Requests the notification settings; gives the route.
  QString openSettings();
  void reset();

 protected:
  std::optional<QString> build(state::Ref& ref) override;
};

extern const state::StateProvider<NotificationRouteController> notificationRouteProvider;

// ---- local notifications ----------------------------------------------------------------------

enum class NotificationAvailability {
  granted,        // the system allows our notifications
  denied,         // unavailable or denied by the system
  systemManaged,  // we may show them; the system's settings decide whether they are seen
};

class LocalNotifications {
 public:
  virtual ~LocalNotifications() = default;
  // Initialises the service on first use and keeps a successful outcome; answers `denied` while
  // the desktop has no notification service (each such answer asks the desktop again).
  virtual QCoro::Task<NotificationAvailability> availability() = 0;
  // Fails with StateError "Notification settings are unavailable" when none could be opened.
  virtual QCoro::Task<void> openSystemSettings() = 0;
  virtual void dispose() = 0;
};

// The application's side of the desktop's notification service: one lazy initialisation whose
// success is kept for the life of this object, taps with the payload "local-test" reported to the
// tap callback until disposed.
class PlatformLocalNotifications final : public LocalNotifications {
 public:
  static inline const QString applicationName = QStringLiteral("Velmo");
  static inline const QString desktopEntry = QStringLiteral("velmo");
  // The payload of the only notification tap the application acts on.
  static inline const QString testPayload = QStringLiteral("local-test");
  // Identity values other platforms register under; unused by the freedesktop service.
  static inline const QString applicationUserModelId = QStringLiteral("Velmo.Client.Local");
  static inline const QString activationGuid = QStringLiteral("8f3c2a61-5b7e-4d19-a0c4-6e2b9d13f7a8");

  PlatformLocalNotifications(std::shared_ptr<platform::NotificationService> service,
                             std::shared_ptr<platform::SystemNotificationSettings> settings,
                             std::function<void()> onTap);
  ~PlatformLocalNotifications() override;

  QCoro::Task<NotificationAvailability> availability() override;
  QCoro::Task<void> openSystemSettings() override;
  void dispose() override;

  bool disposed() const { return _state->disposed; }

 private:
  struct State {
    bool disposed = false;
    std::function<void()> onTap;
    state::PendingValue<bool> initialization;  // invalid until first needed, and after no service
  };

  static QCoro::Task<bool> initialize(std::shared_ptr<platform::NotificationService> service,
                                      std::shared_ptr<State> state);

  std::shared_ptr<platform::NotificationService> _service;
  std::shared_ptr<platform::SystemNotificationSettings> _settings;
  std::shared_ptr<State> _state;
};

// A new PlatformLocalNotifications over the platform's services; its taps open the notification
// settings through notificationRouteProvider while this provider lives. Disposing the provider
// disposes it.
extern const state::Provider<std::shared_ptr<LocalNotifications>> localNotificationsProvider;

}  // namespace velmo::notifications
