#pragma once

#include "core/navigation/location.h"
#include "core/navigation/navigation.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velmo::router {

using navigation::Location;
using navigation::Screen;

// What a route sees when it builds its screen or decides a redirect.
struct RouteState {
  Location uri;                             // the whole location being shown
  QString matchedLocation;                  // the path matched by the whole match (encoded)
  QString pageLocation;                     // the path matched up to this route (encoded)
  QHash<QString, QString> pathParameters;   // decoded
};

using ScreenBuilder = std::function<Screen(const RouteState&)>;
// A location to go to instead, or none to stay.
using Redirect = std::function<std::optional<QString>(const RouteState&)>;

// One route of the tree. Top-level paths are absolute ("/auth"); a child's path is the part
// after its parent's ("profile" below ":chatId"). A segment ":name" matches any one segment and
// hands its decoded text to the screen as the parameter "name".
struct RouteDef {
  QString path;
  ScreenBuilder screen;   // empty for a route that only redirects
  Redirect redirect;      // empty when the route never redirects
  std::vector<RouteDef> children;
  // A page of this route on top of the stack shows another match of it in place (its screen takes
  // the new parameters) instead of closing for a new page: a chat opened from another keeps the
  // screen, and the conversation's history binds the rows it made to the new chat's messages.
  bool retargets = false;
};

// Top-level routes outside the shell, then the shell's branches in order (each one root route).
struct RouteTable {
  std::vector<RouteDef> routes;
  QString shellScreen;
  std::vector<RouteDef> branches;
};

struct MatchedRoute {
  const RouteDef* route = nullptr;
  QString pageLocation;  // the encoded path matched up to and including this route
};

// The routes a location matches, outermost first; every one contributes one page.
struct RouteMatch {
  Location uri;
  QString matchedLocation;
  QHash<QString, QString> pathParameters;
  std::vector<MatchedRoute> routes;
  int branch = -1;  // the shell branch, or -1 outside the shell

  RouteState stateOf(const MatchedRoute& route) const {
    return RouteState{uri, matchedLocation, route.pageLocation, pathParameters};
  }
};

// The first match in declaration order (depth first), or none when no route matches the path.
std::optional<RouteMatch> matchRoutes(const RouteTable& table, const Location& location);

}  // namespace velmo::router
