/*
 * Follows a cache policy from its table of names and sizes, through the stored JSON record, to the
 * state the holder publishes and the providers expose. A repository with gates holds loads and
 * saves until a test releases them, oldest first, so overlapping operations can be put in a known
 * order. The fixture collects the published states apart from what build() and save() return,
 * because a superseded operation may finish without publishing. Saves run one after another, and
 * the policy in force changes when one has been written. The last test joins the real preferences
 * repository to the providers.
 */
#include "core/cache/cache_policy.h"
#include "core/cache/cache_policy_holder.h"
#include "core/cache/cache_preferences.h"
#include "core/cache/cache_providers.h"
#include "core/errors/errors.h"
#include "core/state/provider_scope.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <deque>

using namespace velmo::cache;
using velmo::FileSystemError;
using velmo::async::SharedPromise;
using velmo::platform::FakePreferences;
using velmo::test::await;
using velmo::test::drainEvents;

namespace {

using velmo::test::failsWith;

CachePolicy policy(CacheLimit limit, CacheRetention retention) { return CachePolicy{limit, retention}; }

TEST(CachePolicy, LimitsAndRetentionsCarryTheirSizesDurationsAndNames) {
  EXPECT_EQ(CachePolicy::defaults(), policy(CacheLimit::medium, CacheRetention::week));
  // The sizes are 128, 512, 1024 and 2048 MiB. The largest, 2147483648, is one more than a signed
  // 32-bit integer can hold, hence the 64-bit type. No value means no upper bound.
  const std::tuple<CacheLimit, std::optional<qint64>, QString> limits[] = {
      {CacheLimit::small, 134217728, "small"},
      {CacheLimit::medium, 536870912, "medium"},
      {CacheLimit::large, 1073741824, "large"},
      {CacheLimit::extraLarge, 2147483648, "extraLarge"},
      {CacheLimit::unlimited, std::nullopt, "unlimited"},
  };
  for (const auto& [limit, bytes, name] : limits) {
    EXPECT_EQ(cacheLimitBytes(limit), bytes) << name.toStdString();
    EXPECT_EQ(cacheLimitName(limit), name);
    EXPECT_EQ(cacheLimitFromName(name), limit);
  }
  // A month counts as a fixed 30 days, and `forever` has no duration.
  const std::tuple<CacheRetention, std::optional<std::chrono::seconds>, QString> retentions[] = {
      {CacheRetention::day, std::chrono::seconds(86400), "day"},
      {CacheRetention::week, std::chrono::seconds(7 * 86400), "week"},
      {CacheRetention::month, std::chrono::seconds(30 * 86400), "month"},
      {CacheRetention::forever, std::nullopt, "forever"},
  };
  for (const auto& [retention, duration, name] : retentions) {
    EXPECT_EQ(cacheRetentionDuration(retention), duration) << name.toStdString();
    EXPECT_EQ(cacheRetentionName(retention), name);
    EXPECT_EQ(cacheRetentionFromName(name), retention);
  }
  // Names must match exactly, including case. An unknown name gives no value and not a default, so
  // choosing the fallback is left to the caller.
  EXPECT_EQ(cacheLimitFromName("Medium"), std::nullopt);
  EXPECT_EQ(cacheRetentionFromName(""), std::nullopt);
}

TEST(CacheUsage, CanClearOnlyWhatIsNotProtectedOrHeldInMemory) {
  // 101 against 100 protected bytes leaves one that can be cleared, while equal numbers leave
  // nothing. The last number makes clearing possible by itself, as in 0, 0, 0, 1. The third is 3
  // with both outcomes, so it does not decide.
  const std::pair<CacheUsage, bool> cases[] = {
      {CacheUsage{}, false},
      {CacheUsage{100, 100, 3, 0}, false},
      {CacheUsage{101, 100, 3, 0}, true},
      {CacheUsage{100, 100, 3, 1}, true},
      {CacheUsage{0, 0, 0, 1}, true},
  };
  for (const auto& [usage, canClear] : cases) {
    EXPECT_EQ(usage.canClear(), canClear) << usage.fileBytes << "/" << usage.protectedFileBytes << "/" << usage.memoryBytes;
  }
}

TEST(CachePreferences, LoadFallsBackToTheDefaultFieldByField) {
  struct Case {
    // No value means that the key was never written, a different case from an empty string.
    std::optional<QString> stored;
    CachePolicy loaded;
  };
  // The cases fall into two groups. Text that does not parse, a value that is not an object, or a
  // version other than the number 1 discards the whole record, even when its limit and retention
  // are valid. Under a good version a bad field falls back alone: "huge" with "day" gives medium
  // and day. A version of 1.0 equals 1, and neither key order nor unknown keys matter.
  const Case cases[] = {
      {std::nullopt, CachePolicy::defaults()},
      {"", CachePolicy::defaults()},
      {"not json", CachePolicy::defaults()},
      {R"({"version":1,"limit":"small")", CachePolicy::defaults()},
      {"[1,2]", CachePolicy::defaults()},
      {"\"medium\"", CachePolicy::defaults()},
      {R"({"version":2,"limit":"small","retention":"day"})", CachePolicy::defaults()},
      {R"({"version":"1","limit":"small","retention":"day"})", CachePolicy::defaults()},
      {R"({"limit":"small","retention":"day"})", CachePolicy::defaults()},
      {R"({"version":1,"limit":"huge","retention":"day"})", policy(CacheLimit::medium, CacheRetention::day)},
      {R"({"version":1,"limit":"small"})", policy(CacheLimit::small, CacheRetention::week)},
      {R"({"version":1,"limit":3,"retention":"forever"})", policy(CacheLimit::medium, CacheRetention::forever)},
      {R"({"version":1,"limit":"unlimited","retention":"Forever"})", policy(CacheLimit::unlimited, CacheRetention::week)},
      {R"({"version":1.0,"limit":"large","retention":"month"})", policy(CacheLimit::large, CacheRetention::month)},
      {R"({"retention":"day","version":1,"limit":"extraLarge","extra":true})",
       policy(CacheLimit::extraLarge, CacheRetention::day)},
  };
  for (const Case& c : cases) {
    auto preferences = std::make_shared<FakePreferences>();
    if (c.stored) preferences->setValue("settings.storage.cache.v1", *c.stored);
    CachePreferences repository(preferences);
    EXPECT_EQ(await(repository.load()), c.loaded) << c.stored.value_or("<none>").toStdString();
  }
}

TEST(CachePreferences, SaveWritesTheRecordInOrderAndLoadReadsItBack) {
  auto preferences = std::make_shared<FakePreferences>();
  CachePreferences repository(preferences);
  await(repository.save(CachePolicy::defaults()));
  // The text is compared exactly, so the order of the keys and the absence of spaces are part of
  // the stored format.
  EXPECT_EQ(preferences->values().value("settings.storage.cache.v1"),
            R"({"version":1,"limit":"medium","retention":"week"})");
  for (CacheLimit limit : {CacheLimit::small, CacheLimit::extraLarge, CacheLimit::unlimited}) {
    for (CacheRetention retention : {CacheRetention::day, CacheRetention::month, CacheRetention::forever}) {
      await(repository.save(policy(limit, retention)));
      EXPECT_EQ(await(repository.load()), policy(limit, retention));
    }
  }
  // A failure of the preferences themselves is not a bad stored value: it is passed on.
  preferences->setFailing(true);
  // Unlike malformed text, which gives the default, an unreadable store must reach the caller, who
  // could otherwise take the default for the user's choice.
  EXPECT_TRUE(failsWith<FileSystemError>(repository.load()));
  EXPECT_TRUE(failsWith<FileSystemError>(repository.save(CachePolicy::defaults())));
}

// A repository whose answers wait until the test lets them through.
class GatedRepository final : public CachePolicyRepository {
 public:
  // What load() answers; a save that succeeds replaces it.
  CachePolicy stored = CachePolicy::defaults();
  // Stays in force until a test clears it, unlike `nextSaveError`, which is used up by one save.
  std::exception_ptr loadError;
  bool gateLoads = false;
  bool gateSaves = false;
  QList<CachePolicy> started;  // saves, in the order they reached the repository
  // Saves that succeeded. A failed one appears in `started` but not here.
  QList<CachePolicy> written;
  // One promise per waiting load. Adding at the back of a deque leaves the existing elements in
  // place, and releasing from the front answers the oldest load first.
  std::deque<SharedPromise<void>> loadGates;
  std::deque<SharedPromise<void>> saveGates;
  // Taken by the next save to reach the repository, which may be later than the call that queued
  // it.
  std::exception_ptr nextSaveError;

