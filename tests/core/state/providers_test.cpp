#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "core/state/provider_scope.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <functional>
#include <map>
#include <memory>

using namespace velmo;
using namespace velmo::state;

namespace {

// What the providers below did, in order. Cleared by every test.
QStringList gLog;
void note(const QString& entry) { gLog.append(entry); }
qsizetype count(const QString& entry) { return gLog.count(entry); }

class Number : public StateController<int> {
 public:
  void set(int value) { setState(value); }

 protected:
  int build(Ref&) override { return 0; }
};

const StateProvider<Number> aProvider{Lifetime::kept};
const StateProvider<Number> bProvider{Lifetime::kept};

class ProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override { gLog.clear(); }
};

// ---- creation and caching -----------------------------------------------------------------------

const Provider<int> lazyProvider{Lifetime::kept, [](Ref&) {
                                   note(QStringLiteral("lazy"));
                                   return 7;
                                 }};

TEST_F(ProvidersTest, ProvidersAreCreatedOnFirstReadAndCachedPerScope) {
  ProviderScope scope;
  EXPECT_FALSE(scope.exists(lazyProvider));
  EXPECT_TRUE(gLog.isEmpty());
  EXPECT_EQ(scope.read(lazyProvider), 7);
  EXPECT_EQ(scope.read(lazyProvider), 7);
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
                                    note(QStringLiteral("total"));
                                    return ref.watch(twiceProvider) + ref.watch(plusOneProvider) +
                                           ref.watch(aProvider) + ref.watch(bProvider);
                                  }};

TEST_F(ProvidersTest, ChangesInOneTurnRebuildEachDependantOnceAfterItsDependencies) {
  ProviderScope scope;
  auto subscription = scope.subscribe(totalProvider, [](int next) { note(QStringLiteral("seen %1").arg(next)); });
  EXPECT_EQ(subscription.read(), 1);
  gLog.clear();

  auto a = scope.read(aProvider.controller());
  auto b = scope.read(bProvider.controller());
  a->set(2);
  a->set(3);
  b->set(10);
  EXPECT_TRUE(gLog.isEmpty()) << "rebuilds wait for the flush";
  velmo::test::drainEvents();  // the flush runs by itself on the next turn

  EXPECT_EQ(count(QStringLiteral("plusOne")), 1);
  EXPECT_EQ(count(QStringLiteral("twice")), 1);
  EXPECT_EQ(count(QStringLiteral("total")), 1);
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
  EXPECT_EQ(scope.read(chainProvider), 60);
  EXPECT_EQ(scope.read(totalProvider), 10 + 6 + 5);
  scope.flush();
  EXPECT_EQ(count(QStringLiteral("total")), 1);
  EXPECT_EQ(count(QStringLiteral("chain")), 1);
  EXPECT_EQ(count(QStringLiteral("plusOne")), 1);
}

// ---- rebuild and disposal order -----------------------------------------------------------------

class Recorder : public StateController<QString> {
 protected:
  QString build(Ref& ref) override {
    const int a = ref.watch(aProvider);
    note(QStringLiteral("build %1").arg(a));
    ref.onDispose([a] { note(QStringLiteral("dispose %1").arg(a)); });
    return QStringLiteral("state %1").arg(a);
  }
};
const StateProvider<Recorder> recorderProvider{Lifetime::kept};

