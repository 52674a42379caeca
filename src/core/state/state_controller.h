#pragma once

// State holders: the controller base class (StateController) and the provider instance that owns
// one controller and publishes its states (detail::StateNode).

#include "core/errors/errors.h"
#include "core/state/detail/graph.h"
#include "core/state/detail/value_traits.h"
#include "core/state/ref.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmo::state {

namespace detail {
template <typename S>
class StateNode;
}

// Base of state-holder controllers. Subclasses implement build() and publish with setState().
// The controller object is created once per provider instance and survives rebuilds; fields that
// belong to one build are reset in build().
template <typename S>
class StateController {
 public:
  using State = S;

  StateController() = default;
  virtual ~StateController() = default;
  StateController(const StateController&) = delete;
  StateController& operator=(const StateController&) = delete;

  // The published state. During build() it is the previous build's state. Throws StateError
  // before the first build, and rethrows the failure of a build that threw (until setState).
  const S& state() const {
    if (_error) std::rethrow_exception(_error);
    if (!_state) throw StateError(QStringLiteral("The controller has no state yet"));
    return *_state;
  }
  // False once the provider instance is disposed; setState then does nothing.
  bool mounted() const { return _node != nullptr; }

 protected:
  // Computes the initial state of a build. May watch, read and listen through `ref`.
  virtual S build(Ref& ref) = 0;

  // Publishes `next` (a change only when it differs by == where S has it). Ignored after disposal;
  // throws StateError when called from this controller's own build.
  void setState(S next);

  // The ref of the current build (keeps working in methods called after the build).
  const Ref& ref() const { return _ref; }
  BuildToken buildToken() const { return _ref.token(); }

  // Wraps `work` (a callback that uses this controller) for later: the wrapper runs it only
  // while the build current now is still current, and keeps the controller alive meanwhile;
  // once stale it returns without touching the controller. Use it for everything posted,
  // connected or listened to that captures `this`.
  template <typename F>
  auto whileCurrent(F work) const {
    return [token = buildToken(), work = std::move(work)](auto&&... args) mutable {
      if (const LiveBuild live = token.lock()) work(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  friend class detail::StateNode<S>;
  detail::StateNode<S>* _node = nullptr;
  Ref _ref;
  std::optional<S> _state;
  std::exception_ptr _error;
};

namespace detail {

template <typename S>
class StateNode final : public Node {
 public:
  using Factory = std::function<std::shared_ptr<StateController<S>>()>;
  StateNode(ScopeCore& scope, Lifetime lifetime, Factory factory)
      : Node(scope, lifetime), _factory(std::move(factory)) {}

  const S& state() const { return controller()->state(); }
  const std::shared_ptr<StateController<S>>& controller() const {
    if (_creationError) std::rethrow_exception(_creationError);
    if (!_controller) throw StateError(QStringLiteral("The controller does not exist"));
    return _controller;
  }

 protected:
  void build() override {
    if (!_controller) {
      try {
        auto created = _factory();
        if (!created) throw StateError(QStringLiteral("The controller factory returned no controller"));
        _controller = std::move(created);
        _controller->_node = this;
        _creationError = nullptr;
      } catch (...) {
        _creationError = std::current_exception();
        notify(kValueChannel, nullptr, nullptr);
        return;
      }
    }
    auto controller = _controller;  // the build may not drop it, but be safe
    controller->_ref = Access::makeRef(shared_from_this());
    std::optional<S> previous;
    if (controller->_state && !controller->_error) previous = controller->_state;
    try {
      Ref ref = controller->_ref;
      S next = controller->build(ref);
      controller->_state = std::move(next);
      controller->_error = nullptr;
    } catch (...) {
      controller->_error = std::current_exception();
    }
    const S* next = controller->_error ? nullptr : &*controller->_state;
    if (previous && next && sameValue(*previous, *next)) return;
    notify(kValueChannel, previous ? &*previous : nullptr, next);
  }
  void released() override {
    if (_controller) _controller->_node = nullptr;
  }

 private:
  Factory _factory;
  std::shared_ptr<StateController<S>> _controller;
  std::exception_ptr _creationError;
};

}  // namespace detail

template <typename S>
void StateController<S>::setState(S next) {
  detail::StateNode<S>* node = _node;
  if (!node || !node->mounted()) return;
  if (node->building()) {
    throw StateError(QStringLiteral("A controller cannot publish during its own build"));
  }
  std::optional<S> previous;
  if (_state && !_error) previous = std::move(_state);
  _state = std::move(next);
  _error = nullptr;
  if (previous && detail::sameValue(*previous, *_state)) return;
  node->notify(detail::kValueChannel, previous ? &*previous : nullptr, &*_state);
}

}  // namespace velmo::state
