/*
 * Checks when provider instances come into being, are rebuilt and are disposed within a scope, and
 * how overrides replace them. Builders and disposers write to the shared gLog through note, so a
 * test acts on a scope and then compares counts or the exact order of entries. Changing a source
 * marks its dependants stale; a read brings the one it asks for up to date at once, and flush
 * handles the rest along with instances that lost their last subscriber. Instances belong to a
 * scope, so a fresh scope starts empty while the log carries on, which is why loops over cases
 * clear it.
 */
#include "core/state/async_value.h"
#include "core/state/pending_value.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "core/state/provider_scope.h"

#include <gtest/gtest.h>

#include "providers_test_support.h"
#include "support/test_support.h"

#include <functional>
#include <memory>

using namespace velmo;
using namespace velmo::state;

namespace {

using namespace providers_test;

// ---- creation and caching -----------------------------------------------------------------------

const Provider<int> lazyProvider{Lifetime::kept, [](Ref&) {
                                   // One entry per build, so the count in the log shows whether a
                                   // read was served from the cache.
                                   note(QStringLiteral("lazy"));
                                   return 7;
                                 }};

TEST_F(ProvidersTest, ProvidersAreCreatedOnFirstReadAndCachedPerScope) {
  ProviderScope scope;
  EXPECT_FALSE(scope.exists(lazyProvider));
  // Asking whether an instance exists does not create it.
  EXPECT_TRUE(gLog.isEmpty());
  EXPECT_EQ(scope.read(lazyProvider), 7);
  EXPECT_EQ(scope.read(lazyProvider), 7);
  // Nothing subscribes here, so this also shows that a kept instance survives a flush without
  // subscribers.
  scope.flush();
  EXPECT_TRUE(scope.exists(lazyProvider));
  EXPECT_EQ(count(QStringLiteral("lazy")), 1);

  ProviderScope other;  // a second scope has its own instance
  EXPECT_EQ(other.read(lazyProvider), 7);
  EXPECT_EQ(count(QStringLiteral("lazy")), 2);
}

// ---- propagation --------------------------------------------------------------------------------

const Provider<int> plusOneProvider{Lifetime::kept, [](Ref& ref) {
                                      note(QStringLiteral("plusOne"));
                                      return ref.watch(aProvider) + 1;
                                    }};
const Provider<int> twiceProvider{Lifetime::kept, [](Ref& ref) {
                                    note(QStringLiteral("twice"));
                                    return ref.watch(aProvider) * 2;
                                  }};
// Depends on `a` directly and through two paths, and on `b`.
const Provider<int> totalProvider{Lifetime::kept, [](Ref& ref) {
                                    // Logged before the watches below. If this build started first
                                    // and pulled its sources in, its entry would come before
                                    // theirs, so the log order shows that they were rebuilt
                                    // beforehand.
                                    note(QStringLiteral("total"));
                                    return ref.watch(twiceProvider) + ref.watch(plusOneProvider) +
                                           ref.watch(aProvider) + ref.watch(bProvider);
                                  }};

TEST_F(ProvidersTest, ChangesInOneTurnRebuildEachDependantOnceAfterItsDependencies) {
  ProviderScope scope;
  auto subscription = scope.subscribe(totalProvider, [](int next) { note(QStringLiteral("seen %1").arg(next)); });
  // With a and b at 0 the sum is 0 + 1 + 0 + 0.
  EXPECT_EQ(subscription.read(), 1);
  gLog.clear();

  auto a = scope.read(aProvider.controller());
  auto b = scope.read(bProvider.controller());
  a->set(2);
  // Replaces the 2 before any rebuild has seen it, so dependants go straight from a at 0 to a at
  // 3.
  a->set(3);
  b->set(10);
  EXPECT_TRUE(gLog.isEmpty()) << "rebuilds wait for the flush";
  velmo::test::drainEvents();  // the flush runs by itself on the next turn

  EXPECT_EQ(count(QStringLiteral("plusOne")), 1);
  EXPECT_EQ(count(QStringLiteral("twice")), 1);
  EXPECT_EQ(count(QStringLiteral("total")), 1);
  // The total reaches a by three paths. Were it rebuilt ahead of the other two, it could mix the
  // new a with their old results or run more than once.
  EXPECT_GT(gLog.indexOf(QStringLiteral("total")), gLog.indexOf(QStringLiteral("plusOne")));
  EXPECT_GT(gLog.indexOf(QStringLiteral("total")), gLog.indexOf(QStringLiteral("twice")));
  EXPECT_EQ(gLog.last(), QStringLiteral("seen 23"));  // 6 + 4 + 3 + 10
  EXPECT_EQ(scope.read(totalProvider), 23);
}

// Depends on `a` only through another provider.
const Provider<int> chainProvider{Lifetime::kept, [](Ref& ref) {
                                    note(QStringLiteral("chain"));
                                    return ref.watch(plusOneProvider) * 10;
                                  }};

TEST_F(ProvidersTest, AReadBeforeTheFlushSeesFreshValuesAndTheFlushDoesNotRepeatIt) {
  ProviderScope scope;
  auto total = scope.subscribe(totalProvider, [](int) {});
  auto chain = scope.subscribe(chainProvider, [](int) {});
  gLog.clear();
  scope.read(aProvider.controller())->set(5);
  // The chain watches plusOne, not a, so the read must notice a stale source two steps away: (5 +
  // 1) * 10 = 60.
  EXPECT_EQ(scope.read(chainProvider), 60);
  // Twice gives 10, plusOne gives 6, a itself is 5 and b is still 0.
  EXPECT_EQ(scope.read(totalProvider), 10 + 6 + 5);
  scope.flush();
  EXPECT_EQ(count(QStringLiteral("total")), 1);
  EXPECT_EQ(count(QStringLiteral("chain")), 1);
  // Both the chain and the total need plusOne, yet the first read rebuilds it and the second
  // reuses the result.
  EXPECT_EQ(count(QStringLiteral("plusOne")), 1);
}

// ---- rebuild and disposal order -----------------------------------------------------------------

class Recorder : public StateController<QString> {
 protected:
  QString build(Ref& ref) override {
    const int a = ref.watch(aProvider);
    note(QStringLiteral("build %1").arg(a));
    // Captures the value this build saw, so a disposer names its own build even when it runs after
    // a has changed.
    ref.onDispose([a] { note(QStringLiteral("dispose %1").arg(a)); });
    return QStringLiteral("state %1").arg(a);
  }
};
const StateProvider<Recorder> recorderProvider{Lifetime::kept};

TEST_F(ProvidersTest, ARebuildRunsThePreviousDisposersFirstAndKeepsTheController) {
  // Declared outside the scope's block so that the controller object outlives the scope and can
  // still be asked whether it is mounted.
  std::shared_ptr<Recorder> first;
  {
    ProviderScope scope;
    EXPECT_EQ(scope.read(recorderProvider), QStringLiteral("state 0"));
    first = scope.read(recorderProvider.controller());
    scope.read(aProvider.controller())->set(1);
    scope.flush();
    EXPECT_EQ(scope.read(recorderProvider), QStringLiteral("state 1"));
    // A rebuild calls build again on the same object, so pointers held by callers stay valid
    // across it.
    EXPECT_EQ(scope.read(recorderProvider.controller()), first);
    EXPECT_TRUE(first->mounted());
  }
  // The change to 1 disposes build 0 before build 1 starts, and the end of the scope disposes
  // build 1.
  EXPECT_EQ(gLog, (QStringList{"build 0", "dispose 0", "build 1", "dispose 1"}));
  EXPECT_FALSE(first->mounted());
}

const Provider<int> innerProvider{Lifetime::kept, [](Ref& ref) {
                                    ref.onDispose([] { note(QStringLiteral("inner disposed")); });
                                    return ref.watch(aProvider);
                                  }};
const Provider<int> outerProvider{Lifetime::kept, [](Ref& ref) {
                                    ref.onDispose([] { note(QStringLiteral("outer disposed")); });
                                    return ref.watch(innerProvider) + 1;
                                  }};

TEST_F(ProvidersTest, EndingTheScopeDisposesDependantsFirstAndLeavesSubscriptionsHarmless) {
  // Must outlive the scope, since the test uses it after the scope is destroyed.
  Subscription<int> outlives;
  {
    ProviderScope scope;
    // Create the inner one first, so creation order alone would dispose it first.
    scope.read(innerProvider);
    outlives = scope.subscribe(outerProvider, [](int) { note(QStringLiteral("called")); });
    EXPECT_TRUE(outlives.active());
  }
  EXPECT_EQ(gLog, (QStringList{"outer disposed", "inner disposed"}));
  EXPECT_FALSE(outlives.active());
  // Reading needs a live scope and throws without one, whereas reset remains callable, as does the
  // destructor at the end of the test.
  EXPECT_THROW(outlives.read(), StateError);
  outlives.reset();
}

// ---- lifetimes ----------------------------------------------------------------------------------

const ProviderFamily<QString, QString> keptEntryProvider{Lifetime::kept, [](Ref& ref, const QString& key) {
                                                           ref.onDispose([key] { note("kept gone " + key); });
                                                           note("kept built " + key);
                                                           return key;
                                                         }};
const ProviderFamily<QString, QString> autoEntryProvider{Lifetime::autoDispose, [](Ref& ref, const QString& key) {
                                                           ref.onDispose([key] { note("auto gone " + key); });
                                                           note("auto built " + key);
                                                           return key;
                                                         }};
// A screen-like provider that watches one entry of either family.
const ProviderFamily<QString, QString> viewerProvider{Lifetime::autoDispose, [](Ref& ref, const QString& key) {
                                                        // The key's prefix picks the family: "kept-a" goes
                                                        // to the kept one, and a key without that prefix,
                                                        // such as "auto-a" or "y", to the auto-disposed one.
                                                        return key.startsWith(QLatin1String("kept"))
                                                                   ? ref.watch(keptEntryProvider(key))
                                                                   : ref.watch(autoEntryProvider(key));
                                                      }};

TEST_F(ProvidersTest, AnAutoDisposeEntryDiesWithItsLastSubscriberAndAKeptOneDoesNot) {
  struct Case {
    const char* name;
    bool kept;
    bool throughProvider;  // subscribed through a watching provider instead of directly
  } cases[] = {
      {"auto, direct", false, false},
      {"auto, through a watching provider", false, true},
      {"kept, direct", true, false},
      {"kept, through a watching provider", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The scope of the previous case has logged its disposals while ending, so the log is cleared
    // before this case builds anything.
    gLog.clear();
    ProviderScope scope;
    const QString key = c.kept ? QStringLiteral("kept-a") : QStringLiteral("auto-a");
    const QString other = c.kept ? QStringLiteral("kept-b") : QStringLiteral("auto-b");
    auto exists = [&](const QString& k) {
      return c.kept ? scope.exists(keptEntryProvider(k)) : scope.exists(autoEntryProvider(k));
    };
    // The branches return the same subscription type, so the checks below are identical whether
    // the entry is held directly or by a viewer.
    auto subscribe = [&](const QString& k) {
      if (c.throughProvider) return scope.subscribe(viewerProvider(k), [](const QString&) {});
      return c.kept ? scope.subscribe(keptEntryProvider(k), [](const QString&) {})
                    : scope.subscribe(autoEntryProvider(k), [](const QString&) {});
    };
    auto first = subscribe(key);
    auto second = subscribe(other);

    // Losing the last subscriber disposes nothing yet; that is decided at the flush, which leaves
    // room for the subscription on the next line.
    first.reset();
    first = subscribe(key);  // a subscriber that comes back within the turn keeps the instance
    scope.flush();
    ASSERT_TRUE(exists(key));

    first.reset();
    scope.flush();
    EXPECT_EQ(exists(key), c.kept);
    EXPECT_TRUE(exists(other)) << "other keys have their own lifetime";
    const QString prefix = c.kept ? QStringLiteral("kept") : QStringLiteral("auto");
    // A count of one shows that the subscriber who came back got the existing instance and not a
    // rebuilt one.
    EXPECT_EQ(count(prefix + " built " + key), 1);
    EXPECT_EQ(count(prefix + " gone " + key), c.kept ? 0 : 1);

    // Subscribing again to a disposed entry builds a new instance.
    first = subscribe(key);
    // The kept entry is still the first build, while the auto-disposed one was gone and is built a
    // second time.
    EXPECT_EQ(count(prefix + " built " + key), c.kept ? 1 : 2);
  }
}

TEST_F(ProvidersTest, AnAutoDisposeProviderThatIsOnlyReadIsDisposedAtTheFlush) {
  ProviderScope scope;
  EXPECT_EQ(scope.read(autoEntryProvider(QStringLiteral("once"))), QStringLiteral("once"));
  // The same key names the same instance, so this finds what the read above created. A read holds
  // no subscription, so the instance lasts just until the flush.
  EXPECT_TRUE(scope.exists(autoEntryProvider(QStringLiteral("once"))));
  scope.flush();
  EXPECT_FALSE(scope.exists(autoEntryProvider(QStringLiteral("once"))));
  EXPECT_EQ(gLog, (QStringList{"auto built once", "auto gone once"}));
}

TEST_F(ProvidersTest, InvalidationRebuildsAnEntryOrAWholeFamilyButNeverCreates) {
  struct Case {
    const char* name;
    std::function<void(ProviderScope&)> act;
    // These are total builds, including the one from the initial read, so 1 means the entry was
    // left alone.
    int aBuilds;
    int bBuilds;
  } cases[] = {
      {"one entry", [](ProviderScope& scope) { scope.invalidate(keptEntryProvider(QStringLiteral("a"))); }, 2, 1},
      {"the family", [](ProviderScope& scope) { scope.invalidate(keptEntryProvider); }, 2, 2},
      {"refresh",
       [](ProviderScope& scope) {
         // Refresh rebuilds and returns the new value within the call. The flush that follows
         // finds nothing stale, so the count for b stays at 2.
         EXPECT_EQ(scope.refresh(keptEntryProvider(QStringLiteral("b"))), QStringLiteral("b"));
         EXPECT_EQ(count(QStringLiteral("kept built b")), 2) << "refresh rebuilds at once";
       },
       1, 2},
      {"a missing entry",
       [](ProviderScope& scope) {
         // Key c was never read, so there is nothing to rebuild, and invalidating it does not
         // bring it into being.
         scope.invalidate(keptEntryProvider(QStringLiteral("c")));
         EXPECT_FALSE(scope.exists(keptEntryProvider(QStringLiteral("c"))));
       },
       1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    ProviderScope scope;
    scope.read(keptEntryProvider(QStringLiteral("a")));
    scope.read(keptEntryProvider(QStringLiteral("b")));
    c.act(scope);
    scope.flush();
    EXPECT_EQ(count(QStringLiteral("kept built a")), c.aBuilds);
    EXPECT_EQ(count(QStringLiteral("kept built b")), c.bBuilds);
    // The latest build is still alive at this point, so two builds of a leave one disposal in the
    // log.
    EXPECT_EQ(count(QStringLiteral("kept gone a")), c.aBuilds - 1) << "each rebuild disposes the previous build";
  }
}

// ---- overrides ----------------------------------------------------------------------------------

const Provider<QString> platformProvider{Lifetime::kept, [](Ref&) { return QStringLiteral("real"); }};
const Provider<QString> bannerProvider{Lifetime::kept,
                                       [](Ref& ref) { return QStringLiteral("on ") + ref.watch(platformProvider); }};
const AsyncProvider<int> remoteProvider{Lifetime::kept, [](Ref) -> QCoro::Task<int> {
                                          // Never settles in these tests unless overridden.
                                          co_return co_await PendingValue<int>::create().get();
                                        }};

// Derives from Number so that it can stand in as the controller of aProvider; only the initial
// state differs.
class FakeNumber : public Number {
 protected:
  int build(Ref&) override { return 42; }
};

TEST_F(ProvidersTest, OverridesReplaceProvidersAndFamiliesForTheWholeScope) {
  ProviderScope scope({
      platformProvider.overrideWithValue(QStringLiteral("fake")),
      autoEntryProvider.overrideWith([](Ref&, const QString& key) { return QStringLiteral("fake ") + key; }),
      aProvider.overrideWith([] { return std::make_shared<FakeNumber>(); }),
      remoteProvider.overrideWithValue(5),
  });
  EXPECT_EQ(scope.read(bannerProvider), QStringLiteral("on fake"));  // dependants see the override
  EXPECT_EQ(scope.read(autoEntryProvider(QStringLiteral("x"))), QStringLiteral("fake x"));
  // The viewer itself is not overridden. Its key lacks the "kept" prefix, so it watches the
  // auto-disposed family and receives the replacement's result.
  EXPECT_EQ(scope.read(viewerProvider(QStringLiteral("y"))), QStringLiteral("fake y"));
  EXPECT_EQ(scope.read(aProvider), 42);
  EXPECT_NE(std::dynamic_pointer_cast<FakeNumber>(scope.read(aProvider.controller())), nullptr);
  const auto remote = scope.read(remoteProvider);
  // An asynchronous provider overridden with a value has data at the first read, without a loading
  // stage or a coroutine to wait for.
  ASSERT_TRUE(remote.isData());
  EXPECT_EQ(remote.value(), 5);
  EXPECT_TRUE(gLog.isEmpty()) << "the real builds never ran";

  // Overrides belong to the scope they were given to, so a scope made without them runs the real
  // builder.
  ProviderScope plain;
  EXPECT_EQ(plain.read(bannerProvider), QStringLiteral("on real"));

  // Two overrides of one provider are rejected when the scope is constructed, so neither silently
  // wins over the other.
  EXPECT_THROW(ProviderScope({platformProvider.overrideWithValue(QStringLiteral("1")),
                              platformProvider.overrideWithValue(QStringLiteral("2"))}),
               ArgumentError);
}

}  // namespace
