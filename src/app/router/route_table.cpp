/*
 * Finds the routes for a location by a depth-first walk with backtracking. Each top-level route
 * gets a fresh Matcher, which collects routes and parameters on the way down and takes them back
 * where a path leads nowhere. The result points into the RouteTable, so the table must outlive it
 * and stay unchanged.
 */
#include "app/router/route_table.h"

namespace velmo::router {

namespace {

struct Matcher {
  const QStringList& segments;  // encoded
  std::vector<MatchedRoute> routes;
  QHash<QString, QString> parameters;

  // Tries `route` at segment `at`; on success `routes` and `parameters` hold the whole match.
  bool match(const RouteDef& route, qsizetype at) {
    // Empty parts drop out, so "/" has no segments of its own and consumes none.
    const QStringList own = route.path.split(u'/', Qt::SkipEmptyParts);
    if (at + own.size() > segments.size()) return false;
    QHash<QString, QString> added;
    for (qsizetype i = 0; i < own.size(); ++i) {
      const QString& segment = segments[at + i];
      const QString decoded = navigation::decodeUriComponent(segment);
      if (own[i].startsWith(u':')) {
        if (decoded.isEmpty()) return false;
        added.insert(own[i].mid(1), decoded);
      } else if (own[i] != decoded) {
        return false;
      }
    }
    // For /chats/42 the chats route ends at 1 with page location /chats, and its child ends at 2
    // with /chats/42.
    const qsizetype end = at + own.size();
    const QString pageLocation = u'/' + QStringList(segments.mid(0, end)).join(u'/');
    const auto savedParameters = parameters;
    for (auto it = added.cbegin(); it != added.cend(); ++it) parameters.insert(it.key(), it.value());
    routes.push_back({&route, pageLocation});
    if (end == segments.size()) {
      if (route.screen || route.redirect) return true;
    } else {
      for (const RouteDef& child : route.children) {
        if (match(child, end)) return true;
      }
    }
    // Undo this route, so that the next sibling starts from the parent's state.
    routes.pop_back();
    parameters = savedParameters;
    return false;
  }
};

}  // namespace

std::optional<RouteMatch> matchRoutes(const RouteTable& table, const Location& location) {
  const QStringList segments = location.pathSegments();
  auto attempt = [&](const RouteDef& route, int branch) -> std::optional<RouteMatch> {
    Matcher matcher{segments, {}, {}};
    if (!matcher.match(route, 0)) return std::nullopt;
    RouteMatch result;
    result.uri = location;
    // Read the last route before the vector is moved into the result below.
    result.matchedLocation = matcher.routes.back().pageLocation;
    result.pathParameters = std::move(matcher.parameters);
    result.routes = std::move(matcher.routes);
    result.branch = branch;
    return result;
  };
  for (const RouteDef& route : table.routes) {
    if (auto found = attempt(route, -1)) return found;
  }
  for (int i = 0; i < int(table.branches.size()); ++i) {
    if (auto found = attempt(table.branches[size_t(i)], i)) return found;
  }
  return std::nullopt;
}

}  // namespace velmo::router
