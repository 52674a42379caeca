/*
 * Builds the route tree as plain values, and the check that sends people to or from sign-in. Two
 * small factories return closures holding a screen name or a redirect target, while routes with
 * inputs use lambdas that read the matched state when they are called. Children are built before
 * their parents because a RouteDef holds copies of its children: a later change to a local child
 * would not reach the table.
 */
#include "app/router/app_routes.h"

#include "core/navigation/velmo_routes.h"

namespace velmo::router {

using navigation::VelmoRoutes;

namespace {

ScreenBuilder show(const QString& name) {
  return [name](const RouteState&) { return Screen{name, {}}; };
}

Redirect always(const QString& target) {
  return [target](const RouteState&) -> std::optional<QString> { return target; };
}

}  // namespace

RouteTable createAppRoutes() {
  RouteTable table;
  table.shellScreen = ScreenNames::appLayout;
  table.routes = {
      RouteDef{VelmoRoutes::root, {}, always(VelmoRoutes::chats), {}},
      RouteDef{VelmoRoutes::auth, show(ScreenNames::auth), {}, {}},
  };

  const RouteDef profile{
      QStringLiteral("profile"),
      [](const RouteState& state) {
        return Screen{ScreenNames::profile,
                      {{ScreenArguments::chatId, state.pathParameters.value(VelmoRoutes::chatIdParameter)}}};
      },
      {},
      {}};
  // For /chats/42/profile the chats, chat and profile routes match in turn. The matcher stores 42
  // under the text after the colon, so this path and the lookups must use the same parameter name.
  const RouteDef chat{
      u':' + VelmoRoutes::chatIdParameter,
      [](const RouteState& state) {
        const auto search = state.uri.queryParameter(QStringLiteral("search"));
        const auto message = state.uri.queryParameter(QStringLiteral("message"));
        return Screen{ScreenNames::chats,
                      {{ScreenArguments::chatId, state.pathParameters.value(VelmoRoutes::chatIdParameter)},
                       {ScreenArguments::searchFocus, true},
                       {ScreenArguments::searchParameter, search ? QVariant(*search) : QVariant()},
                       {ScreenArguments::jumpMessageId, message ? QVariant(*message) : QVariant()}}};
      },
      {},
      {profile},
      true};
  // At /chats/42 this route gives searchFocus false while the chat route gives true; at /chats it
  // is true here.
  const RouteDef chats{
      VelmoRoutes::chats,
      [](const RouteState& state) {
        // The list gets the search focus only while it is the page the location names.
        return Screen{ScreenNames::chats,
                      {{ScreenArguments::chatId, QVariant()},
                       {ScreenArguments::searchFocus, state.uri.path() == VelmoRoutes::chats}}};
      },
      {},
      {chat}};

  const RouteDef appearance{QStringLiteral("appearance"),
                            show(ScreenNames::appearance),
                            {},
                            {RouteDef{QStringLiteral("preview"), show(ScreenNames::interfacePreview), {}, {}}}};
  // The last child has no screen; the matcher accepts it because it has a redirect.
  const RouteDef settings{VelmoRoutes::settings,
                          show(ScreenNames::settingsHome),
                          {},
                          {
                              RouteDef{QStringLiteral("storage"), show(ScreenNames::storage), {}, {}},
                              RouteDef{QStringLiteral("language"), show(ScreenNames::language), {}, {}},
                              RouteDef{QStringLiteral("devices"), show(ScreenNames::devices), {}, {}},
                              RouteDef{QStringLiteral("notifications"), show(ScreenNames::notifications), {}, {}},
                              appearance,
                              RouteDef{QStringLiteral("preview"), {}, always(VelmoRoutes::settingsAppearancePreview), {}},
                          }};

  // The position is the branch index: chats 0, calls 1, contacts 2, saved 3, settings 4. The
  // presenter keeps five models by the same index, so adding or reordering branches affects it
  // too.
  table.branches = {
      chats,
      RouteDef{VelmoRoutes::calls, show(ScreenNames::calls), {}, {}},
      RouteDef{VelmoRoutes::contacts, show(ScreenNames::contacts), {}, {}},
      RouteDef{VelmoRoutes::saved, show(ScreenNames::saved), {}, {}},
      settings,
  };
  return table;
}

Redirect sessionRedirect(SessionReader currentSession) {
  return [currentSession = std::move(currentSession)](const RouteState& state) -> std::optional<QString> {
    const bool atSignIn = state.matchedLocation == VelmoRoutes::auth;
    // A missing reader counts as signed out, the same as a null session.
    const bool signedIn = currentSession && currentSession() != nullptr;
    // Without a session the sign-in page itself must stay put, or it would redirect to itself.
    if (!signedIn) return atSignIn ? std::nullopt : std::optional<QString>(VelmoRoutes::auth);
    return atSignIn ? std::optional<QString>(VelmoRoutes::chats) : std::nullopt;
  };
}

}  // namespace velmo::router
