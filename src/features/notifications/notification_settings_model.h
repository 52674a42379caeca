#pragma once

#include "core/platform/app_lifecycle.h"
#include "core/state/async_value.h"
#include "core/state/provider_scope.h"
#include "features/notifications/notification_providers.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::notifications {

// One sample notification of the preview, for personal chats or for groups.
struct NotificationSample {
  Q_GADGET
  Q_PROPERTY(bool on MEMBER on)
  Q_PROPERTY(velmo::l10n::LocalizedText title MEMBER title)
  Q_PROPERTY(velmo::l10n::LocalizedText text MEMBER text)
  // The badge's icon: the category's own when on, "bellOff" when off.
  Q_PROPERTY(QString icon MEMBER icon)

 public:
  bool on = true;
  l10n::LocalizedText title;
  l10n::LocalizedText text;
  QString icon;
  bool operator==(const NotificationSample&) const = default;

  static NotificationSample personal(const NotificationPreferences& preferences);
  static NotificationSample group(const NotificationPreferences& preferences);
};

// A feedback chip of the preview: "Sound: On" and the like.
struct NotificationChip {
  Q_GADGET
  Q_PROPERTY(bool on MEMBER on)
  Q_PROPERTY(velmo::l10n::LocalizedText text MEMBER text)
  // The chip's own icon when on, "close" when off.
  Q_PROPERTY(QString icon MEMBER icon)

 public:
  bool on = true;
  l10n::LocalizedText text;
  QString icon;
  bool operator==(const NotificationChip&) const = default;

  static NotificationChip sound(const NotificationPreferences& preferences);
  static NotificationChip vibration(const NotificationPreferences& preferences);
};

// What the notification settings page shows and does. The page binds to it and calls one method
// per control; everything it decides lives here:
//   - the switches show the controller's applied preferences (all on before the first load, the
//     user's choice while a save fails) and are enabled once the preferences have loaded and
//     while they are not loading again;
//   - one platform action at a time (reading the availability, opening the system settings):
//     while one runs the buttons are busy and further actions are ignored; a failure shows the
//     error block until the next action starts;
//   - the availability is read when the model starts and whenever the application is resumed.
//
// The page's QML type attaches it to the engine's provider scope once it is complete.
class NotificationSettingsModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool personal READ personal NOTIFY preferencesChanged)
  Q_PROPERTY(bool groups READ groups NOTIFY preferencesChanged)
  Q_PROPERTY(bool sound READ sound NOTIFY preferencesChanged)
  Q_PROPERTY(bool vibration READ vibration NOTIFY preferencesChanged)
  Q_PROPERTY(bool names READ names NOTIFY preferencesChanged)
  Q_PROPERTY(bool previews READ previews NOTIFY preferencesChanged)
  Q_PROPERTY(velmo::notifications::NotificationSample personalSample READ personalSample NOTIFY preferencesChanged)
  Q_PROPERTY(velmo::notifications::NotificationSample groupSample READ groupSample NOTIFY preferencesChanged)
  Q_PROPERTY(velmo::notifications::NotificationChip soundChip READ soundChip NOTIFY preferencesChanged)
  Q_PROPERTY(velmo::notifications::NotificationChip vibrationChip READ vibrationChip NOTIFY preferencesChanged)
  // "Loading settings…" is shown.
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  Q_PROPERTY(bool switchesEnabled READ switchesEnabled NOTIFY stateChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(bool errorShown READ errorShown NOTIFY stateChanged)
  // "granted", "denied", "systemManaged", or empty while never read.
  Q_PROPERTY(QString availability READ availability NOTIFY stateChanged)
  Q_PROPERTY(velmo::l10n::LocalizedText statusText READ statusText NOTIFY stateChanged)
  // "bellOff" when denied, else "bell".
  Q_PROPERTY(QString statusIcon READ statusIcon NOTIFY stateChanged)
  Q_PROPERTY(bool permissionButtonShown READ permissionButtonShown NOTIFY stateChanged)

 public:
  explicit NotificationSettingsModel(QObject* parent = nullptr);
  ~NotificationSettingsModel() override;

  // Starts following the preferences and the application's lifecycle, and reads the
  // availability. Once; later calls do nothing.
  void attach(state::ProviderScope& scope);
  bool attached() const { return _scope != nullptr; }

  bool personal() const { return enabled(NotificationPreference::personal); }
  bool groups() const { return enabled(NotificationPreference::groups); }
  bool sound() const { return enabled(NotificationPreference::sound); }
  bool vibration() const { return enabled(NotificationPreference::vibration); }
  bool names() const { return enabled(NotificationPreference::names); }
  bool previews() const { return enabled(NotificationPreference::previews); }
  bool enabled(NotificationPreference preference) const { return applied().enabled(preference); }
  NotificationPreferences applied() const;

  NotificationSample personalSample() const { return NotificationSample::personal(applied()); }
  NotificationSample groupSample() const { return NotificationSample::group(applied()); }
  NotificationChip soundChip() const { return NotificationChip::sound(applied()); }
  NotificationChip vibrationChip() const { return NotificationChip::vibration(applied()); }

  bool loading() const;
  bool switchesEnabled() const { return _loadedOnce && !loading(); }
  bool busy() const { return _busy; }
  bool errorShown() const;
  QString availability() const;
  std::optional<NotificationAvailability> availabilityValue() const { return _availability; }
  l10n::LocalizedText statusText() const;
  QString statusIcon() const;
  bool permissionButtonShown() const { return _availability == NotificationAvailability::denied; }

  // `name` is a switch's name ("personal", ...); unknown names and a disabled switch do nothing.
  Q_INVOKABLE void setValue(const QString& name, bool value);
  // Reads the availability again (the "Allow notifications" button).
  Q_INVOKABLE void requestPermission();
  Q_INVOKABLE void openSystemSettings();
  // Saves the applied switches again when they have loaded once, else loads them again; then
  // reads the availability again.
  Q_INVOKABLE void retrySettings();

  // The tasks behind the methods above, for callers that wait (tests).
  QCoro::Task<void> refreshAvailability();
  QCoro::Task<void> retry();

 Q_SIGNALS:
  void preferencesChanged();
  void stateChanged();

 private:
  using PreferencesState = state::AsyncValue<NotificationPreferences>;

  QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
  void follow(const PreferencesState& state);

  state::ProviderScope* _scope = nullptr;
  state::Subscription<PreferencesState> _preferences;
  std::shared_ptr<platform::AppLifecycle> _lifecycle;
  QMetaObject::Connection _lifecycleConnection;
  std::optional<NotificationAvailability> _availability;
  bool _busy = false;
  bool _actionFailed = false;
  bool _loadedOnce = false;
};

}  // namespace velmo::notifications
