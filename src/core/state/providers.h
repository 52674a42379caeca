#pragma once

// Providers: named, lazily created, cached and reactive values shared by the whole application.
//
// Define providers once, globally (identity is the definition's address; never copy one):
//
//   // A plain value, rebuilt when what it watches changes.
//   inline const Provider<QString> greetingProvider{Lifetime::kept, [](Ref& ref) {
//     const auto session = ref.watch(sessionControllerProvider);
//     return session ? session->profile().displayName() : QString();
//   }};
//
//   // A state holder: one controller per provider instance, created on first read and kept across
//   // rebuilds. build() runs on creation and on every rebuild, after the previous build's disposers;
//   // setState() publishes a new immutable state.
//   class CounterController : public StateController<int> {
//    public:
//     void increment() { setState(state() + 1); }
//    protected:
//     int build(Ref& ref) override { ref.watch(sessionControllerProvider); return 0; }
//   };
//   inline const StateProvider<CounterController> counterProvider{Lifetime::kept};
//
//   // An asynchronous value: AsyncValue<T> (loading, data or error; the previous value is kept
//   // while reloading). A rebuild while a build is in flight drops the stale result. The build is
//   // a coroutine: take Ref and keys by value and watch everything before the first co_await.
//   inline const AsyncProvider<Page> pageProvider{Lifetime::autoDispose, [](Ref ref) -> QCoro::Task<Page> {
//     auto repository = ref.watch(repositoryProvider);
//     co_return co_await repository->loadPage();
//   }};
//
//   // Families: one instance per key (keys need operator<), each with its own lifetime.
//   inline const StateProviderFamily<QString, TimelineController> timelineProvider{
//       Lifetime::kept, [](const QString& chatId) { return std::make_shared<TimelineController>(chatId); }};
//
// In a build: ref.watch(p) (rebuild on change), ref.watch(p, selector) (rebuild only when the
// selected part changes), ref.read(p) (no dependency), ref.listen(p, [](prev, next) {...}) (callback,
// no rebuild), ref.onDispose(fn), ref.token().isCurrent() (check before publishing asynchronous
// results). `p.controller()` reaches a state holder's controller, `p.future()` awaits an
// asynchronous provider's current build, `family(key)` names one entry.
//
// Work that outlives the call that started it (a posted, connected or listened-to callback, the
// code after a co_await in a controller method) may find its controller gone: check a token first,
// and let the check reach nothing of `this` (no member function, no member field):
//   // A callback: runs only while the build that made it is current, with the controller held.
//   postToCurrentThread(whileCurrent([this] { refresh(); }));
//   // A coroutine: take the token before the first co_await, lock it after every one.
//   QCoro::Task<void> CounterController::load() {
//     const BuildToken token = buildToken();
//     const int value = co_await _source->fetch();     // `this` may be gone here
//     const LiveBuild live = token.lock();
//     if (!live) co_return;                             // stale: touch nothing, publish nothing
//     setState(value);                                  // `live` keeps `this` until the next co_await
//   }
// Every token of a build turns stale before that build's disposers run and before its instance or
// controller is destroyed: on a rebuild, at auto-disposal and when the scope ends.
//
// Lifetimes: kept providers live until the scope ends; auto-dispose ones are disposed at the
// flush after their last subscriber (watching or listening provider, Subscription) went, so one
// that comes back within the same turn keeps the instance.
//
// Values are handed out by copy: make them cheap to copy (Qt containers, std::shared_ptr<const T>
// for objects and for values compared by identity). A change is a value that differs by ==
// (where the type has it; otherwise every published value is a change).
//
// One ProviderScope lives for the whole window; tests make their own with overrides:
//   ProviderScope scope({clockProvider.overrideWithValue(fakeClock),
//                        counterProvider.overrideWith([] { return std::make_shared<FakeCounter>(); })});
//   scope.read(counterProvider.controller())->increment();
//   Subscription<int> sub = scope.subscribe(counterProvider, [this](int previous, int next) { ... });
// A view model keeps its Subscription as a member: it keeps the provider alive and calls back on
// change; destroying it unsubscribes (also safe after the scope is gone).
//
// Threading and reentrancy: everything runs on the GUI thread. A change published at any time
// (also during another provider's build or inside a listener) is stored at once and visible to
// every read; providers that depend on it are rebuilt at the next flush (the next event-loop turn,
// or earlier when read), once per flush and in dependency order. Listener callbacks are queued in
// the order the changes happened and run as soon as no build and no other callback is running (so
// a publish from ordinary code has called them when it returns). Builds never nest
// except to create or refresh a provider that the running build reads for the first time; a
// provider that depends on itself fails with StateError. A throwing build stores its failure:
// asynchronous providers show it as their error value, the others rethrow it on read (and their
// listeners are not called for it); the graph stays intact and the next rebuild may recover.

