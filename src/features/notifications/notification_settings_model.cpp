/*
 * Turns the notification preferences and the desktop's answer about availability into the texts,
 * icons and flags a settings page binds to, and carries the page's actions back. Attaching
 * subscribes to the preference state and the application's lifecycle; from then on follow
 * announces each new preference state, while the switches' values are read from the controller on
 * demand. Platform calls go through run, which lets one in at a time and records its failure. A
 * call may outlive the model, so code that touches the model after a wait first checks a QPointer
 * to it.
 */
#include "features/notifications/notification_settings_model.h"

#include "core/platform/platform_providers.h"

#include <exception>
#include <utility>

namespace velmo::notifications {

namespace {

using l10n::LocalizedText;

LocalizedText pair(const char16_t* en, const char16_t* ru) {
  return LocalizedText{QString::fromUtf16(en), QString::fromUtf16(ru)};
}

// The category's own switch wins: when it is off, names and previews are not consulted and the
// caption stands in for the sender. When it is on, those two act separately, so names off with
// previews on gives the title "Velmo" above "A Saturday without work chats?".
NotificationSample sampleOf(const NotificationPreferences& preferences, NotificationPreference category,
                            LocalizedText caption, LocalizedText sender, QString icon) {
  NotificationSample sample;
  sample.on = preferences.enabled(category);
  if (!sample.on) {
    sample.title = std::move(caption);
    sample.text = pair(u"Notifications for this category are off", u"Уведомления этой категории выключены");
    sample.icon = QStringLiteral("bellOff");
    return sample;
  }
  sample.title = preferences.enabled(NotificationPreference::names) ? std::move(sender) : pair(u"Velmo", u"Velmo");
  sample.text = preferences.enabled(NotificationPreference::previews)
                    ? pair(u"A Saturday without work chats?", u"В субботу без рабочих чатов?")
                    : pair(u"New message", u"Новое сообщение");
  sample.icon = std::move(icon);
  return sample;
}

// Joins label and state per language, so sound switched off becomes "Sound: Off" and "Звук:
// Выключено" with the "close" icon.
NotificationChip chipOf(const NotificationPreferences& preferences, NotificationPreference preference,
                        const LocalizedText& label, QString icon) {
  NotificationChip chip;
  chip.on = preferences.enabled(preference);
  const LocalizedText state = chip.on ? pair(u"On", u"Включено") : pair(u"Off", u"Выключено");
  chip.text = LocalizedText{label.en + QStringLiteral(": ") + state.en, label.ru + QStringLiteral(": ") + state.ru};
  chip.icon = chip.on ? std::move(icon) : QStringLiteral("close");
  return chip;
}

}  // namespace

NotificationSample NotificationSample::personal(const NotificationPreferences& preferences) {
  return sampleOf(preferences, NotificationPreference::personal, pair(u"Personal chats", u"Личные чаты"),
                  pair(u"Siana", u"Сиана"), QStringLiteral("chat"));
}

NotificationSample NotificationSample::group(const NotificationPreferences& preferences) {
  return sampleOf(preferences, NotificationPreference::groups, pair(u"Groups", u"Группы"),
                  pair(u"Weekend plans", u"Планы на выходные"), QStringLiteral("users"));
}

NotificationChip NotificationChip::sound(const NotificationPreferences& preferences) {
  return chipOf(preferences, NotificationPreference::sound, pair(u"Sound", u"Звук"), QStringLiteral("bell"));
}

NotificationChip NotificationChip::vibration(const NotificationPreferences& preferences) {
  return chipOf(preferences, NotificationPreference::vibration, pair(u"Vibration", u"Вибрация"),
                QStringLiteral("phone"));
}

// ---- model ------------------------------------------------------------------------------------

NotificationSettingsModel::NotificationSettingsModel(QObject* parent) : QObject(parent) {}

// QObject's destructor would break the connection only after this class's members are gone, so it
// is cut here first.
NotificationSettingsModel::~NotificationSettingsModel() { QObject::disconnect(_lifecycleConnection); }

void NotificationSettingsModel::attach(state::ProviderScope& scope) {
  if (_scope) return;
  _scope = &scope;
  _preferences = scope.subscribe(notificationPreferencesProvider,
                                 [this](const PreferencesState&, const PreferencesState& next) { follow(next); });
  // Takes in the state as it stands now, so preferences loaded before the model was attached count
  // as loaded without waiting for a change.
  follow(_preferences.read());
  _lifecycle = scope.read(platform::appLifecycleProvider);
  if (_lifecycle) {
    _lifecycleConnection = connect(_lifecycle.get(), &platform::AppLifecycle::stateChanged, this,
                                   [this](platform::AppLifecycle::State state) {
                                     if (state == platform::AppLifecycle::State::Resumed) refreshAvailability();
                                   });
  }
  refreshAvailability();
}

// Asks the controller, not the subscribed state, because that state can be loading or hold an
// error while the applied switches still have values. Unattached, the defaults are shown.
NotificationPreferences NotificationSettingsModel::applied() const {
  if (!_scope) return NotificationPreferences();
  return _scope->read(notificationPreferencesProvider.controller())->applied();
}

// An unattached model counts as loading, which also keeps its switches disabled; the scope is
// tested first because the subscription is not made until attach.
bool NotificationSettingsModel::loading() const { return !_scope || _preferences.read().isLoading(); }

// Two independent causes: the last platform action failed, or the preference state carries an
// error. Starting another action clears just the first.
bool NotificationSettingsModel::errorShown() const {
  return _actionFailed || (_scope && _preferences.read().hasError());
}

QString NotificationSettingsModel::availability() const {
  if (!_availability) return {};
  switch (*_availability) {
    case NotificationAvailability::granted: return QStringLiteral("granted");
    case NotificationAvailability::denied: return QStringLiteral("denied");
    case NotificationAvailability::systemManaged: return QStringLiteral("systemManaged");
  }
  return {};
}

l10n::LocalizedText NotificationSettingsModel::statusText() const {
  if (!_availability) return pair(u"Loading", u"Загрузка");
  switch (*_availability) {
    case NotificationAvailability::granted: return pair(u"Notifications are allowed", u"Уведомления разрешены");
    case NotificationAvailability::denied:
      return pair(u"Notifications are unavailable or denied in system settings",
                  u"Уведомления недоступны или запрещены в системных настройках");
    case NotificationAvailability::systemManaged:
      return pair(u"Ready to show. Notification visibility is controlled by system settings.",
                  u"Готово к показу. Видимость уведомлений управляется системными настройками.");
  }
  return {};
}

// An availability not read yet compares unequal to denied, so it shows the plain bell.
QString NotificationSettingsModel::statusIcon() const {
  return _availability == NotificationAvailability::denied ? QStringLiteral("bellOff") : QStringLiteral("bell");
}

// _loadedOnce is never reset. It is set before the signals because switchesEnabled reads it when
// bindings are evaluated again.
void NotificationSettingsModel::follow(const PreferencesState& state) {
  if (state.hasValue()) _loadedOnce = true;
  Q_EMIT preferencesChanged();
  Q_EMIT stateChanged();
}

void NotificationSettingsModel::setValue(const QString& name, bool value) {
  const std::optional<NotificationPreference> preference = notificationPreferenceNamed(name);
  if (!_scope || !preference || !switchesEnabled()) return;
  // The controller publishes at once; the save runs on in the background.
  _scope->read(notificationPreferencesProvider.controller())->setValue(*preference, value);
}

// The action is taken by value so that its closure stays in this coroutine's frame while the task
// it started is suspended. A call made while busy ends at once without running or queueing its
// action.
QCoro::Task<void> NotificationSettingsModel::run(std::function<QCoro::Task<void>()> action) {
  if (_busy || !_scope) co_return;
  const QPointer<NotificationSettingsModel> self(this);
  _busy = true;
  _actionFailed = false;
  Q_EMIT stateChanged();
  bool failed = false;
  // Covers both starting the action and waiting for it, so neither kind of failure leaves this
  // task as an exception.
  try {
    QCoro::Task<void> running = action();
    co_await std::move(running);
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  _busy = false;
  _actionFailed = failed;
  Q_EMIT stateChanged();
}

QCoro::Task<void> NotificationSettingsModel::refreshAvailability() {
  const QPointer<NotificationSettingsModel> self(this);
  std::function<QCoro::Task<void>()> action = [self]() -> QCoro::Task<void> {
    if (!self) co_return;
    const std::shared_ptr<LocalNotifications> notifications = self->_scope->read(localNotificationsProvider);
    const NotificationAvailability answer = co_await notifications->availability();
    // The answer is stored before run emits stateChanged, so one signal covers the availability
    // and the end of the busy state.
    if (self) self->_availability = answer;
  };
  return run(std::move(action));
}

void NotificationSettingsModel::requestPermission() { refreshAvailability(); }

void NotificationSettingsModel::openSystemSettings() {
  const QPointer<NotificationSettingsModel> self(this);
  std::function<QCoro::Task<void>()> action = [self]() -> QCoro::Task<void> {
    if (!self) co_return;
    const std::shared_ptr<LocalNotifications> notifications = self->_scope->read(localNotificationsProvider);
    co_await notifications->openSystemSettings();
  };
  run(std::move(action));
}

void NotificationSettingsModel::retrySettings() { retry(); }

QCoro::Task<void> NotificationSettingsModel::retry() {
  if (_busy || !_scope) co_return;
  const QPointer<NotificationSettingsModel> self(this);
  state::ProviderScope* scope = _scope;
  if (_loadedOnce) {
    // Publishes the applied switches at once (clearing a save error) and writes all six again.
    auto controller = scope->read(notificationPreferencesProvider.controller());
    QCoro::Task<void> save = controller->setValue(NotificationPreference::sound, controller->applied().enabled(
                                                                                     NotificationPreference::sound));
    co_await std::move(save);
  } else {
    // Nothing has loaded yet, so there is no choice of the user's to save; the provider is
    // invalidated and read to load afresh.
    scope->invalidate(notificationPreferencesProvider);
    scope->read(notificationPreferencesProvider);  // loading from now on
  }
  if (!self) co_return;
  QCoro::Task<void> refresh = self->refreshAvailability();
  co_await std::move(refresh);
}

}  // namespace velmo::notifications

#include "moc_notification_settings_model.cpp"
