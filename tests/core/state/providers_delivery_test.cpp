/*
 * Checks how a published change reaches whatever depends on it: selectors, listeners, coroutine
 * builds, failing builds and builds that publish themselves. A test reads or subscribes to a
 * provider, publishes through the controller of its source, then calls flush so that stale
 * dependants are rebuilt. Listeners of the published state run inside the publishing call while
 * rebuilds wait for the flush or a read, and the order of entries in gLog tells these stages
 * apart. Coroutine builds wait at gates stored in gGates by build order; that vector outlives a
 * test, so the tests that index it clear it first.
 */
#include "core/state/async_value.h"
#include "core/state/pending_value.h"
#include "core/state/provider.h"
#include "core/state/provider_scope.h"

#include <gtest/gtest.h>

#include "providers_test_support.h"
#include "support/test_support.h"

#include <vector>

using namespace velmo;
using namespace velmo::state;

namespace {

using namespace providers_test;

// ---- selectors and listeners --------------------------------------------------------------------

struct Profile {
  QString name;
  int age = 0;
  // Compares name and age together, so Ann 30 and Ann 31 are different states although a selector
  // on the name gives the same result for both.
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
                                            // The dependency is on the selected name, not on the
                                            // whole profile, so a new age leaves this build valid
                                            // and adds no "label" entry.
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
    // Drops the entries of earlier steps, and on the first pass the one from the initial build, so
    // the count below covers a single step.
    gLog.clear();
    controller->set(step.next);
    scope.flush();
    EXPECT_EQ(count(QStringLiteral("label")), step.rebuilds ? 1 : 0) << step.next.name.toStdString() << step.next.age;
    EXPECT_EQ(label.read(), step.next.name);
  }
  // Step one moves the age from 30 to 31, steps two and three leave it at 31 and step four moves
  // it to 40. The name change in step two therefore never reaches this listener.
  EXPECT_EQ(seen, (QStringList{"30->31", "31->40"}));
}

