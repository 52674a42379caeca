#pragma once

// The user's six notification switches and where they are kept: one JSON text in the platform's
// key-value preferences.

#include "core/platform/preferences.h"

#include <QCoroTask>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace velmo::notifications {

// In declaration order; stored by name.
enum class NotificationPreference { personal, groups, sound, vibration, names, previews };

inline constexpr std::array<NotificationPreference, 6> kNotificationPreferences{
    NotificationPreference::personal, NotificationPreference::groups, NotificationPreference::sound,
    NotificationPreference::vibration, NotificationPreference::names, NotificationPreference::previews};

QString notificationPreferenceName(NotificationPreference preference);
// The preference of that exact name, or none.
std::optional<NotificationPreference> notificationPreferenceNamed(const QString& name);

// An immutable set of switch values. An absent entry means on, so the default value has every
// switch on.
class NotificationPreferences {
 public:
  NotificationPreferences() = default;

  // The stored value, or true when the entry is absent.
  bool enabled(NotificationPreference preference) const { return entry(preference).value_or(true); }
  // The entry as stored: none when absent.
  std::optional<bool> entry(NotificationPreference preference) const { return _entries[index(preference)]; }
  // A new value with that entry set; this one is unchanged.
  NotificationPreferences withValue(NotificationPreference preference, bool value) const {
    NotificationPreferences next = *this;
    next._entries[index(preference)] = value;
    return next;
  }

  friend bool operator==(const NotificationPreferences&, const NotificationPreferences&) = default;

 private:
  static std::size_t index(NotificationPreference preference) { return static_cast<std::size_t>(preference); }

  std::array<std::optional<bool>, kNotificationPreferences.size()> _entries{};
};

class NotificationPreferencesRepository {
 public:
  virtual ~NotificationPreferencesRepository() = default;
  virtual QCoro::Task<NotificationPreferences> load() = 0;
  // Completes when the value is stored.
  virtual QCoro::Task<void> save(NotificationPreferences preferences) = 0;
};

// The switches as one JSON object under "settings.notifications".
class LocalNotificationPreferences final : public NotificationPreferencesRepository {
 public:
  static inline const QString key = QStringLiteral("settings.notifications");

  explicit LocalNotificationPreferences(std::shared_ptr<platform::Preferences> preferences)
      : _preferences(std::move(preferences)) {}

  // The stored text, compact, with all six members in declaration order (absent entries as true).
  static QString encode(const NotificationPreferences& preferences);
  // Text that is not JSON fails with the JSON reader's FormatError; JSON that is not an object
  // with FormatError "Invalid notification preferences". Members of other names, and members
  // that are not booleans, are ignored (those switches read as on).
  static NotificationPreferences decode(const QString& text);

  // No stored key gives every switch on.
  QCoro::Task<NotificationPreferences> load() override;
  QCoro::Task<void> save(NotificationPreferences preferences) override;

 private:
  std::shared_ptr<platform::Preferences> _preferences;
};

}  // namespace velmo::notifications
