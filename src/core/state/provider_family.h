/*
 * Extends the single definitions by a key. Calling a family with a key gives an entry, which pairs
 * the family's address with that key, and makeNode() later binds the key into the function it
 * passes to the node. The node types are therefore the same as for single providers and know
 * nothing of keys. One override replaces the function for the whole family, and still receives the
 * key of the entry being built.
 */
#pragma once

// Families: one provider instance per key (keys need operator<), for plain values, state holders
// and asynchronous values. See providers.h for how providers are defined and used.

#include "core/state/detail/definitions.h"
#include "core/state/detail/graph.h"
#include "core/state/detail/value_traits.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace velmo::state {

// ---- families ------------------------------------------------------------------------------------

// One plain value per key: `build(Ref&, const K&)`.
template <typename K, typename T>
class ProviderFamily final : public detail::FamilyDefinition<K, detail::ValueNode<T>> {
  using Node = detail::ValueNode<T>;
  using Definition = detail::FamilyDefinition<K, Node>;

 public:
  using Build = std::function<T(Ref&, const K&)>;
  using Entry = detail::ValueTarget<detail::FamilyLocation<K, Node>, T>;

  template <typename F>
    requires std::is_invocable_r_v<T, F&, Ref&, const K&>
  ProviderFamily(Lifetime lifetime, F build) : Definition(lifetime), _build(std::move(build)) {}

  // The entry refers to the family by address, so the family must outlive it; the key is moved in
  // and owned by the entry.
  Entry operator()(K key) const { return Entry(detail::FamilyLocation<K, Node>{this, std::move(key)}); }

  template <typename F>
    requires std::is_invocable_r_v<T, F&, Ref&, const K&>
  Override overrideWith(F build) const {
    // Converted to the keyed Build type first, since makeNode() casts the erased pointer back to
    // it.
    return Override(this->identity(), std::make_shared<const Build>(std::move(build)));
  }

 protected:
  std::shared_ptr<Node> makeNode(detail::ScopeCore& core, const void* overridden, const K& key) const override {
    const Build build = overridden ? *static_cast<const Build*>(overridden) : _build;
    // Reduces the two-argument build to the one-argument form ValueNode expects: for key 7, a call
    // with `ref` becomes build(ref, 7). Both captures are copies, so the node depends on neither
    // the caller's key nor the override's storage.
    return std::make_shared<Node>(core, this->lifetime(), [build, key](Ref& ref) { return build(ref, key); });
  }

 private:
  Build _build;
};

// One controller per key, made by `factory(const K&)`.
template <typename K, typename C>
class StateProviderFamily final : public detail::FamilyDefinition<K, detail::StateNodeOf<C>> {
  using Node = detail::StateNodeOf<C>;
  using Definition = detail::FamilyDefinition<K, Node>;

 public:
  using State = typename C::State;
  using Factory = std::function<std::shared_ptr<C>(const K&)>;
  using Entry = detail::StateTarget<detail::FamilyLocation<K, Node>, C>;

  // Unlike StateProvider there is no default factory, so even a controller that ignores its key
  // needs one passed in.
  template <typename F>
    requires std::is_convertible_v<std::invoke_result_t<F&, const K&>, std::shared_ptr<C>>
  StateProviderFamily(Lifetime lifetime, F factory) : Definition(lifetime), _factory(std::move(factory)) {
    detail::checkController<C>();
  }

  Entry operator()(K key) const { return Entry(detail::FamilyLocation<K, Node>{this, std::move(key)}); }

  template <typename F>
    requires std::is_convertible_v<std::invoke_result_t<F&, const K&>, std::shared_ptr<C>>
  Override overrideWith(F factory) const {
    return Override(this->identity(), std::make_shared<const Factory>(std::move(factory)));
  }

 protected:
  std::shared_ptr<Node> makeNode(detail::ScopeCore& core, const void* overridden, const K& key) const override {
    const Factory factory = overridden ? *static_cast<const Factory*>(overridden) : _factory;
    // The factory gets a reference to the key copy inside this closure. A controller that needs
    // the key later should store its own copy.
    return std::make_shared<Node>(core, this->lifetime(),
                                  [factory, key]() -> std::shared_ptr<StateController<State>> { return factory(key); });
  }

 private:
  Factory _factory;
};

// One asynchronous value per key: `build(Ref, K)` is a coroutine.
template <typename K, typename T>
class AsyncProviderFamily final : public detail::FamilyDefinition<K, detail::AsyncNode<T>> {
  using Node = detail::AsyncNode<T>;
  using Definition = detail::FamilyDefinition<K, Node>;

 public:
  using Build = std::function<QCoro::Task<T>(Ref, K)>;
  using Entry = detail::AsyncTarget<detail::FamilyLocation<K, Node>, T>;

  template <typename F>
    requires std::is_invocable_r_v<QCoro::Task<T>, F&, Ref, K>
  AsyncProviderFamily(Lifetime lifetime, F build) : Definition(lifetime), _build(std::move(build)) {
    // The key counts as well as the Ref: a build declared with `(Ref, const QString&)` fails here,
    // because the key could be gone after the first suspension.
    static_assert(detail::takesParametersByValue<F>(), "A coroutine build takes its parameters by value");
  }

  Entry operator()(K key) const { return Entry(detail::FamilyLocation<K, Node>{this, std::move(key)}); }

  template <typename F>
    requires std::is_invocable_r_v<QCoro::Task<T>, F&, Ref, K>
  Override overrideWith(F build) const {
    // Overrides are checked separately, since the erased Build type no longer shows how the
    // callable declared its parameters.
    static_assert(detail::takesParametersByValue<F>(), "A coroutine build takes its parameters by value");
    return Override(this->identity(), std::make_shared<const Build>(std::move(build)));
  }

 protected:
  std::shared_ptr<Node> makeNode(detail::ScopeCore& core, const void* overridden, const K& key) const override {
    const Build build = overridden ? *static_cast<const Build*>(overridden) : _build;
    // This lambda is no coroutine itself; it only starts one and returns its task. Build takes K
    // by value, so each call copies the captured key and a rebuild finds it unchanged. The
    // captures of the user's lambda live in the `build` copy, which the node keeps alive while a
    // task runs.
    return std::make_shared<Node>(core, this->lifetime(), [build, key](Ref ref) { return build(std::move(ref), key); });
  }

 private:
  Build _build;
};

}  // namespace velmo::state