TEST_F(ProvidersTest, ARebuildRunsThePreviousDisposersFirstAndKeepsTheController) {
  std::shared_ptr<Recorder> first;
  {
    ProviderScope scope;
    EXPECT_EQ(scope.read(recorderProvider), QStringLiteral("state 0"));
    first = scope.read(recorderProvider.controller());
    scope.read(aProvider.controller())->set(1);
    scope.flush();
    EXPECT_EQ(scope.read(recorderProvider), QStringLiteral("state 1"));
    EXPECT_EQ(scope.read(recorderProvider.controller()), first);
    EXPECT_TRUE(first->mounted());
  }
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
    gLog.clear();
    ProviderScope scope;
    const QString key = c.kept ? QStringLiteral("kept-a") : QStringLiteral("auto-a");
    const QString other = c.kept ? QStringLiteral("kept-b") : QStringLiteral("auto-b");
    auto exists = [&](const QString& k) {
      return c.kept ? scope.exists(keptEntryProvider(k)) : scope.exists(autoEntryProvider(k));
    };
    auto subscribe = [&](const QString& k) {
      if (c.throughProvider) return scope.subscribe(viewerProvider(k), [](const QString&) {});
      return c.kept ? scope.subscribe(keptEntryProvider(k), [](const QString&) {})
                    : scope.subscribe(autoEntryProvider(k), [](const QString&) {});
    };
    auto first = subscribe(key);
    auto second = subscribe(other);

    first.reset();
    first = subscribe(key);  // a subscriber that comes back within the turn keeps the instance
    scope.flush();
    ASSERT_TRUE(exists(key));

    first.reset();
    scope.flush();
    EXPECT_EQ(exists(key), c.kept);
    EXPECT_TRUE(exists(other)) << "other keys have their own lifetime";
    const QString prefix = c.kept ? QStringLiteral("kept") : QStringLiteral("auto");
    EXPECT_EQ(count(prefix + " built " + key), 1);
    EXPECT_EQ(count(prefix + " gone " + key), c.kept ? 0 : 1);

    // Subscribing again to a disposed entry builds a new instance.
    first = subscribe(key);
    EXPECT_EQ(count(prefix + " built " + key), c.kept ? 1 : 2);
  }
}

TEST_F(ProvidersTest, AnAutoDisposeProviderThatIsOnlyReadIsDisposedAtTheFlush) {
  ProviderScope scope;
  EXPECT_EQ(scope.read(autoEntryProvider(QStringLiteral("once"))), QStringLiteral("once"));
  EXPECT_TRUE(scope.exists(autoEntryProvider(QStringLiteral("once"))));
  scope.flush();
  EXPECT_FALSE(scope.exists(autoEntryProvider(QStringLiteral("once"))));
  EXPECT_EQ(gLog, (QStringList{"auto built once", "auto gone once"}));
}

