#include "features/chats/application/chat_services.h"

namespace velmo::chats {

const state::Provider<std::shared_ptr<async::TimerService>> chatTimerServiceProvider{
    state::Lifetime::kept, [](state::Ref&) -> std::shared_ptr<async::TimerService> {
      return std::make_shared<async::QtTimerService>();
    }};

const state::Provider<std::shared_ptr<const Clock>> chatClockProvider{
    state::Lifetime::kept, [](state::Ref&) -> std::shared_ptr<const Clock> {
      // The system clock is a process-wide singleton: share it without owning it.
      return std::shared_ptr<const Clock>(&SystemClock::instance(), [](const Clock*) {});
    }};

}  // namespace velmo::chats