  QCoro::Task<CachePolicy> load() override {
    const CachePolicy answer = stored;  // read before a later save changes it
    if (gateLoads) {
      loadGates.emplace_back();
      co_await loadGates.back().future();
    }
    // Read after the gate, so the error in force at the release decides the outcome, while the
    // policy was fixed when the load began.
    if (loadError) std::rethrow_exception(loadError);
    co_return answer;
  }
  QCoro::Task<void> save(CachePolicy policy) override {
    started.append(policy);
    // Taken and cleared at the start of the save, before the gate. When a second save follows, it
    // finds null and succeeds.
    std::exception_ptr error = std::exchange(nextSaveError, nullptr);
    if (gateSaves) {
      saveGates.emplace_back();
      co_await saveGates.back().future();
    }
    // Thrown before the two updates below, so a failed save leaves `written` and `stored` as they
    // were.
    if (error) std::rethrow_exception(error);
    written.append(policy);
    stored = policy;
  }
  // Needs a load already waiting at a gate, since front() on an empty deque is undefined.
  // Completing the promise resumes the load on a later turn, so the events are drained before the
  // caller checks anything.
  void releaseLoad() {
    loadGates.front().setValue();
    loadGates.pop_front();
    drainEvents();
  }
  // The same precondition holds for saves. Draining also lets the next queued save reach the
  // repository and add its own gate, which is why the tests can release two saves in a row.
  void releaseSave() {
    saveGates.front().setValue();
    saveGates.pop_front();
    drainEvents();
  }
};

struct HolderFixture : ::testing::Test {
  std::shared_ptr<GatedRepository> repository = std::make_shared<GatedRepository>();
  // States passed to the callback. What build() returns is not among them.
  QList<CachePolicyHolder::State> published;
  // The first callback reads the member when it is called, so a test can swap `repository` for
  // later saves. The holder is declared last and thus destroyed first, while the objects its
  // callbacks use still exist.
  CachePolicyHolder holder{[this] { return repository; },
                                   [this](const CachePolicyHolder::State& s) { published.append(s); }};
};

TEST_F(HolderFixture, BuildIsLoadingUntilThePolicyLoadsAndAFailedLoadIsAnError) {
  repository->stored = policy(CacheLimit::large, CacheRetention::day);
  repository->gateLoads = true;
  EXPECT_TRUE(holder.build(repository).isLoading());
  // Until the first load answers, the default is in force.
  EXPECT_EQ(holder.currentPolicy(), CachePolicy::defaults());
  repository->releaseLoad();
  ASSERT_EQ(published.size(), 1);
  // The loading state went out as the result of build(), so the loaded policy is the first one
  // published.
  EXPECT_EQ(published[0], CachePolicyHolder::State::data(policy(CacheLimit::large, CacheRetention::day)));
  EXPECT_EQ(holder.currentPolicy(), policy(CacheLimit::large, CacheRetention::day));

  // A rebuild keeps the value while loading; a failed load shows the error over it.
  repository->loadError = std::make_exception_ptr(FileSystemError("Preferences are unavailable"));
  // The earlier policy stays readable while the state is loading, so a rebuild does not fall back
  // to the default.
  const auto loading = holder.build(repository);
  EXPECT_TRUE(loading.isLoading());
  EXPECT_EQ(loading.value(), policy(CacheLimit::large, CacheRetention::day));
  repository->releaseLoad();
  ASSERT_EQ(published.size(), 2);
  EXPECT_TRUE(published[1].hasError());
  EXPECT_TRUE(published[1].errorAs<FileSystemError>().has_value());

  // A repository that answers at once gives the policy as the build's own result.
  repository->gateLoads = false;
  repository->loadError = nullptr;
  // Without a gate the load finishes inside build(), which returns the data directly. Nothing is
  // published, so the count stays at 2.
  EXPECT_EQ(holder.build(repository), CachePolicyHolder::State::data(policy(CacheLimit::large, CacheRetention::day)));
  EXPECT_EQ(published.size(), 2);
}

TEST_F(HolderFixture, ASaveDuringLoadingWinsAndAnOlderBuildNeverPublishes) {
  repository->stored = policy(CacheLimit::small, CacheRetention::day);
  repository->gateLoads = true;
  holder.build(repository);
  // The load is still waiting and has already copied small and day as its answer. The save is not
  // gated, so it completes first.
  EXPECT_TRUE(await(holder.save(policy(CacheLimit::unlimited, CacheRetention::forever))));
  // The load now answers with the older policy, which must not replace the saved one.
  repository->releaseLoad();
  EXPECT_EQ(holder.currentPolicy(), policy(CacheLimit::unlimited, CacheRetention::forever));
  EXPECT_EQ(holder.state(), CachePolicyHolder::State::data(policy(CacheLimit::unlimited, CacheRetention::forever)));

  // Two builds in flight: only the newer one decides the state.
  published.clear();
  holder.build(repository);
  holder.build(repository);
  // Releases the load of the older build, which may finish but must not publish.
  repository->releaseLoad();
  EXPECT_TRUE(published.isEmpty());
  // The newer build's load publishes, so two builds give one state.
  repository->releaseLoad();
  ASSERT_EQ(published.size(), 1);
  EXPECT_EQ(published[0], CachePolicyHolder::State::data(policy(CacheLimit::unlimited, CacheRetention::forever)));
}

TEST_F(HolderFixture, QuickSavesAreWrittenInOrderAndTheLastOneIsTheState) {
  holder.build(repository);
  // Starts the count afresh, so that the states below come from the saves alone.
  published.clear();
  repository->gateSaves = true;
  const CachePolicy first = policy(CacheLimit::small, CacheRetention::day);
  const CachePolicy second = policy(CacheLimit::large, CacheRetention::month);
  auto firstSave = holder.save(first);
  auto secondSave = holder.save(second);
  drainEvents();
  EXPECT_EQ(repository->started, QList<CachePolicy>({first}));  // the second waits for the first

  // Finishes the first save and, while draining, lets the second one reach the repository and its
  // gate.
  repository->releaseSave();
  EXPECT_TRUE(await(std::move(firstSave)));
  EXPECT_TRUE(published.isEmpty());  // superseded: the newer save publishes
  // The policy in force moves on as soon as the first save is written, even though its state was
  // not published.
  EXPECT_EQ(holder.currentPolicy(), first);
  EXPECT_EQ(repository->started, QList<CachePolicy>({first, second}));

  repository->releaseSave();
  EXPECT_TRUE(await(std::move(secondSave)));
  EXPECT_EQ(repository->written, QList<CachePolicy>({first, second}));
  // Two successful saves, one published state: the newest.
  ASSERT_EQ(published.size(), 1);
  EXPECT_EQ(published[0], CachePolicyHolder::State::data(second));
}

TEST_F(HolderFixture, AFailedSaveKeepsThePolicyAndShowsTheFailureUnlessANewerSaveStarted) {
  holder.build(repository);
  const CachePolicy good = policy(CacheLimit::small, CacheRetention::day);
  EXPECT_TRUE(await(holder.save(good)));
  published.clear();

  repository->nextSaveError = std::make_exception_ptr(FileSystemError("Preferences could not be saved"));
  // The failure comes back as false and not as an exception. The published state carries both the
  // error and the policy still in force.
  EXPECT_FALSE(await(holder.save(policy(CacheLimit::large, CacheRetention::week))));
  EXPECT_EQ(holder.currentPolicy(), good);
  ASSERT_EQ(published.size(), 1);
  EXPECT_TRUE(published[0].hasError());
  EXPECT_EQ(published[0].value(), good);

  // The failure of a superseded save is not shown; the chain goes on after it.
  published.clear();
  repository->gateSaves = true;
  // Just one error is set, and the first save takes it as it starts. The second is queued behind
  // it and will find none.
  repository->nextSaveError = std::make_exception_ptr(FileSystemError("Preferences could not be saved"));
  auto failing = holder.save(policy(CacheLimit::large, CacheRetention::week));
  auto next = holder.save(policy(CacheLimit::extraLarge, CacheRetention::forever));
  // Lets the first save go on to its failure, after which the second starts and waits at its own
  // gate.
  repository->releaseSave();
  EXPECT_FALSE(await(std::move(failing)));
  // The caller of the failed save learns of it through the false result, but a newer save has
  // begun and its outcome is the one to show.
  EXPECT_TRUE(published.isEmpty());
  repository->releaseSave();
  EXPECT_TRUE(await(std::move(next)));
  ASSERT_EQ(published.size(), 1);
  EXPECT_EQ(published[0], CachePolicyHolder::State::data(policy(CacheLimit::extraLarge, CacheRetention::forever)));
}

TEST_F(HolderFixture, EachSaveUsesTheRepositoryOfItsStartAndADisposedControllerGivesFalse) {
  holder.build(repository);
  auto other = std::make_shared<GatedRepository>();
  repository->gateSaves = true;
  auto first = holder.save(policy(CacheLimit::small, CacheRetention::day));
  // Keeps hold of the first repository, whose gate must still be released after the member has
  // been replaced.
  const auto original = repository;
  repository = other;
  // Queued behind the first save although it goes to another repository: the order holds across
  // repositories.
  auto second = holder.save(policy(CacheLimit::large, CacheRetention::day));
  original->releaseSave();
  EXPECT_TRUE(await(std::move(first)));
  EXPECT_TRUE(await(std::move(second)));
  // The swap during the first save did not redirect it, and each repository has received exactly
  // one policy.
  EXPECT_EQ(original->written, QList<CachePolicy>({policy(CacheLimit::small, CacheRetention::day)}));
  EXPECT_EQ(other->written, QList<CachePolicy>({policy(CacheLimit::large, CacheRetention::day)}));

  other->gateSaves = true;
  published.clear();
  auto late = holder.save(policy(CacheLimit::unlimited, CacheRetention::day));
  // The save is still held at its gate, so the holder is disposed of before the outcome is known.
  holder.dispose();
  other->releaseSave();
  // Although the repository reports no error, the result is false. No state is published and the
  // policy in force stays at large and day.
  EXPECT_FALSE(await(std::move(late)));
  EXPECT_TRUE(published.isEmpty());
  EXPECT_EQ(holder.currentPolicy(), policy(CacheLimit::large, CacheRetention::day));
}

}  // namespace

