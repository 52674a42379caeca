#pragma once

#include "core/async/event_loop.h"

#include <coroutine>

namespace velmo::async {

// `co_await yieldOnce();` suspends the coroutine and resumes it on a later turn of the calling
// thread's event loop, never synchronously: work queued before it (posted events, signals of
// queued connections) runs first.
class YieldOnce {
 public:
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const {
    postToCurrentThread([handle] { handle.resume(); });
  }
  void await_resume() const noexcept {}
};

inline YieldOnce yieldOnce() { return {}; }

}  // namespace velmo::async
