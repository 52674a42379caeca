#pragma once

#include <memory>

// Lifetime guards for coroutines of objects that may go away while the coroutine is suspended.
//
// A member coroutine must not touch `this` after a co_await unless it knows the object still
// lives. Take a token before the first suspension and check it after every one:
//
//     QCoro::Task<void> TimelineController::load() {
//       const LifetimeToken alive = _lifetime.token();
//       const int generation = ++_generation;
//       auto page = co_await _repository->page(...);   // `this` may be gone here
//       if (!alive || generation != _generation) co_return;  // stale: drop it, publish nothing
//       publish(page);
//     }
//
// Declare the guard as the owner's last member so it goes stale first on destruction, and call
// invalidate() from dispose() when an object is retired before it is destroyed. A QObject may use
// a QPointer instead. Tokens are cheap to copy and may be checked on any thread, but a check only
// says "alive now": on the owner's own thread nothing can end the owner between the check and the
// use.
namespace velmo::async {

class LifetimeToken {
 public:
  LifetimeToken() = default;  // never alive
  bool isAlive() const { return !_flag.expired(); }
  explicit operator bool() const { return isAlive(); }

 private:
  friend class LifetimeGuard;
  explicit LifetimeToken(std::weak_ptr<const void> flag) : _flag(std::move(flag)) {}
  std::weak_ptr<const void> _flag;
};

class LifetimeGuard {
 public:
  LifetimeGuard() = default;
  // A copy of an owner is a different owner: it gets a guard of its own.
  LifetimeGuard(const LifetimeGuard&) {}
  LifetimeGuard& operator=(const LifetimeGuard&) { return *this; }

  LifetimeToken token() const { return LifetimeToken(_flag); }
  // Every token handed out so far goes stale; later tokens are alive again.
  void invalidate() { _flag = std::make_shared<char>(); }

 private:
  std::shared_ptr<const void> _flag = std::make_shared<char>();
};

}  // namespace velmo::async
