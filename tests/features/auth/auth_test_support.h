#pragma once

#include "core/async/timers.h"
#include "core/state/override.h"
#include "core/time/date_time.h"
#include "features/auth/auth_providers.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/test_support.h"

namespace velmo::auth::test {

// Settings of the demonstration service for tests: the application's values with a cheap
// password hash, so that a test may sign in and register many times.
inline MockAuthSettings testServiceSettings() {
  MockAuthSettings settings;
  settings.passwordHashIterations = 1000;
  return settings;
}

// A fake clock and fake timers that move together, so a challenge's dates and the service's
// latency follow one hand-moved time.
struct FakeTime {
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 1, 9, 0));

  void advance(qint64 ms) {
    clock->advanceMilliseconds(ms);
    timers->advance(ms);
  }
  // The overrides that put this time under a scope.
  std::vector<state::Override> overrides(MockAuthSettings settings = testServiceSettings()) const {
    return {authTimersProvider.overrideWithValue(timers), authClockProvider.overrideWithValue(clock),
            authServiceSettingsProvider.overrideWithValue(std::move(settings))};
  }
};

// The failure a finished task threw, or none when it succeeded.
template <typename T>
std::optional<AuthFailure> failureOf(QCoro::Task<T> task) {
  try {
    velmo::test::await(std::move(task));
  } catch (const AuthFailureError& error) {
    return error.failure();
  }
  return std::nullopt;
}

}  // namespace velmo::auth::test