#include "core/errors/errors.h"
#include "core/state/async_value.h"
#include "core/state/detail/graph.h"
#include "core/state/pending_value.h"

#include <QCoroTask>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmo::state {

class Ref;
template <typename S>
class StateController;

namespace detail {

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

template <typename T>
class ValueNode;
template <typename S>
class StateNode;
template <typename T>
class AsyncNode;
struct Access;

}  // namespace detail

// Anything a build or a scope can watch, read or listen to: a provider, a family entry, or a
// view of one (`controller()`, `future()`).
template <typename L>
concept Listenable = requires(const L& target, detail::ScopeCore& core) {
  typename L::Value;
  typename L::NodeType;
  { L::channel } -> std::convertible_to<int>;
  { target.obtainNode(core) } -> std::same_as<std::shared_ptr<typename L::NodeType>>;
};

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

struct Access {
  static Ref makeRef(const std::shared_ptr<Node>& node) { return Ref(node, node->generation()); }
};

// ---- nodes ---------------------------------------------------------------------------------------

template <typename T>
class ValueNode final : public Node {
 public:
  using Build = std::function<T(Ref&)>;
  ValueNode(ScopeCore& scope, Lifetime lifetime, Build build) : Node(scope, lifetime), _build(std::move(build)) {}

  const T& value() const {
    if (_error) std::rethrow_exception(_error);
    if (!_value) throw StateError(QStringLiteral("The provider has no value"));
    return *_value;
  }

 protected:
  void build() override {
    Ref ref = Access::makeRef(shared_from_this());
    std::optional<T> previous = std::move(_value);
    _value.reset();
    try {
      _value.emplace(_build(ref));
      _error = nullptr;
    } catch (...) {
      _error = std::current_exception();
    }
    if (previous && _value && sameValue(*previous, *_value)) return;
    notify(kValueChannel, previous ? &*previous : nullptr, _value ? &*_value : nullptr);
  }

 private:
  Build _build;
  std::optional<T> _value;
  std::exception_ptr _error;
};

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

template <typename T>
class AsyncNode final : public Node {
 public:
  using Build = std::function<QCoro::Task<T>(Ref)>;
  AsyncNode(ScopeCore& scope, Lifetime lifetime, Build build)
      : Node(scope, lifetime), _build(std::make_shared<const Build>(std::move(build))) {}

  const AsyncValue<T>& value() const { return _value; }
  const PendingValue<T>& future() const { return _future; }

 protected:
  void build() override {
    auto self = std::static_pointer_cast<AsyncNode>(shared_from_this());
    const quint64 buildGeneration = generation();
    PendingValue<T> pending = PendingValue<T>::create();
    PendingValue<T> previousFuture = std::exchange(_future, pending);
    if (previousFuture.isValid()) notify(kFutureChannel, &previousFuture, &_future);
    publish(AsyncValue<T>::loading().withPreviousValue(_value));
    std::optional<QCoro::Task<T>> task;
    try {
      task.emplace((*_build)(Access::makeRef(self)));
    } catch (...) {
      const auto error = std::current_exception();
      publish(AsyncValue<T>::failure(error).withPreviousValue(_value));
      pending.fail(error);
      return;
    }
    drive(self, buildGeneration, _build, std::move(*task), pending);
  }

 private:
  void publish(AsyncValue<T> next) {
    AsyncValue<T> previous = std::exchange(_value, std::move(next));
    if (sameValue(previous, _value)) return;
    notify(kValueChannel, &previous, &_value);
  }

  // Awaits one build and publishes its outcome only while that build is still the current one.
  // `build` keeps the build function (and whatever its lambda captured) alive meanwhile.
  static QCoro::Task<void> drive(std::weak_ptr<AsyncNode> weak, quint64 buildGeneration,
                                 std::shared_ptr<const Build> build, QCoro::Task<T> task, PendingValue<T> pending) {
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
    if (auto node = weak.lock(); node && node->mounted() && node->generation() == buildGeneration) {
      node->publish(error ? AsyncValue<T>::failure(error).withPreviousValue(node->_value) : AsyncValue<T>::data(*value));
    }
    if (error) {
      pending.fail(error);
    } else {
      pending.resolve(std::move(*value));
    }
  }

  std::shared_ptr<const Build> _build;
  AsyncValue<T> _value;
  PendingValue<T> _future;
};

// ---- where an instance lives ---------------------------------------------------------------------

template <typename NodeT>
class SingleDefinition {
 public:
  SingleDefinition(const SingleDefinition&) = delete;
  SingleDefinition& operator=(const SingleDefinition&) = delete;
  virtual ~SingleDefinition() = default;

