/*
 * Converts the notification switches to JSON text and back, and keeps that text in a key-value
 * store. Encoding, decoding and the lookup by name all take their names from
 * notificationPreferenceName, so they cannot drift apart. load() passes the stored text to
 * decode(), and save() replaces the whole text with the result of encode().
 */
#include "features/notifications/notification_preferences.h"

#include "core/errors/errors.h"
#include "core/json/json.h"

namespace velmo::notifications {

// These names are the member names in the stored text. Changing one makes decode() miss the saved
// member, and that switch reads as on again.
QString notificationPreferenceName(NotificationPreference preference) {
  switch (preference) {
    case NotificationPreference::personal: return QStringLiteral("personal");
    case NotificationPreference::groups: return QStringLiteral("groups");
    case NotificationPreference::sound: return QStringLiteral("sound");
    case NotificationPreference::vibration: return QStringLiteral("vibration");
    case NotificationPreference::names: return QStringLiteral("names");
    case NotificationPreference::previews: return QStringLiteral("previews");
  }
  // Reached only by a value outside the enum.
  return {};
}

std::optional<NotificationPreference> notificationPreferenceNamed(const QString& name) {
  for (const NotificationPreference preference : kNotificationPreferences) {
    if (notificationPreferenceName(preference) == name) return preference;
  }
  return std::nullopt;
}

QString LocalNotificationPreferences::encode(const NotificationPreferences& preferences) {
  json::Json object = json::Json::object();
  for (const NotificationPreference preference : kNotificationPreferences) {
    // Absent entries are written as true, so a default value comes back from decode() with six
    // entries set. It behaves the same but compares unequal to the original.
    object[json::toStdString(notificationPreferenceName(preference))] = preferences.enabled(preference);
  }
  return QString::fromUtf8(json::encode(object));
}

NotificationPreferences LocalNotificationPreferences::decode(const QString& text) {
  const json::Json value = json::decode(text.toUtf8());
  // Valid JSON of another shape, such as [], stops here instead of passing for a set of defaults.
  if (!value.is_object()) throw FormatError(QStringLiteral("Invalid notification preferences"));
  NotificationPreferences preferences;
  for (const NotificationPreference preference : kNotificationPreferences) {
    const auto member = value.find(json::toStdString(notificationPreferenceName(preference)));
    // The type is tested before get<bool>(), which throws on other types. From
    // {"sound":false,"groups":"no"} sound is off, while groups stays absent and so reads as on.
    if (member == value.end() || !member->is_boolean()) continue;
    preferences = preferences.withValue(preference, member->get<bool>());
  }
  return preferences;
}

QCoro::Task<NotificationPreferences> LocalNotificationPreferences::load() {
  const auto preferences = _preferences;  // the frame keeps the store alive while suspended
  const std::optional<QString> text = co_await preferences->getString(key);
  if (!text) co_return NotificationPreferences();
  // A FormatError from decode() reaches whoever awaits the task; only a missing key gives the
  // defaults.
  co_return decode(*text);
}

QCoro::Task<void> LocalNotificationPreferences::save(NotificationPreferences value) {
  // As in load(), the local copy keeps the store alive if this object goes while the write is
  // pending.
  const auto preferences = _preferences;
  co_await preferences->setString(key, encode(value));
}

}  // namespace velmo::notifications