TEST_F(ProvidersTest, InvalidationRebuildsAnEntryOrAWholeFamilyButNeverCreates) {
  struct Case {
    const char* name;
    std::function<void(ProviderScope&)> act;
    int aBuilds;
    int bBuilds;
  } cases[] = {
      {"one entry", [](ProviderScope& scope) { scope.invalidate(keptEntryProvider(QStringLiteral("a"))); }, 2, 1},
      {"the family", [](ProviderScope& scope) { scope.invalidate(keptEntryProvider); }, 2, 2},
      {"refresh",
       [](ProviderScope& scope) {
         EXPECT_EQ(scope.refresh(keptEntryProvider(QStringLiteral("b"))), QStringLiteral("b"));
         EXPECT_EQ(count(QStringLiteral("kept built b")), 2) << "refresh rebuilds at once";
       },
       1, 2},
      {"a missing entry",
       [](ProviderScope& scope) {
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
  EXPECT_EQ(scope.read(viewerProvider(QStringLiteral("y"))), QStringLiteral("fake y"));
  EXPECT_EQ(scope.read(aProvider), 42);
  EXPECT_NE(std::dynamic_pointer_cast<FakeNumber>(scope.read(aProvider.controller())), nullptr);
  const auto remote = scope.read(remoteProvider);
  ASSERT_TRUE(remote.isData());
  EXPECT_EQ(remote.value(), 5);
  EXPECT_TRUE(gLog.isEmpty()) << "the real builds never ran";

  ProviderScope plain;
  EXPECT_EQ(plain.read(bannerProvider), QStringLiteral("on real"));

  EXPECT_THROW(ProviderScope({platformProvider.overrideWithValue(QStringLiteral("1")),
                              platformProvider.overrideWithValue(QStringLiteral("2"))}),
               ArgumentError);
}

// ---- selectors and listeners --------------------------------------------------------------------

struct Profile {
  QString name;
  int age = 0;
  friend bool operator==(const Profile&, const Profile&) = default;
};

class ProfileController : public StateController<Profile> {
 public:
  void set(Profile profile) { setState(std::move(profile)); }

 protected:
  Profile build(Ref&) override { return {QStringLiteral("Ann"), 30}; }
};
const StateProvider<ProfileController> profileProvider{Lifetime::kept};

const Provider<QString> nameLabelProvider{Lifetime::kept, [](Ref& ref) {
                                            note(QStringLiteral("label"));
                                            return ref.watch(profileProvider, [](const Profile& p) { return p.name; });
                                          }};

TEST_F(ProvidersTest, ASelectorRebuildsAndCallsBackOnlyWhenTheSelectedPartChanges) {
  struct Step {
    Profile next;
    bool rebuilds;
  } steps[] = {
      {{QStringLiteral("Ann"), 31}, false},  // another part changed
      {{QStringLiteral("Bob"), 31}, true},
      {{QStringLiteral("Bob"), 31}, false},  // equal state: no change at all
      {{QStringLiteral("Ann"), 40}, true},
  };
  ProviderScope scope;
  QStringList seen;
  auto label = scope.subscribe(nameLabelProvider, [](const QString&) {});
  auto ages = scope.subscribe(
      profileProvider, [](const Profile& p) { return p.age; },
      [&seen](int previous, int next) { seen.append(QStringLiteral("%1->%2").arg(previous).arg(next)); });
  EXPECT_EQ(ages.read(), 30);
  auto controller = scope.read(profileProvider.controller());
  for (const auto& step : steps) {
    gLog.clear();
    controller->set(step.next);
    scope.flush();
    EXPECT_EQ(count(QStringLiteral("label")), step.rebuilds ? 1 : 0) << step.next.name.toStdString() << step.next.age;
    EXPECT_EQ(label.read(), step.next.name);
  }
  EXPECT_EQ(seen, (QStringList{"30->31", "31->40"}));
}

const Provider<int> listenerProvider{Lifetime::kept, [](Ref& ref) {
                                       note(QStringLiteral("listener built"));
                                       ref.listen(aProvider, [](int previous, int next) {
                                         note(QStringLiteral("heard %1->%2").arg(previous).arg(next));
                                       });
                                       return 0;
                                     }};

TEST_F(ProvidersTest, ListenersGetPreviousAndNextWithoutRebuildingAndStopWithTheirBuild) {
  ProviderScope scope;
  QStringList external;
  auto subscription = scope.subscribe(aProvider, [&external](int previous, int next) {
    external.append(QStringLiteral("%1->%2").arg(previous).arg(next));
  });
  scope.read(listenerProvider);
  auto a = scope.read(aProvider.controller());
  a->set(1);
  a->set(2);
  EXPECT_EQ(external, (QStringList{"0->1", "1->2"})) << "published outside a build: delivered at once";
  EXPECT_EQ(gLog, (QStringList{"listener built", "heard 0->1", "heard 1->2"}));

  // A rebuild replaces the listener instead of adding a second one.
  scope.invalidate(listenerProvider);
  scope.flush();
  gLog.clear();
  a->set(3);
  EXPECT_EQ(gLog, (QStringList{"heard 2->3"}));

  subscription.reset();
  a->set(4);
  EXPECT_EQ(external.size(), 3);
}

// ---- asynchronous values ------------------------------------------------------------------------

// Each build of the search waits for its own gate; the test settles the gates in any order.
std::vector<PendingValue<QString>> gGates;

const AsyncProvider<QString> searchProvider{Lifetime::kept, [](Ref ref) -> QCoro::Task<QString> {
                                              const int query = ref.watch(aProvider);
                                              auto gate = PendingValue<QString>::create();
                                              gGates.push_back(gate);
                                              const QString found = co_await gate.get();
                                              co_return QStringLiteral("%1:%2").arg(query).arg(found);
                                            }};

TEST_F(ProvidersTest, AsyncValuesKeepThePreviousValueAndDropStaleResults) {
  gGates.clear();
  ProviderScope scope;
  std::vector<AsyncValue<QString>> seen;
  auto subscription = scope.subscribe(searchProvider, [&seen](const AsyncValue<QString>& next) { seen.push_back(next); });
  EXPECT_TRUE(subscription.read().isLoading());
  EXPECT_FALSE(subscription.read().hasValue());

  gGates.at(0).resolve(QStringLiteral("first"));
  ASSERT_TRUE(subscription.read().isData());
  EXPECT_EQ(subscription.read().value(), QStringLiteral("0:first"));

  auto a = scope.read(aProvider.controller());
  a->set(1);
  scope.flush();
  a->set(2);
  scope.flush();
  ASSERT_EQ(gGates.size(), 3u);
  EXPECT_TRUE(subscription.read().isLoading());
  EXPECT_EQ(subscription.read().value(), QStringLiteral("0:first")) << "the previous value stays while reloading";

  gGates.at(1).resolve(QStringLiteral("stale"));  // finished after a newer build started
  EXPECT_TRUE(subscription.read().isLoading());
  EXPECT_EQ(subscription.read().value(), QStringLiteral("0:first"));

  gGates.at(2).resolve(QStringLiteral("fresh"));
  EXPECT_EQ(subscription.read().value(), QStringLiteral("2:fresh"));

  a->set(3);
  scope.flush();
  gGates.at(3).fail(std::make_exception_ptr(StateError(QStringLiteral("offline"))));
  const auto failed = subscription.read();
  ASSERT_TRUE(failed.hasError());
  ASSERT_TRUE(failed.errorAs<StateError>().has_value());
  EXPECT_EQ(failed.errorAs<StateError>()->message(), QStringLiteral("offline"));
  EXPECT_EQ(failed.value(), QStringLiteral("2:fresh"));

  for (const auto& value : seen) {
    EXPECT_FALSE(value.isData() && value.value().startsWith(QLatin1String("1:"))) << "a stale result was published";
  }
}

const Provider<QString> futureUserProvider{Lifetime::kept, [](Ref& ref) {
                                             note(QStringLiteral("future user"));
                                             ref.watch(searchProvider.future());
                                             return QString();
                                           }};

TEST_F(ProvidersTest, TheFutureOfABuildSettlesWithItsOwnResultAndChangesOnlyWithANewBuild) {
  gGates.clear();
  ProviderScope scope;
  scope.read(futureUserProvider);
  const PendingValue<QString> firstBuild = scope.read(searchProvider.future());
  auto a = scope.read(aProvider.controller());
  a->set(1);
  scope.flush();
  EXPECT_EQ(count(QStringLiteral("future user")), 2) << "a new build is a new future";
  const PendingValue<QString> secondBuild = scope.read(searchProvider.future());
  EXPECT_FALSE(firstBuild == secondBuild);

  gGates.at(1).resolve(QStringLiteral("new"));
  gGates.at(0).resolve(QStringLiteral("old"));
  scope.flush();
  EXPECT_EQ(count(QStringLiteral("future user")), 2) << "data arriving does not change the future";
  EXPECT_EQ(velmo::test::await(firstBuild.get()), QStringLiteral("0:old"));
  EXPECT_EQ(velmo::test::await(secondBuild.get()), QStringLiteral("1:new"));
  EXPECT_EQ(scope.read(searchProvider).value(), QStringLiteral("1:new"));
}

// ---- failures -----------------------------------------------------------------------------------

bool gFail = false;
const Provider<int> fragileProvider{Lifetime::kept, [](Ref& ref) {
                                      ref.watch(aProvider);
                                      if (gFail) throw FormatError(QStringLiteral("broken"));
                                      return 1;
                                    }};
const Provider<int> fragileUserProvider{Lifetime::kept, [](Ref& ref) { return ref.watch(fragileProvider) + 1; }};
const AsyncProvider<int> fragileAsyncProvider{Lifetime::kept, [](Ref ref) -> QCoro::Task<int> {
                                                // Throws before its first suspension.
                                                co_return ref.watch(fragileProvider);
                                              }};
extern const Provider<int> loopBProvider;
const Provider<int> loopAProvider{Lifetime::kept, [](Ref& ref) { return ref.watch(loopBProvider); }};
const Provider<int> loopBProvider{Lifetime::kept, [](Ref& ref) { return ref.watch(loopAProvider); }};

TEST_F(ProvidersTest, AFailingBuildIsStoredWithoutBreakingTheGraph) {
  ProviderScope scope;
  int heard = 0;
  auto subscription = scope.subscribe(fragileUserProvider, [&heard](int) { ++heard; });
  EXPECT_EQ(subscription.read(), 2);

  gFail = true;
  scope.read(aProvider.controller())->set(1);
  scope.flush();
  EXPECT_THROW(scope.read(fragileProvider), FormatError);
  EXPECT_THROW(subscription.read(), FormatError) << "a dependant rethrows its source's failure";
  const auto async = scope.read(fragileAsyncProvider);
  ASSERT_TRUE(async.hasError());
  EXPECT_TRUE(async.errorAs<FormatError>().has_value());
  EXPECT_EQ(heard, 0) << "listeners are not called for a failure";

  gFail = false;
  scope.read(aProvider.controller())->set(2);
  scope.flush();
  EXPECT_EQ(subscription.read(), 2) << "the next rebuild recovers";
  EXPECT_EQ(scope.read(fragileAsyncProvider).value(), 1);

  EXPECT_THROW(scope.read(loopAProvider), StateError);
}

class SelfPublisher : public StateController<int> {
 protected:
  int build(Ref&) override {
    setState(1);
    return 0;
  }
};
const StateProvider<SelfPublisher> selfPublisherProvider{Lifetime::kept};

class Throwing : public StateController<int> {
 public:
  void recover() { setState(5); }

 protected:
  int build(Ref&) override { throw ArgumentError(QStringLiteral("bad"), QStringLiteral("x")); }
};
const StateProvider<Throwing> throwingProvider{Lifetime::kept};

TEST_F(ProvidersTest, AFailingStateHolderRethrowsUntilItPublishes) {
  ProviderScope scope;
  EXPECT_THROW(scope.read(throwingProvider), ArgumentError);
  scope.read(throwingProvider.controller())->recover();
  EXPECT_EQ(scope.read(throwingProvider), 5);

  EXPECT_THROW(scope.read(selfPublisherProvider), StateError) << "publishing in its own build is refused";
}

TEST_F(ProvidersTest, AThrowingListenerIsReportedAndOthersStillRun) {
  ProviderScope scope;
  ScopedErrorCapture capture;
  int later = 0;
  auto failing = scope.subscribe(aProvider, [](int) { throw StateError(QStringLiteral("listener failed")); });
  auto counting = scope.subscribe(aProvider, [&later](int) { ++later; });
  scope.read(aProvider.controller())->set(1);
  EXPECT_EQ(later, 1);
  ASSERT_EQ(capture.reports().size(), 1u);
  EXPECT_EQ(capture.reports().front().message, QStringLiteral("listener failed"));
}

// ---- reentrancy ---------------------------------------------------------------------------------

// Publishes on `b` while it builds, and depends on `a`.
const Provider<int> meddlerProvider{Lifetime::kept, [](Ref& ref) {
                                      const int a = ref.watch(aProvider);
                                      ref.read(bProvider.controller())->set(a * 100);
                                      note(QStringLiteral("meddler %1").arg(a));
                                      return a;
                                    }};
const Provider<int> bWatcherProvider{Lifetime::kept, [](Ref& ref) {
                                       const int b = ref.watch(bProvider);
                                       note(QStringLiteral("b watcher %1").arg(b));
                                       return b;
                                     }};

TEST_F(ProvidersTest, AChangePublishedDuringAnotherBuildIsDeliveredAfterIt) {
  ProviderScope scope;
  auto watcher = scope.subscribe(bWatcherProvider, [](int) {});
  auto bListener = scope.subscribe(bProvider, [](int previous, int next) {
    note(QStringLiteral("b %1->%2").arg(previous).arg(next));
  });
  // A listener that publishes again and reads while callbacks are being delivered.
  auto aListener = scope.subscribe(aProvider, [&scope](int next) {
    scope.read(meddlerProvider);
    note(QStringLiteral("a is %1, b is %2").arg(next).arg(scope.read(bProvider)));
  });
  gLog.clear();
  scope.read(aProvider.controller())->set(2);
  scope.flush();
  // b changed inside the meddler's build, while a's listener ran: b's listener runs right after
  // that listener returns, and b's dependant is rebuilt at the flush.
  EXPECT_EQ(gLog, (QStringList{"meddler 2", "a is 2, b is 200", "b 0->200", "b watcher 200"}));
  EXPECT_EQ(watcher.read(), 200);
}

// ---- build tokens -------------------------------------------------------------------------------

BuildToken gToken;
const Provider<int> tokenProvider{Lifetime::autoDispose, [](Ref& ref) {
                                    gToken = ref.token();
                                    return ref.watch(aProvider);
                                  }};

TEST_F(ProvidersTest, ABuildTokenIsCurrentUntilItsBuildIsInvalidatedOrDisposed) {
  ProviderScope scope;
  auto subscription = scope.subscribe(tokenProvider, [](int) {});
  const BuildToken first = gToken;
  EXPECT_TRUE(first.isCurrent());

  scope.read(aProvider.controller())->set(1);
  EXPECT_FALSE(first.isCurrent()) << "invalidated, not yet rebuilt";
  EXPECT_TRUE(first.mounted());
  scope.flush();
  const BuildToken second = gToken;
  EXPECT_FALSE(first.isCurrent());
  EXPECT_TRUE(second.isCurrent());

  subscription.reset();
  scope.flush();
  EXPECT_FALSE(second.isCurrent());
  EXPECT_FALSE(second.mounted());
}

// ---- work that outlives its build ---------------------------------------------------------------

// A controller whose every build leaves work behind: a callback posted to the event loop and a
// load suspended on a gate the test opens. Both touch the controller only while their build is
// current; otherwise they only write to the log.
std::map<int, PendingValue<int>> gLoadGates;  // by build number
bool gOpenGateOnDispose = false;
std::function<void()> gDuringCallback;

class Loader : public StateController<int> {
 public:
  ~Loader() override { note(QStringLiteral("destroyed")); }
  QStringList seen;

 protected:
  int build(Ref& ref) override {
    const int build = ++_builds;
    gLoadGates[build] = PendingValue<int>::create();
    ref.onDispose([build] {
      note(QStringLiteral("dispose %1").arg(build));
      if (gOpenGateOnDispose) gLoadGates[build].resolve(build * 10);
    });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), whileCurrent([this, build] {
          if (gDuringCallback) std::exchange(gDuringCallback, nullptr)();
          seen.append(QStringLiteral("posted %1").arg(build));  // after the hook: the hold keeps us alive
          note(QStringLiteral("posted %1").arg(build));
        }),
        Qt::QueuedConnection);
    load(build);
    return 0;
  }

 private:
  QCoro::Task<void> load(int build) {
    const BuildToken token = buildToken();
    const PendingValue<int> gate = gLoadGates[build];
    const int value = co_await gate.get();
    const LiveBuild live = token.lock();
    if (!live) {
      note(QStringLiteral("load %1 skipped").arg(build));
      co_return;
    }
    seen.append(QStringLiteral("load %1").arg(build));
    setState(value);
    note(QStringLiteral("load %1").arg(build));
  }

  int _builds = 0;
};

const StateProvider<Loader> loaderProvider{Lifetime::autoDispose};

class LeftoverWorkTest : public ProvidersTest {
 protected:
  void SetUp() override {
    ProvidersTest::SetUp();
    gLoadGates.clear();
    gOpenGateOnDispose = false;
    gDuringCallback = nullptr;
  }
  void TearDown() override {
    // Nothing stays suspended (a coroutine that never resumes is a leak).
    for (auto& [build, gate] : gLoadGates) gate.resolve(0);
    test::drainEvents();
    gLoadGates.clear();
  }
};

// Whatever ends a build (the scope, the last subscriber, a rebuild), its posted callback and its
// suspended coroutine resume afterwards to a stale token and leave the controller alone; once the
// instance is gone the controller is freed before they resume, so touching it would be a
// use-after-free. Their resumption from a disposer already sees the build as over.
TEST_F(LeftoverWorkTest, WorkOfAnEndedBuildSeesAStaleTokenAndTouchesNothing) {
  enum class End { none, scope, lastSubscriber, rebuild };
  struct Case {
    const char* name;
    End end;
    bool openGateInDisposer;
  } cases[] = {
      {"still current", End::none, false},
      {"scope ends", End::scope, false},
      {"scope ends, resumed by the disposer", End::scope, true},
      {"auto-disposed", End::lastSubscriber, false},
      {"auto-disposed, resumed by the disposer", End::lastSubscriber, true},
      {"rebuilt", End::rebuild, false},
      {"rebuilt, resumed by the disposer", End::rebuild, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    gOpenGateOnDispose = c.openGateInDisposer;
    auto scope = std::make_unique<ProviderScope>();
    auto subscription = scope->subscribe(loaderProvider, [](int) {});
    std::weak_ptr<Loader> weak = scope->read(loaderProvider.controller());

    switch (c.end) {
      case End::none:
        break;
      case End::scope:
        subscription.reset();
        scope.reset();
        break;
      case End::lastSubscriber:
        subscription.reset();
        scope->flush();
        break;
      case End::rebuild:
        scope->invalidate(loaderProvider);
        scope->flush();
        break;
    }
    const bool instanceGone = c.end == End::scope || c.end == End::lastSubscriber;
    EXPECT_EQ(weak.expired(), instanceGone);
    EXPECT_EQ(count(QStringLiteral("destroyed")), instanceGone ? 1 : 0);

    gLoadGates[1].resolve(10);
    test::drainEvents();

    if (c.end == End::none) {
      EXPECT_EQ(weak.lock()->seen, (QStringList{"load 1", "posted 1"}));
      EXPECT_EQ(scope->read(loaderProvider), 10);
    } else {
      EXPECT_EQ(count(QStringLiteral("posted 1")), 0);
      EXPECT_EQ(count(QStringLiteral("load 1")), 0);
      EXPECT_EQ(count(QStringLiteral("load 1 skipped")), 1);
    }
    if (c.openGateInDisposer) {
      // The disposer resumed the load before anything else happened to the build.
      EXPECT_EQ(gLog.indexOf(QStringLiteral("load 1 skipped")), gLog.indexOf(QStringLiteral("dispose 1")) + 1);
    }
    if (c.end == End::rebuild) {
      // The controller lives on; only the new build's work may publish.
      gLoadGates[2].resolve(20);
      test::drainEvents();
      EXPECT_EQ(weak.lock()->seen, (QStringList{"posted 2", "load 2"}));
      EXPECT_EQ(scope->read(loaderProvider), 20);
    }
    TearDown();
  }
}

// A callback that ends its own instance while it runs (here: the last subscriber goes and the
// scope flushes) keeps using the controller safely to its end; the hold frees it afterwards.
TEST_F(LeftoverWorkTest, ACallbackThatEndsItsInstanceKeepsTheControllerUntilItReturns) {
  ProviderScope scope;
  auto subscription = scope.subscribe(loaderProvider, [](int) {});
  std::weak_ptr<Loader> weak = scope.read(loaderProvider.controller());
  gDuringCallback = [&] {
    subscription.reset();
    scope.flush();
    note(scope.exists(loaderProvider) ? QStringLiteral("still there") : QStringLiteral("disposed"));
  };
  test::drainEvents();
  EXPECT_EQ(gLog, (QStringList{"dispose 1", "disposed", "posted 1", "destroyed"}));
  EXPECT_TRUE(weak.expired());
}

}  // namespace
