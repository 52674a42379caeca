/*
 * Binds each platform service interface to the implementation the application runs with. The
 * factories ignore the Ref they are given, build the concrete object and return it as a shared
 * pointer to the interface. They differ in how the object ends: plain objects are deleted with the
 * last reference, QObject services through the event loop, and the clock not at all.
 */
#include "core/platform/platform_providers.h"

#include "core/platform/quick_file_dialogs.h"

namespace velmo::platform {

namespace {

// QObject services are deleted later rather than at once: a disposal may run inside one of
// their own signals.
template <typename T>
std::shared_ptr<T> makeQObjectService() {
  // The deleter stays with the shared ownership when the factories convert the pointer to the
  // interface type, so whoever drops the last reference still gets the deferred deletion.
  // std::make_shared takes no deleter, hence the explicit new.
  return std::shared_ptr<T>(new T(), [](T* object) { object->deleteLater(); });
}

}  // namespace

const state::Provider<std::shared_ptr<Preferences>> preferencesProvider{
    state::Lifetime::kept,
    [](state::Ref&) -> std::shared_ptr<Preferences> { return std::make_shared<PlatformPreferences>(); }};

const state::Provider<std::shared_ptr<Clipboard>> clipboardProvider{
    state::Lifetime::kept,
    [](state::Ref&) -> std::shared_ptr<Clipboard> { return std::make_shared<PlatformClipboard>(); }};

// No window source is passed, so the dialogs look for a window at each call; the service can be
// made before any window exists.
const state::Provider<std::shared_ptr<FileDialogs>> fileDialogsProvider{
    state::Lifetime::kept,
    [](state::Ref&) -> std::shared_ptr<FileDialogs> { return std::make_shared<QuickFileDialogs>(); }};

const state::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider{
    state::Lifetime::kept,
    [](state::Ref&) -> std::shared_ptr<AppLifecycle> { return makeQObjectService<PlatformAppLifecycle>(); }};

const state::Provider<std::shared_ptr<AccessibilitySettings>> accessibilitySettingsProvider{
    state::Lifetime::kept, [](state::Ref&) -> std::shared_ptr<AccessibilitySettings> {
      return makeQObjectService<PlatformAccessibilitySettings>();
    }};

const state::Provider<std::shared_ptr<NotificationService>> notificationServiceProvider{
    state::Lifetime::kept, [](state::Ref&) -> std::shared_ptr<NotificationService> {
      return makeQObjectService<DBusNotificationService>();
    }};

const state::Provider<std::shared_ptr<SystemNotificationSettings>> systemNotificationSettingsProvider{
    state::Lifetime::kept, [](state::Ref&) -> std::shared_ptr<SystemNotificationSettings> {
      // XDG_CURRENT_DESKTOP is read here, once; a later change of the variable does not reach this
      // instance.
      return std::make_shared<DesktopNotificationSettings>();
    }};

const state::Provider<std::shared_ptr<const TimeZoneService>> timeZoneProvider{
    state::Lifetime::kept,
    [](state::Ref&) -> std::shared_ptr<const TimeZoneService> { return std::make_shared<SystemTimeZone>(); }};

const state::Provider<std::shared_ptr<const Clock>> clockProvider{
    state::Lifetime::kept, [](state::Ref&) -> std::shared_ptr<const Clock> {
      // The system clock has no state: share the one instance without owning it.
      return std::shared_ptr<const Clock>(&SystemClock::instance(), [](const Clock*) {});
    }};

const state::Provider<std::shared_ptr<async::TimerService>> timerServiceProvider{
    state::Lifetime::kept,
    [](state::Ref&) -> std::shared_ptr<async::TimerService> { return std::make_shared<async::QtTimerService>(); }};

}  // namespace velmo::platform
