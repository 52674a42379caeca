#pragma once

#include "core/async/timers.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"
#include "features/auth/auth_controller.h"
#include "features/auth/mock_auth_repository.h"

#include <memory>

namespace velmo::auth {

// The time sources of the sign-in flow: the service's latency and the verification form's
// refresh run on these timers; challenges are dated by this clock. Tests override both.
inline const state::Provider<std::shared_ptr<async::TimerService>> authTimersProvider{
    state::Lifetime::kept,
    [](state::Ref&) -> std::shared_ptr<async::TimerService> { return std::make_shared<async::QtTimerService>(); }};

inline const state::Provider<std::shared_ptr<const Clock>> authClockProvider{
    state::Lifetime::kept, [](state::Ref&) -> std::shared_ptr<const Clock> {
      return std::shared_ptr<const Clock>(&SystemClock::instance(), [](const Clock*) {});
    }};

// The settings of the demonstration account service, with the values the application uses. The
// controller and the sign-in page read the demonstration account from here as well.
inline const state::Provider<MockAuthSettings> authServiceSettingsProvider{
    state::Lifetime::kept, [](state::Ref&) { return MockAuthSettings{}; }};

// One account service for the whole run of the application.
inline const state::Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<AuthRepository> {
      return std::make_shared<MockAuthRepository>(ref.read(authServiceSettingsProvider), ref.read(authTimersProvider),
                                                  ref.read(authClockProvider));
    }};

// Kept while nobody watches it; the router invalidates it on every change of the session, which
// starts the flow again at its first step.
inline const state::StateProvider<AuthController> authControllerProvider{state::Lifetime::kept};

// Lives while the Devices page shows it.
inline const state::StateProvider<DeviceApprovalController> deviceApprovalControllerProvider{
    state::Lifetime::autoDispose};

}  // namespace velmo::auth
