/*
 * Ties a build function or controller factory to a lifetime and turns the pair into a node for a
 * given scope. The definition itself holds no provider value: makeNode() creates the instance, and
 * the instance keeps its own copy of the function. An override travels as a type-erased pointer
 * inside Override and comes back to makeNode() as `overridden`, where it takes the place of the
 * stored function while the lifetime stays that of the definition.
 */
#pragma once

// The provider definitions: a plain value (Provider), a state holder (StateProvider) and an
// asynchronous value (AsyncProvider). See providers.h for how providers are defined and used.

#include "core/state/detail/definitions.h"
#include "core/state/detail/graph.h"
#include "core/state/detail/value_traits.h"

#include <QCoroTask>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace velmo::state {

// ---- definitions ---------------------------------------------------------------------------------

// A plain value computed by `build(Ref&)`.
template <typename T>
class Provider final : public detail::SingleDefinition<detail::ValueNode<T>>,
                       public detail::ValueTarget<detail::SingleLocation<detail::ValueNode<T>>, T> {
  using Node = detail::ValueNode<T>;
  using Definition = detail::SingleDefinition<Node>;
  using Target = detail::ValueTarget<detail::SingleLocation<Node>, T>;

 public:
  using Build = std::function<T(Ref&)>;

  // The target stores the address of this object, so the definition must stay in place for as long
  // as it is used.
  template <typename F>
    requires std::is_invocable_r_v<T, F&, Ref&>
  Provider(Lifetime lifetime, F build)
      : Definition(lifetime), Target(detail::SingleLocation<Node>{this}), _build(std::move(build)) {}

  template <typename F>
    requires std::is_invocable_r_v<T, F&, Ref&>
  Override overrideWith(F build) const {
    // The callable is converted to Build before its type is erased, because makeNode() casts the
    // pointer back to exactly that type. Storing the bare F would make that cast invalid.
    return Override(this->identity(), std::make_shared<const Build>(std::move(build)));
  }
  Override overrideWithValue(T value) const {
    // The lambda owns the value and returns a copy on each call, so a rebuild yields an equal
    // value again.
    return overrideWith([value](Ref&) { return value; });
  }

 protected:
  std::shared_ptr<Node> makeNode(detail::ScopeCore& core, const void* overridden) const override {
    // A null `overridden` selects the definition's own build. A reference is enough here, since
    // the node's constructor takes its Build by value.
    const Build& build = overridden ? *static_cast<const Build*>(overridden) : _build;
    return std::make_shared<Node>(core, this->lifetime(), build);
  }

 private:
  Build _build;
};

// A state holder: a controller of type C (derived from StateController<C::State>), made by
// `factory` (default: make_shared<C>()).
template <typename C>
class StateProvider final : public detail::SingleDefinition<detail::StateNodeOf<C>>,
                            public detail::StateTarget<detail::SingleLocation<detail::StateNodeOf<C>>, C> {
  using Node = detail::StateNodeOf<C>;
  using Definition = detail::SingleDefinition<Node>;
  using Target = detail::StateTarget<detail::SingleLocation<Node>, C>;

 public:
  using State = typename C::State;
  using Factory = std::function<std::shared_ptr<C>()>;

  // Delegates to the factory constructor, so the controller check there covers the default factory
  // as well.
  explicit StateProvider(Lifetime lifetime)
    requires std::default_initializable<C>
      : StateProvider(lifetime, [] { return std::make_shared<C>(); }) {}
  template <typename F>
    requires std::is_convertible_v<std::invoke_result_t<F&>, std::shared_ptr<C>>
  StateProvider(Lifetime lifetime, F factory)
      : Definition(lifetime), Target(detail::SingleLocation<Node>{this}), _factory(std::move(factory)) {
    detail::checkController<C>();
  }

  // Replaces the controller, e.g. by a fake subclass of C.
  template <typename F>
    requires std::is_convertible_v<std::invoke_result_t<F&>, std::shared_ptr<C>>
  Override overrideWith(F factory) const {
    // Stored as Factory, the type makeNode() casts back to; a factory returning a pointer to a
    // subclass of C is converted by it.
    return Override(this->identity(), std::make_shared<const Factory>(std::move(factory)));
  }

 protected:
  std::shared_ptr<Node> makeNode(detail::ScopeCore& core, const void* overridden) const override {
    const Factory factory = overridden ? *static_cast<const Factory*>(overridden) : _factory;
    // The wrapper owns a copy of the factory and converts the shared_ptr<C> it returns to a
    // pointer to the StateController base.
    return std::make_shared<Node>(core, this->lifetime(),
                                  [factory]() -> std::shared_ptr<StateController<State>> { return factory(); });
  }

 private:
  Factory _factory;
};

// An asynchronous value: `build(Ref)` is a coroutine returning QCoro::Task<T>.
template <typename T>
class AsyncProvider final : public detail::SingleDefinition<detail::AsyncNode<T>>,
                            public detail::AsyncTarget<detail::SingleLocation<detail::AsyncNode<T>>, T> {
  using Node = detail::AsyncNode<T>;
  using Definition = detail::SingleDefinition<Node>;
  using Target = detail::AsyncTarget<detail::SingleLocation<Node>, T>;

 public:
  using Build = std::function<QCoro::Task<T>(Ref)>;

  template <typename F>
    requires std::is_invocable_r_v<QCoro::Task<T>, F&, Ref>
  AsyncProvider(Lifetime lifetime, F build)
      : Definition(lifetime), Target(detail::SingleLocation<Node>{this}), _build(std::move(build)) {
    // A lambda taking `const Ref&` is rejected at compile time. One taking `auto` passes, because
    // its parameter types cannot be inspected, so there the author must keep the rule.
    static_assert(detail::takesParametersByValue<F>(), "A coroutine build takes its parameters by value");
  }

  template <typename F>
    requires std::is_invocable_r_v<QCoro::Task<T>, F&, Ref>
  Override overrideWith(F build) const {
    static_assert(detail::takesParametersByValue<F>(), "A coroutine build takes its parameters by value");
    return Override(this->identity(), std::make_shared<const Build>(std::move(build)));
  }
  // The provider yields `value` at once (data, never loading).
  Override overrideWithValue(T value) const {
    // The coroutine reads `value` from the closure, which has to outlive it; the node's shared
    // build function sees to that. It never suspends, so its task is already complete when the
    // node receives it.
    return overrideWith([value](Ref) -> QCoro::Task<T> { co_return value; });
  }

 protected:
  std::shared_ptr<Node> makeNode(detail::ScopeCore& core, const void* overridden) const override {
    // As in Provider, the node copies the chosen build, so the reference need not outlive this
    // call.
    const Build& build = overridden ? *static_cast<const Build*>(overridden) : _build;
    return std::make_shared<Node>(core, this->lifetime(), build);
  }

 private:
  Build _build;
};

}  // namespace velmo::state
