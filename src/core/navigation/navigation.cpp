/*
 * Gives a screen two ways to leave: popOrGo steps back through the router in its context, while
 * closeOwnedRoute closes that screen's own page through the page's navigator.
 */
#include "core/navigation/navigation.h"

#include "core/navigation/velmo_routes.h"

namespace velmo::navigation {

void popOrGo(const ScreenContext& context) {
  if (context.navigation == nullptr) return;
  if (context.navigation->canPop()) {
    context.navigation->pop();
  } else {
    context.navigation->go(VelmoRoutes::settings);
  }
}

void closeOwnedRoute(const ScreenContext& context, const std::function<void()>& callback, PageResult result) {
  // The lock keeps the route object alive through the callback, so it can still be asked for its
  // navigator afterwards.
  const std::shared_ptr<PageRoute> route = context.route.lock();
  if (!route) return;
  PageNavigator* navigator = route->navigator();
  if (navigator == nullptr) return;
  if (callback) callback();
  // The callback may itself have closed or moved the page.
  navigator = route->navigator();
  if (navigator == nullptr) return;
  if (route->isCurrent()) {
    navigator->pop(std::move(result));
  } else {
    navigator->removeRoute(*route, std::move(result));
  }
}

}  // namespace velmo::navigation
