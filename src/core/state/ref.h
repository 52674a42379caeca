#pragma once

// The handle a provider's build gets (Ref), and the tokens that tell asynchronous work whether
// the build that started it is still current (BuildToken, LiveBuild). See providers.h for how
// providers are defined and used.

#include "core/state/detail/edges.h"
#include "core/state/detail/graph.h"
#include "core/state/listenable.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <type_traits>

namespace velmo::state {

namespace detail {
struct Access;
}

// Keeps one provider instance, and with it its controller, alive while work of its current
// build runs; empty once that build is stale. See BuildToken::lock().
class LiveBuild {
 public:
  LiveBuild() = default;
  explicit operator bool() const { return _node != nullptr; }

 private:
  friend class BuildToken;
  explicit LiveBuild(std::shared_ptr<detail::Node> node) : _node(std::move(node)) {}
  std::shared_ptr<detail::Node> _node;
};

// Identifies one build of one provider instance. Asynchronous work takes a token before it
// suspends and publishes afterwards only while the token is current. The token refers to the
// instance weakly and checks it without touching the controller, so a check is safe whatever
// became of the controller meanwhile: every token of an instance turns stale before the
// instance's disposers run and before the instance or its controller is destroyed.
class BuildToken {
 public:
  BuildToken() = default;
  // The provider is still mounted, this is still its current build, it has not been invalidated
  // since, and its scope is not ending.
  bool isCurrent() const;
  // The provider instance still exists in its scope (possibly rebuilt since).
  bool mounted() const;
  // While the token is current: a hold that keeps the instance and its controller alive until it
  // is dropped, so that the work that follows may use the controller even if what it does
  // (publishing, calling listeners) ends the instance. Empty when stale: touch nothing then.
  LiveBuild lock() const;

 private:
  friend class Ref;
  BuildToken(std::weak_ptr<detail::Node> node, quint64 generation) : _node(std::move(node)), _generation(generation) {}
  std::weak_ptr<detail::Node> _node;
  quint64 _generation = 0;
};

// The handle a build gets to its provider instance and the scope. Cheap to copy; safe to keep in
// coroutines (every operation checks that the instance still exists and throws StateError if not).
class Ref {
 public:
  Ref() = default;

  // Reads `target` and rebuilds this provider when it changes. Only during the build itself (for
  // coroutine builds: before the first co_await).
  template <Listenable L>
  typename L::Value watch(const L& target) const;
  // Reads the part `select` picks from `target` and rebuilds this provider only when that part
  // changes (by ==).
  template <Listenable L, typename Select>
  auto watch(const L& target, Select select) const;
  // Reads the current value without depending on it. Any time while mounted.
  template <Listenable L>
  typename L::Value read(const L& target) const;
  // Calls `callback(previous, next)` (or `callback(next)`) on each change of `target` until this
  // build is disposed; does not rebuild. `select` narrows it to a part of the value.
  template <Listenable L, typename Callback>
  void listen(const L& target, Callback callback) const;
  template <Listenable L, typename Select, typename Callback>
  void listen(const L& target, Select select, Callback callback) const;
  // Whether `target` currently exists in the scope (never creates it).
  template <Listenable L>
  bool exists(const L& target) const;
  // Marks `target` (a provider, family entry or a whole family) for rebuild.
  template <typename Target>
  void invalidate(const Target& target) const;
  void invalidateSelf() const;
  // Runs `disposer` when this build is disposed (before the next build, or with the provider).
  void onDispose(std::function<void()> disposer) const;

  bool mounted() const;
  bool isCurrent() const { return token().isCurrent(); }
  BuildToken token() const { return BuildToken(_node, _generation); }

 private:
  friend struct detail::Access;
  Ref(std::weak_ptr<detail::Node> node, quint64 generation) : _node(std::move(node)), _generation(generation) {}
  // The node while mounted (else StateError).
  std::shared_ptr<detail::Node> live(const char* operation) const;
  // The node while this is its current build.
  std::shared_ptr<detail::Node> current(const char* operation) const;
  // The node while this build is running.
  std::shared_ptr<detail::Node> building(const char* operation) const;

  std::weak_ptr<detail::Node> _node;
  quint64 _generation = 0;
};

namespace detail {

struct Access {
  static Ref makeRef(const std::shared_ptr<Node>& node) { return Ref(node, node->generation()); }
};

}  // namespace detail

template <Listenable L>
typename L::Value Ref::watch(const L& target) const {
  auto self = building("watch");
  detail::ScopeCore& core = *self->scope();
  auto node = detail::freshNode(core, target);
  // Connected before reading: if the source failed, its recovery still rebuilds us.
  core.connect(*node, self.get(), std::make_shared<detail::WatchEdge>(L::channel));
  return L::valueIn(*node);
}

template <Listenable L, typename Select>
auto Ref::watch(const L& target, Select select) const {
  using V = typename L::Value;
  using S = detail::SelectedOf<L, Select>;
  static_assert(std::equality_comparable<S>, "A selected value needs ==");
  auto self = building("watch");
  detail::ScopeCore& core = *self->scope();
  auto node = detail::freshNode(core, target);
  auto edge = std::make_shared<detail::SelectWatchEdge<V, S>>(L::channel, std::function<S(const V&)>(select));
  core.connect(*node, self.get(), edge);
  S selected = select(L::valueIn(*node));
  edge->remember(selected);
  return selected;
}

template <Listenable L>
typename L::Value Ref::read(const L& target) const {
  auto self = live("read");
  detail::ScopeCore& core = *self->scope();
  auto node = detail::freshNode(core, target);
  core.considerDisposal(*node);
  return L::valueIn(*node);
}

template <Listenable L, typename Callback>
void Ref::listen(const L& target, Callback callback) const {
  auto self = current("listen");
  detail::connectListener(*self->scope(), self.get(), detail::Edge::Kind::listen, target, std::move(callback));
}

template <Listenable L, typename Select, typename Callback>
void Ref::listen(const L& target, Select select, Callback callback) const {
  auto self = current("listen");
  detail::connectSelectListener(*self->scope(), self.get(), detail::Edge::Kind::listen, target, std::move(select),
                                std::move(callback));
}

template <Listenable L>
bool Ref::exists(const L& target) const {
  auto self = live("exists");
  auto node = target.findNode(*self->scope());
  return node && node->mounted();
}

template <typename Target>
void Ref::invalidate(const Target& target) const {
  auto self = live("invalidate");
  detail::invalidateTarget(*self->scope(), target);
}

}  // namespace velmo::state
