#pragma once

#include <concepts>
#include <memory>

namespace velmo::state {

namespace detail {
class ScopeCore;
}

// Anything a build or a scope can watch, read or listen to: a provider, a family entry, or a
// view of one (`controller()`, `future()`).
template <typename L>
concept Listenable = requires(const L& target, detail::ScopeCore& core) {
  typename L::Value;
  typename L::NodeType;
  { L::channel } -> std::convertible_to<int>;
  { target.obtainNode(core) } -> std::same_as<std::shared_ptr<typename L::NodeType>>;
};

}  // namespace velmo::state
