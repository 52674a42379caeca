#pragma once

// Which QML component shows each screen of the router (app/router/app_routes.h, ScreenNames).
//
// Convention: a screen named N lives in the QML module of the feature that builds it, in a file
// N.qml, and is reached by its resource URL "qrc:/<module URI as a path>/N.qml", e.g.
// "AuthScreen" → "qrc:/Velmo/Auth/AuthScreen.qml". The screen's root item fills the page and may
// declare any of these properties, which the page host sets when they exist:
//   chatId (string, or undefined for the chat list)       the decoded chat id of chat routes
//   searchFocus (bool), searchFocusNode (SearchFocusNode) the shell's chat search focus, handed to
//                                                          the chats screen where the route says so
//   message, location (string)                             the failure page's reason and location
// Anything inside a screen reaches its page with services::screenContextFor(item) (popOrGo,
// closeOwnedRoute) and the root provider scope with services::providerScopeFor(object).
//
// `defaults()` is the one table of the application. A feature delivering a screen replaces the
// screen's placeholder row there with its own URL (and links its QML module into the
// application). Until then a screen shows a plain placeholder page with its title.

#include <QHash>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace velmo::app {

struct ScreenComponent {
  QUrl source;
  // Fixed properties set on the screen before the route's own inputs (placeholder titles).
  QVariantMap properties;
};

class ScreenTable {
 public:
  // Besides the screens, the table names the content of the shell's slots that a feature fills:
  // the mini player above the destinations (an Item whose implicit height is 0 while it shows
  // nothing). Without an entry the slot stays empty.
  static inline const QString miniPlayerSlot = QStringLiteral("MiniPlayerSlot");

  // The application's screens.
  static ScreenTable defaults();

  std::optional<ScreenComponent> find(const QString& screenName) const;
  // Adds or replaces the component of a screen (tests show their own screens this way).
  void set(const QString& screenName, ScreenComponent component);

 private:
  QHash<QString, ScreenComponent> _components;
};

}  // namespace velmo::app
