#pragma once

#include "core/async/timers.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"

#include <memory>

namespace velmo::chats {

// The timers of the chat controllers (the 250 ms draft save, the 180 ms message search delay).
// Tests override it with FakeTimers and move time by hand.
extern const state::Provider<std::shared_ptr<async::TimerService>> chatTimerServiceProvider;

// "Now" for the messages and ids the chat controllers make and for the chat engine. Tests
// override it with a FakeClock.
extern const state::Provider<std::shared_ptr<const Clock>> chatClockProvider;

}  // namespace velmo::chats
