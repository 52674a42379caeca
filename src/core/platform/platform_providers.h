#pragma once

// The platform services as providers of the root scope, so that every consumer reaches the same
// instance and tests replace any of them with an override:
//
//   state::ProviderScope scope({platform::appLifecycleProvider.overrideWithValue(fakeLifecycle),
//                               platform::preferencesProvider.overrideWithValue(fakePreferences)});
//
// Each provider is kept for the whole scope: one real service per main window. The secure key
// storage and the application directories are provided next to the vault that uses them
// (storage::secretStoreProvider, storage::appDirectoriesProvider), and the link opener next to
// the link rules (navigation::externalLinksProvider).

#include "core/platform/time_zone.h"
#include "core/async/timers.h"
#include "core/platform/accessibility_settings.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/clipboard.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/notification_service.h"
#include "core/platform/notification_settings.h"
#include "core/platform/preferences.h"
#include "core/state/providers.h"
#include "core/time/date_time.h"

#include <memory>

namespace velmo::platform {

// The key-value preferences (PlatformPreferences: the INI file of the application).
extern const state::Provider<std::shared_ptr<Preferences>> preferencesProvider;

// The system clipboard.
extern const state::Provider<std::shared_ptr<Clipboard>> clipboardProvider;

// The open and save file dialogs (QuickFileDialogs over the application's window).
extern const state::Provider<std::shared_ptr<FileDialogs>> fileDialogsProvider;

// The application's lifecycle (PlatformAppLifecycle: the toolkit's application state).
extern const state::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider;

// Reduced motion, high contrast and text scale (PlatformAccessibilitySettings).
extern const state::Provider<std::shared_ptr<AccessibilitySettings>> accessibilitySettingsProvider;

// The desktop's notification service (DBusNotificationService on the session bus).
extern const state::Provider<std::shared_ptr<NotificationService>> notificationServiceProvider;

// The desktop's notification settings (DesktopNotificationSettings).
extern const state::Provider<std::shared_ptr<SystemNotificationSettings>> systemNotificationSettingsProvider;

// The wall clock (UTC, microseconds).
extern const state::Provider<std::shared_ptr<const Clock>> clockProvider;

// The local time zone of every shown date and time (SystemTimeZone); tests pin a FixedTimeZone.
extern const state::Provider<std::shared_ptr<const TimeZoneService>> timeZoneProvider;
// Timers on the event loop (QtTimerService); tests override it with FakeTimers.
extern const state::Provider<std::shared_ptr<async::TimerService>> timerServiceProvider;

}  // namespace velmo::platform
