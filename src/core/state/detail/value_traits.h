#pragma once

// Small compile-time helpers of the providers: value comparison for change detection, and the
// check that a coroutine build takes its parameters by value.

#include <concepts>
#include <tuple>
#include <type_traits>

namespace velmo::state::detail {

template <typename T>
bool sameValue(const T& a, const T& b) {
  if constexpr (std::equality_comparable<T>) {
    return a == b;
  } else {
    return false;  // without equality every new value counts as a change
  }
}

// Parameter types of a callable with one non-template call operator (for by-value checks of
// coroutine builds, whose reference parameters would dangle after the first suspension).
template <typename F, typename = void>
struct CallParameters {
  static constexpr bool known = false;
  using type = std::tuple<>;
};
template <typename F>
struct CallParameters<F, std::void_t<decltype(&F::operator())>> : CallParameters<decltype(&F::operator())> {};
template <typename C, typename R, typename... A>
struct CallParameters<R (C::*)(A...) const, void> {
  static constexpr bool known = true;
  using type = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct CallParameters<R (C::*)(A...), void> : CallParameters<R (C::*)(A...) const, void> {};
template <typename C, typename R, typename... A>
struct CallParameters<R (C::*)(A...) const noexcept, void> : CallParameters<R (C::*)(A...) const, void> {};
template <typename C, typename R, typename... A>
struct CallParameters<R (C::*)(A...) noexcept, void> : CallParameters<R (C::*)(A...) const, void> {};
template <typename R, typename... A>
struct CallParameters<R (*)(A...), void> {
  static constexpr bool known = true;
  using type = std::tuple<A...>;
};

template <typename Tuple>
struct NoReferences;
template <typename... A>
struct NoReferences<std::tuple<A...>> : std::bool_constant<(!std::is_reference_v<A> && ...)> {};

template <typename F>
constexpr bool takesParametersByValue() {
  using Parameters = CallParameters<std::decay_t<F>>;
  if constexpr (Parameters::known) {
    return NoReferences<typename Parameters::type>::value;
  } else {
    return true;  // a generic lambda: cannot tell
  }
}

}  // namespace velmo::state::detail
