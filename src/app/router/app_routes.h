#pragma once

#include "app/router/route_table.h"
#include "core/session/client_session.h"

#include <functional>

namespace velmo::router {

// Names of the screens that the routes show; the presenter creates the view of that name.
struct ScreenNames {
  static inline const QString auth = QStringLiteral("AuthScreen");
  static inline const QString appLayout = QStringLiteral("AppLayout");
  static inline const QString chats = QStringLiteral("ChatsScreen");
  static inline const QString profile = QStringLiteral("ProfileScreen");
  static inline const QString calls = QStringLiteral("CallsScreen");
  static inline const QString contacts = QStringLiteral("ContactPickerScreen");
  static inline const QString saved = QStringLiteral("SavedMessagesScreen");
  static inline const QString settingsHome = QStringLiteral("SettingsHomeScreen");
  static inline const QString storage = QStringLiteral("ApplicationCacheSettings");
  static inline const QString language = QStringLiteral("LanguageScreen");
  static inline const QString devices = QStringLiteral("DeviceRequestsPage");
  static inline const QString notifications = QStringLiteral("NotificationSettingsScreen");
  static inline const QString appearance = QStringLiteral("AppearanceScreen");
  static inline const QString interfacePreview = QStringLiteral("InterfacePreviewScreen");
  // Shown in place of everything when a navigation fails (unknown location, redirect chain).
  static inline const QString failure = QStringLiteral("RouterFailure");
};

// Inputs of the chats and profile screens.
struct ScreenArguments {
  // The decoded chat id (text), or an invalid QVariant for the chat list without a chat.
  static inline const QString chatId = QStringLiteral("chatId");
  // True when the screen gets the shell's chat search focus.
  static inline const QString searchFocus = QStringLiteral("searchFocus");
  // Of a chat route: the query parameter "search" as given (text, or invalid when absent), and the
  // query parameter "message" (the message id to jump to once, or invalid when absent). Named apart
  // from `message`, the failure page's reason.
  static inline const QString searchParameter = QStringLiteral("searchParameter");
  static inline const QString jumpMessageId = QStringLiteral("jumpMessageId");
  // Inputs of the failure page: the fixed English reason and the location that failed.
  static inline const QString message = QStringLiteral("message");
  static inline const QString location = QStringLiteral("location");
};

// The main window's route tree: "/" and "/auth" outside the shell, then the branches chats,
// calls, contacts, saved and settings.
RouteTable createAppRoutes();

// Reads the session at the moment it is called.
using SessionReader = std::function<ClientSessionPtr()>;

// The redirect that runs before the routes' own: without a session everything but "/auth" goes
// to "/auth"; with one, "/auth" goes to "/chats".
Redirect sessionRedirect(SessionReader currentSession);

}  // namespace velmo::router
