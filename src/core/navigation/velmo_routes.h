#pragma once

#include <QString>

namespace velmo::navigation {

// The locations of the main window and the builders of chat locations.
struct VelmoRoutes {
  static inline const QString root = QStringLiteral("/");
  static inline const QString auth = QStringLiteral("/auth");
  static inline const QString chats = QStringLiteral("/chats");
  static inline const QString calls = QStringLiteral("/calls");
  static inline const QString contacts = QStringLiteral("/contacts");
  static inline const QString saved = QStringLiteral("/saved");
  static inline const QString settings = QStringLiteral("/settings");
  static inline const QString settingsStorage = QStringLiteral("/settings/storage");
  static inline const QString settingsLanguage = QStringLiteral("/settings/language");
  static inline const QString settingsDevices = QStringLiteral("/settings/devices");
  static inline const QString settingsNotifications = QStringLiteral("/settings/notifications");
  static inline const QString settingsAppearance = QStringLiteral("/settings/appearance");
  static inline const QString settingsAppearancePreview = QStringLiteral("/settings/appearance/preview");
  static inline const QString settingsPreview = QStringLiteral("/settings/preview");

  // The path parameter of a chat location.
  static inline const QString chatIdParameter = QStringLiteral("chatId");
  // Query parameters of a chat location: "search" = "1" opens the in-chat search; "message"
  // names the message to bring into view.
  static inline const QString searchParameter = QStringLiteral("search");
  static inline const QString messageParameter = QStringLiteral("message");

  // "/chats/" + the chat id encoded as one path segment.
  static QString chat(const QString& chatId);
  // The chat location + "/profile".
  static QString profile(const QString& chatId);
};

}  // namespace velmo::navigation
