#pragma once

// The subscriptions between provider instances: the edges a watching build, a listening build
// or an external subscription holds on a source, and the helpers that connect them. Used by Ref
// and ProviderScope; nothing here is meant to be used directly.

#include "core/state/detail/graph.h"
#include "core/state/listenable.h"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmo::state {

namespace detail {

template <typename V, typename F>
std::function<void(const V&, const V&)> adaptCallback(F callback) {
  if constexpr (std::is_invocable_v<F&, const V&, const V&>) {
    return std::function<void(const V&, const V&)>(std::move(callback));
  } else {
    static_assert(std::is_invocable_v<F&, const V&>, "A listener takes (previous, next) or (next)");
    return [callback = std::move(callback)](const V&, const V& next) mutable { callback(next); };
  }
}

class WatchEdge final : public Edge {
 public:
  explicit WatchEdge(int channel) : Edge(Kind::watch, channel) {}
  void changed(const void*, const void*) override {
    if (Node* o = owner(); o && o->scope()) o->scope()->markDirty(*o);
  }
};

template <typename V, typename S>
class SelectWatchEdge final : public Edge {
 public:
  SelectWatchEdge(int channel, std::function<S(const V&)> select) : Edge(Kind::watch, channel), _select(std::move(select)) {}
  void remember(S selected) { _last.emplace(std::move(selected)); }
  void changed(const void*, const void* next) override {
    if (next && _last) {
      try {
        if (_select(*static_cast<const V*>(next)) == *_last) return;
      } catch (...) {
        // A failing selector counts as a change: the rebuild meets the failure itself.
      }
    }
    if (Node* o = owner(); o && o->scope()) o->scope()->markDirty(*o);
  }

 private:
  std::function<S(const V&)> _select;
  std::optional<S> _last;
};

// Listener edges queue their callback with copies of the values; a callback whose edge ended
// meanwhile (rebuild, reset subscription) is dropped.
template <typename V>
class CallbackEdge final : public Edge, public std::enable_shared_from_this<CallbackEdge<V>> {
 public:
  CallbackEdge(Kind kind, int channel, std::function<void(const V&, const V&)> callback)
      : Edge(kind, channel), _callback(std::move(callback)) {}
  void changed(const void* previous, const void* next) override {
    if (!previous || !next || !source()) return;
    source()->scope()->enqueue([weak = this->weak_from_this(), p = *static_cast<const V*>(previous),
                                n = *static_cast<const V*>(next)] {
      if (auto self = weak.lock(); self && self->active()) self->_callback(p, n);
    });
  }

 private:
  std::function<void(const V&, const V&)> _callback;
};

template <typename V, typename S>
class SelectCallbackEdge final : public Edge, public std::enable_shared_from_this<SelectCallbackEdge<V, S>> {
 public:
  SelectCallbackEdge(Kind kind, int channel, std::function<S(const V&)> select,
                     std::function<void(const S&, const S&)> callback)
      : Edge(kind, channel), _select(std::move(select)), _callback(std::move(callback)) {}
  void remember(S selected) { _last.emplace(std::move(selected)); }
  void changed(const void*, const void* next) override {
    if (!next || !source()) return;
    S selected = _select(*static_cast<const V*>(next));  // a throw is reported by the source
    if (_last && selected == *_last) return;
    std::optional<S> previous = std::exchange(_last, selected);
    if (!previous) return;
    source()->scope()->enqueue([weak = this->weak_from_this(), p = std::move(*previous), n = std::move(selected)] {
      if (auto self = weak.lock(); self && self->active()) self->_callback(p, n);
    });
  }

 private:
  std::function<S(const V&)> _select;
  std::function<void(const S&, const S&)> _callback;
  std::optional<S> _last;
};

template <typename L, typename Select>
using SelectedOf = std::decay_t<std::invoke_result_t<Select&, const typename L::Value&>>;

// Creates, builds when needed and returns the instance of `target`.
template <Listenable L>
std::shared_ptr<typename L::NodeType> freshNode(ScopeCore& core, const L& target) {
  auto node = target.obtainNode(core);
  core.ensureFresh(*node);
  return node;
}

// Connects a listener edge (owner null: external) and returns it.
template <Listenable L, typename Callback>
std::shared_ptr<Edge> connectListener(ScopeCore& core, Node* owner, Edge::Kind kind, const L& target,
                                      Callback callback) {
  using V = typename L::Value;
  auto node = freshNode(core, target);
  auto edge = std::make_shared<CallbackEdge<V>>(kind, L::channel, adaptCallback<V>(std::move(callback)));
  core.connect(*node, owner, edge);
  return edge;
}

template <Listenable L, typename Select, typename Callback>
std::shared_ptr<Edge> connectSelectListener(ScopeCore& core, Node* owner, Edge::Kind kind, const L& target,
                                            Select select, Callback callback) {
  using V = typename L::Value;
  using S = SelectedOf<L, Select>;
  static_assert(std::equality_comparable<S>, "A selected value needs ==");
  auto node = freshNode(core, target);
  auto edge = std::make_shared<SelectCallbackEdge<V, S>>(kind, L::channel, std::function<S(const V&)>(select),
                                                         adaptCallback<S>(std::move(callback)));
  core.connect(*node, owner, edge);
  try {
    edge->remember(select(L::valueIn(*node)));
  } catch (...) {
    // No value yet (a failed build): the first successful value starts the comparisons.
  }
  return edge;
}

// Invalidates a provider or family entry (when it exists), or every existing entry of a family.
template <typename Target>
void invalidateTarget(ScopeCore& core, const Target& target) {
  if constexpr (Listenable<Target>) {
    if (auto node = target.findNode(core)) core.invalidate(*node);
  } else {
    for (const auto& node : target.instancesIn(core)) core.invalidate(*node);
  }
}

}  // namespace detail

}  // namespace velmo::state
