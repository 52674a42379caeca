#pragma once

// The root scope of the providers (see providers.h).

#include "core/state/detail/edges.h"
#include "core/state/detail/graph.h"
#include "core/state/listenable.h"
#include "core/state/subscription.h"

#include <memory>
#include <utility>
#include <vector>

namespace velmo::state {

// ---- the scope -----------------------------------------------------------------------------------

// The root container: creates providers on first read, caches them, rebuilds and disposes them.
// Ending the scope disposes every provider (dependants before what they depend on).
class ProviderScope {
 public:
  explicit ProviderScope(std::vector<Override> overrides = {});
  ~ProviderScope();
  ProviderScope(const ProviderScope&) = delete;
  ProviderScope& operator=(const ProviderScope&) = delete;

  // The current value, creating or rebuilding the provider when needed. An auto-dispose provider
  // that nobody subscribes to is disposed again at the next flush.
  template <Listenable L>
  typename L::Value read(const L& target) {
    auto node = detail::freshNode(*_core, target);
    _core->considerDisposal(*node);
    return L::valueIn(*node);
  }

  // Calls `callback(previous, next)` (or `callback(next)`) on every change while the returned
  // subscription exists.
  template <Listenable L, typename Callback>
  [[nodiscard]] Subscription<typename L::Value> subscribe(const L& target, Callback callback) {
    auto edge = detail::connectListener(*_core, nullptr, detail::Edge::Kind::external, target, std::move(callback));
    return Subscription<typename L::Value>(
        std::move(edge), [](detail::Node& node) { return L::valueIn(static_cast<typename L::NodeType&>(node)); });
  }
  // The same for the part `select` picks (called back only when that part changes).
  template <Listenable L, typename Select, typename Callback>
  [[nodiscard]] Subscription<detail::SelectedOf<L, Select>> subscribe(const L& target, Select select,
                                                                      Callback callback) {
    using S = detail::SelectedOf<L, Select>;
    auto edge = detail::connectSelectListener(*_core, nullptr, detail::Edge::Kind::external, target, select,
                                              std::move(callback));
    return Subscription<S>(std::move(edge), [select](detail::Node& node) -> S {
      return select(L::valueIn(static_cast<typename L::NodeType&>(node)));
    });
  }

  template <Listenable L>
  bool exists(const L& target) const {
    auto node = target.findNode(*_core);
    return node && node->mounted();
  }

  // Marks a provider, a family entry or every entry of a family for rebuild (only if it exists).
  template <typename Target>
  void invalidate(const Target& target) {
    detail::invalidateTarget(*_core, target);
  }
  // Invalidates and reads again.
  template <Listenable L>
  typename L::Value refresh(const L& target) {
    invalidate(target);
    return read(target);
  }

  // Runs pending rebuilds, disposals and listener callbacks now instead of on the next turn.
  void flush();

 private:
  std::unique_ptr<detail::ScopeCore> _core;
};

}  // namespace velmo::state
