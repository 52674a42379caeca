#pragma once

#include "core/errors/errors.h"
#include "core/state/detail/graph.h"

#include <functional>
#include <memory>
#include <utility>

namespace velmo::state {

class ProviderScope;

// An external subscription (for view models): keeps the provider alive and calls back on change
// while it exists. Move-only; destroying or reset() ends it. Safe to outlive the scope.
template <typename V>
class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& other) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      _edge = std::move(other._edge);
      _read = std::move(other._read);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  bool active() const { return _edge && _edge->active(); }
  // The current value (brought up to date first). Throws StateError once the subscription ended,
  // or the provider's failure.
  V read() const {
    if (!active()) throw StateError(QStringLiteral("The subscription has ended"));
    detail::Node* node = _edge->source();
    node->scope()->ensureFresh(*node);
    return _read(*node);
  }
  void reset() {
    if (_edge) _edge->detach();
    _edge.reset();
  }

 private:
  friend class ProviderScope;
  Subscription(std::shared_ptr<detail::Edge> edge, std::function<V(detail::Node&)> read)
      : _edge(std::move(edge)), _read(std::move(read)) {}
  std::shared_ptr<detail::Edge> _edge;
  std::function<V(detail::Node&)> _read;
};

}  // namespace velmo::state
