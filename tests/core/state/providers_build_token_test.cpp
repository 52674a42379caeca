#include "core/state/pending_value.h"
#include "core/state/provider.h"
#include "core/state/provider_scope.h"

#include <gtest/gtest.h>

#include "providers_test_support.h"
#include "support/test_support.h"

#include <QCoreApplication>

#include <functional>
#include <map>
#include <memory>
#include <utility>

using namespace velmo;
using namespace velmo::state;

namespace {

using namespace providers_test;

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
