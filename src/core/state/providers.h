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
//   async::postToCurrentThread(whileCurrent([this] { refresh(); }));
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
//
// The parts have headers of their own; include the ones a file uses:
//   core/state/provider.h          Provider, StateProvider, AsyncProvider
//   core/state/provider_family.h   ProviderFamily, StateProviderFamily, AsyncProviderFamily
//   core/state/state_controller.h  StateController (and with it Ref, BuildToken, LiveBuild)
//   core/state/ref.h               Ref, BuildToken, LiveBuild
//   core/state/subscription.h      Subscription
//   core/state/provider_scope.h    ProviderScope
// This header includes them all.

#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "core/state/provider_scope.h"
#include "core/state/ref.h"
#include "core/state/state_controller.h"
#include "core/state/subscription.h"
