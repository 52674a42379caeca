#include "app/router/app_router_provider.h"

#include "core/session/client_session.h"
#include "features/auth/auth_providers.h"

namespace velmo::router {

std::shared_ptr<AppRouter> buildAppRouter(state::Ref& ref) {
  auto counter = std::make_shared<RefreshCounter>();
  auto mounted = std::make_shared<bool>(true);
  ref.listen(sessionControllerProvider, [counter, ref](const ClientSessionPtr&, const ClientSessionPtr&) {
    ref.invalidate(auth::authControllerProvider);  // the sign-in flow starts again at its first step
    counter->increase();
  });
  const state::Ref reader = ref;
  std::shared_ptr<AppRouter> router = createAppRouter(counter.get(), [reader, mounted]() -> ClientSessionPtr {
    return *mounted ? reader.read(sessionControllerProvider) : nullptr;
  });
  ref.onDispose([router, counter, mounted] {
    // The router first, then its counter: a router still held elsewhere no longer follows it.
    *mounted = false;
    QObject::disconnect(counter.get(), nullptr, router.get(), nullptr);
  });
  return router;
}

}  // namespace velmo::router