  Lifetime lifetime() const { return _lifetime; }
  const void* identity() const { return this; }

  // Internal: the instance in `core`, or null / created when missing (not built).
  std::shared_ptr<NodeT> findIn(const ScopeCore& core) const {
    return std::static_pointer_cast<NodeT>(core.findSingle(identity()));
  }
  std::shared_ptr<NodeT> obtainIn(ScopeCore& core) const {
    if (auto node = findIn(core)) return node;
    core.checkCreationAllowed();
    auto node = makeNode(core, core.overrideFor(identity()));
    core.insertSingle(identity(), node);
    return node;
  }
 protected:
  explicit SingleDefinition(Lifetime lifetime) : _lifetime(lifetime) {}
  virtual std::shared_ptr<NodeT> makeNode(ScopeCore& core, const void* overridden) const = 0;

 private:
  Lifetime _lifetime;
};

template <typename K, typename NodeT>
class FamilyDefinition {
 public:
  FamilyDefinition(const FamilyDefinition&) = delete;
  FamilyDefinition& operator=(const FamilyDefinition&) = delete;
  virtual ~FamilyDefinition() = default;

  Lifetime lifetime() const { return _lifetime; }
  const void* identity() const { return this; }

  std::shared_ptr<NodeT> findIn(const ScopeCore& core, const K& key) const {
    auto* table = static_cast<FamilyTable<K>*>(core.findFamily(identity()));
    if (!table) return nullptr;
    auto it = table->entries.find(key);
    return it == table->entries.end() ? nullptr : std::static_pointer_cast<NodeT>(it->second);
  }
  std::shared_ptr<NodeT> obtainIn(ScopeCore& core, const K& key) const {
    if (auto node = findIn(core, key)) return node;
    core.checkCreationAllowed();
    auto node = makeNode(core, core.overrideFor(identity()), key);
    core.insertFamilyEntry(identity(), key, node);
    return node;
  }
  std::vector<std::shared_ptr<Node>> instancesIn(const ScopeCore& core) const {
    auto* table = core.findFamily(identity());
    return table ? table->nodes() : std::vector<std::shared_ptr<Node>>{};
  }

 protected:
  explicit FamilyDefinition(Lifetime lifetime) : _lifetime(lifetime) {}
  virtual std::shared_ptr<NodeT> makeNode(ScopeCore& core, const void* overridden, const K& key) const = 0;

 private:
  Lifetime _lifetime;
};

template <typename NodeT>
struct SingleLocation {
  const SingleDefinition<NodeT>* definition;
  std::shared_ptr<NodeT> find(const ScopeCore& core) const { return definition->findIn(core); }
  std::shared_ptr<NodeT> obtain(ScopeCore& core) const { return definition->obtainIn(core); }
};

template <typename K, typename NodeT>
struct FamilyLocation {
  const FamilyDefinition<K, NodeT>* family;
  K key;
  std::shared_ptr<NodeT> find(const ScopeCore& core) const { return family->findIn(core, key); }
  std::shared_ptr<NodeT> obtain(ScopeCore& core) const { return family->obtainIn(core, key); }
};

// ---- what is read from an instance ---------------------------------------------------------------

template <typename Location, typename NodeT, typename V, int Channel>
class TargetBase {
 public:
  using Value = V;
  using NodeType = NodeT;
  static constexpr int channel = Channel;

  // Internal: find or create the instance (not built).
  std::shared_ptr<NodeT> obtainNode(ScopeCore& core) const { return _location.obtain(core); }
  std::shared_ptr<NodeT> findNode(const ScopeCore& core) const { return _location.find(core); }

 protected:
  explicit TargetBase(Location location) : _location(std::move(location)) {}
  Location _location;
};

template <typename Location, typename T>
class ValueTarget : public TargetBase<Location, ValueNode<T>, T, kValueChannel> {
 public:
  explicit ValueTarget(Location location) : TargetBase<Location, ValueNode<T>, T, kValueChannel>(std::move(location)) {}
  static T valueIn(ValueNode<T>& node) { return node.value(); }
};

template <typename Location, typename C>
class ControllerTarget
    : public TargetBase<Location, StateNode<typename C::State>, std::shared_ptr<C>, kStaticChannel> {
 public:
  explicit ControllerTarget(Location location)
      : TargetBase<Location, StateNode<typename C::State>, std::shared_ptr<C>, kStaticChannel>(std::move(location)) {}
  static std::shared_ptr<C> valueIn(StateNode<typename C::State>& node) {
    return std::static_pointer_cast<C>(node.controller());
  }
};

