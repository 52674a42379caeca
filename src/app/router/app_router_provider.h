#pragma once

#include "app/router/app_router.h"
#include "core/state/provider.h"

#include <memory>

namespace velmo::router {

// Builds the router of the main window: a refresh counter bumped on every change of the session,
// and the router over the app's routes whose redirect reads the session when it runs.
std::shared_ptr<AppRouter> buildAppRouter(state::Ref& ref);

// The main window's router, for the whole life of the scope.
inline const state::Provider<std::shared_ptr<AppRouter>> appRouterProvider{state::Lifetime::kept, &buildAppRouter};

}  // namespace velmo::router