const Provider<int> listenerProvider{Lifetime::kept, [](Ref& ref) {
                                       note(QStringLiteral("listener built"));
                                       // Unlike watch, listen leaves this build valid when the
                                       // source changes: the callback runs and "listener built" is
                                       // not logged again.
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
  // One read is enough to run the build and install its listener; the kept lifetime holds it there
  // without a subscriber.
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
  // The three entries are 0->1, 1->2 and 2->3. The change to 4 came after the reset and is not
  // recorded.
  EXPECT_EQ(external.size(), 3);
}

// ---- asynchronous values ------------------------------------------------------------------------

// Each build of the search waits for its own gate; the test settles the gates in any order.
std::vector<PendingValue<QString>> gGates;

// The Ref is a by-value parameter, so the coroutine frame owns its copy across the suspension
// instead of pointing at an object of the caller. The query is read before the wait, which ties a
// result to the build that began it: the build started with a at 1 can only answer "1:...",
// however late its gate opens.
const AsyncProvider<QString> searchProvider{Lifetime::kept, [](Ref ref) -> QCoro::Task<QString> {
                                              const int query = ref.watch(aProvider);
                                              auto gate = PendingValue<QString>::create();
                                              gGates.push_back(gate);
                                              const QString found = co_await gate.get();
                                              co_return QStringLiteral("%1:%2").arg(query).arg(found);
                                            }};

TEST_F(ProvidersTest, AsyncValuesKeepThePreviousValueAndDropStaleResults) {
  // Gates are addressed by build number from zero, so leftovers of another test would shift the
  // indices.
  gGates.clear();
  ProviderScope scope;
  std::vector<AsyncValue<QString>> seen;
  auto subscription = scope.subscribe(searchProvider, [&seen](const AsyncValue<QString>& next) { seen.push_back(next); });
  EXPECT_TRUE(subscription.read().isLoading());
  EXPECT_FALSE(subscription.read().hasValue());

  // Resolving resumes the suspended build within this call, which is why the result can be read on
  // the next line without draining events.
  gGates.at(0).resolve(QStringLiteral("first"));
  ASSERT_TRUE(subscription.read().isData());
  EXPECT_EQ(subscription.read().value(), QStringLiteral("0:first"));

  auto a = scope.read(aProvider.controller());
  a->set(1);
  // Flushing between the two changes forces a separate build for each. Without it both changes
  // would merge into one rebuild and there would be two gates instead of three.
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
  // The exception travels through the gate and is rethrown at the co_await, so it ends the build
  // as an error that errorAs can recover by type.
  gGates.at(3).fail(std::make_exception_ptr(StateError(QStringLiteral("offline"))));
  const auto failed = subscription.read();
  ASSERT_TRUE(failed.hasError());
  ASSERT_TRUE(failed.errorAs<StateError>().has_value());
  EXPECT_EQ(failed.errorAs<StateError>()->message(), QStringLiteral("offline"));
  // The error sits beside the last good value rather than replacing it.
  EXPECT_EQ(failed.value(), QStringLiteral("2:fresh"));

  // The build superseded while waiting had query 1, so a published result of it would be data
  // starting with "1:". Loading states are skipped because they can carry an older value.
  for (const auto& value : seen) {
    EXPECT_FALSE(value.isData() && value.value().startsWith(QLatin1String("1:"))) << "a stale result was published";
  }
}

const Provider<QString> futureUserProvider{Lifetime::kept, [](Ref& ref) {
                                             note(QStringLiteral("future user"));
                                             // Depends on the future handle, not on the result it
                                             // will deliver. The handle is replaced when the
                                             // search is rebuilt, and that is what reruns this
                                             // build.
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

  // Settles the newer build first, so the older one finishes last and would overwrite the value if
  // results were taken in order of arrival.
  gGates.at(1).resolve(QStringLiteral("new"));
  gGates.at(0).resolve(QStringLiteral("old"));
  scope.flush();
  EXPECT_EQ(count(QStringLiteral("future user")), 2) << "data arriving does not change the future";
  // A superseded build still settles its own future, so code already awaiting it gets "0:old",
  // while the provider itself keeps "1:new".
  EXPECT_EQ(velmo::test::await(firstBuild.get()), QStringLiteral("0:old"));
  EXPECT_EQ(velmo::test::await(secondBuild.get()), QStringLiteral("1:new"));
  EXPECT_EQ(scope.read(searchProvider).value(), QStringLiteral("1:new"));
}

// ---- failures -----------------------------------------------------------------------------------

bool gFail = false;
const Provider<int> fragileProvider{Lifetime::kept, [](Ref& ref) {
                                      // The watch has to come before the throw: a failed build
                                      // then still depends on a, and a later change of a can
                                      // trigger the rebuild that recovers. Flipping gFail alone
                                      // rebuilds nothing.
                                      ref.watch(aProvider);
                                      if (gFail) throw FormatError(QStringLiteral("broken"));
                                      return 1;
                                    }};
const Provider<int> fragileUserProvider{Lifetime::kept, [](Ref& ref) { return ref.watch(fragileProvider) + 1; }};
const AsyncProvider<int> fragileAsyncProvider{Lifetime::kept, [](Ref ref) -> QCoro::Task<int> {
                                                // Throws before its first suspension.
                                                co_return ref.watch(fragileProvider);
                                              }};
// The two loop providers name each other, so one must be declared ahead, and a const object needs
// extern to be declared without an initializer. The lambdas touch the other provider only when a
// build runs.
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
  // The value went from 2 to a failure, which is visible to readers but is not passed to the
  // callback, whose parameter is a plain int.
  EXPECT_EQ(heard, 0) << "listeners are not called for a failure";

  gFail = false;
  scope.read(aProvider.controller())->set(2);
  scope.flush();
  EXPECT_EQ(subscription.read(), 2) << "the next rebuild recovers";
  EXPECT_EQ(scope.read(fragileAsyncProvider).value(), 1);

  // Building A watches B, which watches A while A is still being built. The cycle ends in an error
  // instead of endless recursion.
  EXPECT_THROW(scope.read(loopAProvider), StateError);
}

class SelfPublisher : public StateController<int> {
 protected:
  // The setState call throws, so the return is not reached and the read reports the failure.
  int build(Ref&) override {
    setState(1);
    return 0;
  }
};
const StateProvider<SelfPublisher> selfPublisherProvider{Lifetime::kept};

class Throwing : public StateController<int> {
 public:
  // Publishes from outside the build, which gives the holder a valid state although its build
  // never returned one.
  void recover() { setState(5); }

 protected:
  int build(Ref&) override { throw ArgumentError(QStringLiteral("bad"), QStringLiteral("x")); }
};
const StateProvider<Throwing> throwingProvider{Lifetime::kept};

TEST_F(ProvidersTest, AFailingStateHolderRethrowsUntilItPublishes) {
  ProviderScope scope;
  EXPECT_THROW(scope.read(throwingProvider), ArgumentError);
  // The controller can be obtained even though its build failed. The published 5 then replaces the
  // stored error without another build, which would only throw again.
  scope.read(throwingProvider.controller())->recover();
  EXPECT_EQ(scope.read(throwingProvider), 5);

  EXPECT_THROW(scope.read(selfPublisherProvider), StateError) << "publishing in its own build is refused";
}

TEST_F(ProvidersTest, AThrowingListenerIsReportedAndOthersStillRun) {
  ProviderScope scope;
  // Must exist before the change is published, because listeners run, and fail, inside the set
  // call.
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
                                      // Read takes no dependency, so publishing here does not make
                                      // this build stale. With a at 2, b becomes 200.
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
    // This is the meddler's first build, and it runs inside the delivery of a's change. The new b
    // is readable on the next line, before b's own listener has heard of it.
    scope.read(meddlerProvider);
    note(QStringLiteral("a is %1, b is %2").arg(next).arg(scope.read(bProvider)));
  });
  // Discards the watcher's initial build, leaving just the effects of the change to a.
  gLog.clear();
  scope.read(aProvider.controller())->set(2);
  scope.flush();
  // b changed inside the meddler's build, while a's listener ran: b's listener runs right after
  // that listener returns, and b's dependant is rebuilt at the flush.
  EXPECT_EQ(gLog, (QStringList{"meddler 2", "a is 2, b is 200", "b 0->200", "b watcher 200"}));
  EXPECT_EQ(watcher.read(), 200);
}

}  // namespace