template <typename Location, typename C>
class StateTarget
    : public TargetBase<Location, StateNode<typename C::State>, typename C::State, kValueChannel> {
 public:
  explicit StateTarget(Location location)
      : TargetBase<Location, StateNode<typename C::State>, typename C::State, kValueChannel>(std::move(location)) {}
  static typename C::State valueIn(StateNode<typename C::State>& node) { return node.state(); }
  // The controller object (watching it keeps the provider alive but never rebuilds).
  ControllerTarget<Location, C> controller() const { return ControllerTarget<Location, C>(this->_location); }
};

template <typename Location, typename T>
class FutureTarget : public TargetBase<Location, AsyncNode<T>, PendingValue<T>, kFutureChannel> {
 public:
  explicit FutureTarget(Location location)
      : TargetBase<Location, AsyncNode<T>, PendingValue<T>, kFutureChannel>(std::move(location)) {}
  static PendingValue<T> valueIn(AsyncNode<T>& node) { return node.future(); }
};

template <typename Location, typename T>
class AsyncTarget : public TargetBase<Location, AsyncNode<T>, AsyncValue<T>, kValueChannel> {
 public:
  explicit AsyncTarget(Location location)
      : TargetBase<Location, AsyncNode<T>, AsyncValue<T>, kValueChannel>(std::move(location)) {}
  static AsyncValue<T> valueIn(AsyncNode<T>& node) { return node.value(); }
  // The result of the current build, to await. Watching it rebuilds when the provider starts a
  // new build, not when the result arrives.
  FutureTarget<Location, T> future() const { return FutureTarget<Location, T>(this->_location); }
};

template <typename C>
using StateNodeOf = StateNode<typename C::State>;

template <typename C>
constexpr void checkController() {
  static_assert(std::is_base_of_v<StateController<typename C::State>, C>,
                "A state holder's controller derives from StateController<State>");
}

}  // namespace detail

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

  template <typename F>
    requires std::is_invocable_r_v<T, F&, Ref&>
  Provider(Lifetime lifetime, F build)
      : Definition(lifetime), Target(detail::SingleLocation<Node>{this}), _build(std::move(build)) {}

  template <typename F>
    requires std::is_invocable_r_v<T, F&, Ref&>
  Override overrideWith(F build) const {
    return Override(this->identity(), std::make_shared<const Build>(std::move(build)));
  }
  Override overrideWithValue(T value) const {
    return overrideWith([value](Ref&) { return value; });
  }

 protected:
  std::shared_ptr<Node> makeNode(detail::ScopeCore& core, const void* overridden) const override {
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
    return Override(this->identity(), std::make_shared<const Factory>(std::move(factory)));
  }

 protected:
  std::shared_ptr<Node> makeNode(detail::ScopeCore& core, const void* overridden) const override {
    const Factory factory = overridden ? *static_cast<const Factory*>(overridden) : _factory;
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
    return overrideWith([value](Ref) -> QCoro::Task<T> { co_return value; });
  }

 protected:
  std::shared_ptr<Node> makeNode(detail::ScopeCore& core, const void* overridden) const override {
    const Build& build = overridden ? *static_cast<const Build*>(overridden) : _build;
    return std::make_shared<Node>(core, this->lifetime(), build);
  }

 private:
  Build _build;
};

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

  Entry operator()(K key) const { return Entry(detail::FamilyLocation<K, Node>{this, std::move(key)}); }

  template <typename F>
    requires std::is_invocable_r_v<T, F&, Ref&, const K&>
  Override overrideWith(F build) const {
    return Override(this->identity(), std::make_shared<const Build>(std::move(build)));
  }

 protected:
  std::shared_ptr<Node> makeNode(detail::ScopeCore& core, const void* overridden, const K& key) const override {
    const Build build = overridden ? *static_cast<const Build*>(overridden) : _build;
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
    static_assert(detail::takesParametersByValue<F>(), "A coroutine build takes its parameters by value");
  }

  Entry operator()(K key) const { return Entry(detail::FamilyLocation<K, Node>{this, std::move(key)}); }

  template <typename F>
    requires std::is_invocable_r_v<QCoro::Task<T>, F&, Ref, K>
  Override overrideWith(F build) const {
    static_assert(detail::takesParametersByValue<F>(), "A coroutine build takes its parameters by value");
    return Override(this->identity(), std::make_shared<const Build>(std::move(build)));
  }

 protected:
  std::shared_ptr<Node> makeNode(detail::ScopeCore& core, const void* overridden, const K& key) const override {
    const Build build = overridden ? *static_cast<const Build*>(overridden) : _build;
    return std::make_shared<Node>(core, this->lifetime(), [build, key](Ref ref) { return build(std::move(ref), key); });
  }

 private:
  Build _build;
};

// ---- subscriptions -------------------------------------------------------------------------------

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

// ---- Ref and StateController templates -----------------------------------------------------------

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