namespace {

TEST(CachePolicyProviders, TheControllerLoadsSavesAndFeedsTheEffectivePolicy) {
  auto preferences = std::make_shared<FakePreferences>();
  preferences->setValue("settings.storage.cache.v1", R"({"version":1,"limit":"small","retention":"month"})");
  // The real preferences repository runs here on fake preferences, so stored text, controller and
  // derived provider are tested together.
  velmo::state::ProviderScope scope({cachePolicyRepositoryProvider.overrideWithValue(
      std::shared_ptr<CachePolicyRepository>(std::make_shared<CachePreferences>(preferences)))});

  // The fake preferences answer at once, so the first read already has data and no loading state
  // comes before it.
  EXPECT_EQ(scope.read(cachePolicyControllerProvider),
            CachePolicyController::State::data(policy(CacheLimit::small, CacheRetention::month)));
  EXPECT_EQ(scope.read(effectiveCachePolicyProvider), policy(CacheLimit::small, CacheRetention::month));

  const auto controller = scope.read(cachePolicyControllerProvider.controller());
  EXPECT_TRUE(await(controller->save(policy(CacheLimit::unlimited, CacheRetention::day))));
  // Flushed before the reads below, so that they look at the scope after the save has been passed
  // on.
  scope.flush();
  EXPECT_EQ(scope.read(effectiveCachePolicyProvider), policy(CacheLimit::unlimited, CacheRetention::day));
  EXPECT_EQ(preferences->values().value("settings.storage.cache.v1"),
            R"({"version":1,"limit":"unlimited","retention":"day"})");

  // A failed save shows its failure but the policy in force stays.
  preferences->setFailing(true);
  EXPECT_FALSE(await(controller->save(policy(CacheLimit::small, CacheRetention::day))));
  scope.flush();
  // The controller's state and the effective policy part ways here: the first has the error, while
  // the second still gives unlimited and day, the last policy that was written.
  EXPECT_TRUE(scope.read(cachePolicyControllerProvider).hasError());
  EXPECT_EQ(scope.read(effectiveCachePolicyProvider), policy(CacheLimit::unlimited, CacheRetention::day));
}

}  // namespace
