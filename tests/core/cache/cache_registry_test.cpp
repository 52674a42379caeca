/*
 * Drives a cache registry with fake memory and file caches that record what is asked of them. The
 * tests cover the summed usage, the change signal, the sharing of policy requests, the order of a
 * clear and the state after disposal. The file fake can hold a policy application open at a gate,
 * so a test starts requests, looks at what reached the cache, then releases the gate and awaits
 * the results.
 */
#include "core/cache/cache_registry.h"
#include "core/errors/errors.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <deque>

using namespace velmo::cache;
using velmo::FileSystemError;
using velmo::async::SharedPromise;
using velmo::test::await;
using velmo::test::drainEvents;

namespace {

using velmo::test::failsWith;

// Counts how often its size is read, which lets a test prove that a notification without listeners
// computes nothing. The log is borrowed and may be null; a test that passes one must keep it alive
// as long as the cache.
class FakeMemoryCache final : public ManagedMemoryCache {
 public:
  FakeMemoryCache(qint64 bytes, QStringList* log, QString name) : bytes(bytes), _log(log), _name(std::move(name)) {}
  qint64 retainedBytes() const override {
    ++reads;
    return bytes;
  }
  void trimMemory() override {
    bytes = 0;
    if (_log) _log->append("trim " + _name);
  }
  qint64 bytes;
  // Mutable because the calls it counts are const.
  mutable int reads = 0;

 private:
  QStringList* _log;
  QString _name;
};

class FakeFileCache final : public ManagedFileCache {
 public:
  explicit FakeFileCache(QStringList* log = nullptr) : _log(log) {}
  CacheUsage usage() const override {
    ++reads;
    return figures;
  }
  QCoro::Task<void> refresh() override {
    record("refresh");
    co_return;
  }
  QCoro::Task<void> applyPolicy(CachePolicy policy) override {
    // Recorded before the coroutine can suspend, so a test sees which policies arrived while the
    // gate still holds them.
    applied.append(policy);
    record("apply");
    // Taken out at the start, so an error fails one call only and a retry on the same fake
    // succeeds.
    std::exception_ptr error = std::exchange(nextError, nullptr);
    if (gate) {
      // Each held call queues its own promise, and release() lets them go in order of arrival.
      gates.emplace_back();
      co_await gates.back().future();
    }
    // Thrown after the gate, so the failure comes only on release and a second caller has time to
    // join the pending request.
    if (error) std::rethrow_exception(error);
  }
  QCoro::Task<void> clear() override {
    record("clear files");
    // Only protected bytes survive, counted as one file if there are any: 900 bytes with 100
    // protected in 5 files become 100, 100 and 1.
    figures = CacheUsage{figures.protectedFileBytes, figures.protectedFileBytes, figures.protectedFileBytes ? 1 : 0, 0};
    co_return;
  }
  // Needs a held call, since the front of an empty queue must not be touched. The events are
  // drained so that the resumed coroutine and those waiting for it get to run before the test goes
  // on.
  void release() {
    gates.front().setValue();
    gates.pop_front();
    drainEvents();
  }

  CacheUsage figures;
  mutable int reads = 0;
  bool gate = false;
  std::exception_ptr nextError;
  QList<CachePolicy> applied;
  std::deque<SharedPromise<void>> gates;

 private:
  void record(const QString& what) {
    if (_log) _log->append(what);
  }
  QStringList* _log;
};

TEST(CacheRegistry, SumsTheUsageOfEveryRegisteredCacheOnce) {
  CacheRegistry registry({});
  EXPECT_EQ(registry.usage(), CacheUsage{});
  auto files = std::make_shared<FakeFileCache>();
  files->figures = CacheUsage{1000, 200, 4, 99};
  auto images = std::make_shared<FakeMemoryCache>(300, nullptr, "images");
  auto avatars = std::make_shared<FakeMemoryCache>(20, nullptr, "avatars");
  registry.registerFiles(files);
  registry.registerMemory(images);
  registry.registerMemory(avatars);
  registry.registerMemory(images);
  EXPECT_EQ(registry.memoryCacheCount(), 2);
  // The same cache registered twice counts once, so memory is 300 + 20 = 320. The 99 that the file
  // cache reports in that place is not added: the registry fills it from the memory caches.
  EXPECT_EQ(registry.usage(), (CacheUsage{1000, 200, 4, 320}));

  registry.unregisterMemory(images);
  registry.unregisterFiles(std::make_shared<FakeFileCache>());  // not the registered one
  EXPECT_EQ(registry.usage(), (CacheUsage{1000, 200, 4, 20}));
  registry.unregisterFiles(files);
  EXPECT_EQ(registry.usage(), (CacheUsage{0, 0, 0, 20}));
}

TEST(CacheRegistry, ChangesReachListenersLaterAndCostNothingWithoutThem) {
  CacheRegistry registry({});
  auto files = std::make_shared<FakeFileCache>();
  auto images = std::make_shared<FakeMemoryCache>(300, nullptr, "images");
  registry.registerFiles(files);
  registry.registerMemory(images);
  // Registering may read the figures too, so the counters start again here and show the cost of
  // the notification alone.
  files->reads = 0;
  images->reads = 0;
  registry.notifyChanged();
  EXPECT_EQ(files->reads, 0);
  EXPECT_EQ(images->reads, 0);

  // The spy is the first listener; from here on a notification has someone to take the usage for.
  QSignalSpy changes(&registry, &CacheRegistry::changed);
  files->figures = CacheUsage{50, 0, 1, 0};
  registry.notifyChanged();
  EXPECT_EQ(changes.count(), 0);  // delivered on a later turn
  images->bytes = 7;              // the usage is taken when notified
  drainEvents();
  ASSERT_EQ(changes.count(), 1);
  // The last figure is 300 and not 7, since the size changed only after the notification had taken
  // its snapshot.
  EXPECT_EQ(changes[0][0].value<CacheUsage>(), (CacheUsage{50, 0, 1, 300}));

  registry.dispose();
  registry.notifyChanged();
  drainEvents();
  // The count stays at one: a notification after disposal is dropped without an error, and the
  // registry has let go of its caches.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(registry.usage(), CacheUsage{});
  EXPECT_FALSE(registry.hasFiles());
}

TEST(CacheRegistry, AnEqualPolicyRequestSharesThePendingApplication) {
  CacheRegistry registry({});
  const CachePolicy small{CacheLimit::small, CacheRetention::day};
  const CachePolicy large{CacheLimit::large, CacheRetention::day};
  EXPECT_NO_THROW(await(registry.applyPolicy(small)));  // no file cache: nothing to do

  auto files = std::make_shared<FakeFileCache>();
  files->gate = true;
  registry.registerFiles(files);
  QSignalSpy changes(&registry, &CacheRegistry::changed);
  auto first = registry.applyPolicy(small);
  auto repeated = registry.applyPolicy(small);
  // Both requests are pending, yet the cache was asked once; the second caller waits for the first
  // application.
  EXPECT_EQ(files->applied, QList<CachePolicy>({small}));
  files->release();
  await(std::move(first));
  await(std::move(repeated));
  EXPECT_EQ(changes.count(), 1);

  // Done and still the same request: nothing starts again. Another policy does start.
  await(registry.applyPolicy(small));
  // The gate is still on and nothing was released, so the await above could finish only because no
  // new application was started.
  EXPECT_EQ(files->applied.size(), 1);
  auto other = registry.applyPolicy(large);
  files->release();
  await(std::move(other));
  EXPECT_EQ(files->applied, QList<CachePolicy>({small, large}));

  // Registering the file cache again forgets what was applied.
  registry.registerFiles(files);
  auto again = registry.applyPolicy(large);
  files->release();
  await(std::move(again));
  // The policy is the same large one applied just before, so the third entry comes from the new
  // registration alone.
  EXPECT_EQ(files->applied.size(), 3);
}

TEST(CacheRegistry, AFailedApplicationIsPassedOnAndForgotten) {
  CacheRegistry registry({});
  auto files = std::make_shared<FakeFileCache>();
  files->gate = true;
  registry.registerFiles(files);
  const CachePolicy policy{CacheLimit::unlimited, CacheRetention::forever};
  files->nextError = std::make_exception_ptr(FileSystemError("Some cache files could not be removed"));
  auto failing = registry.applyPolicy(policy);
  auto sharing = registry.applyPolicy(policy);
  files->release();
  EXPECT_TRUE(failsWith<FileSystemError>(std::move(failing)));
  EXPECT_TRUE(failsWith<FileSystemError>(std::move(sharing)));

  auto retry = registry.applyPolicy(policy);
  files->release();
  EXPECT_NO_THROW(await(std::move(retry)));
  // One failed and one repeated application. Had the failure been kept as the finished request,
  // the retry would have returned without reaching the cache.
  EXPECT_EQ(files->applied.size(), 2);
}

TEST(CacheRegistry, ClearTrimsMemoryThenClearsFilesThenNotifies) {
  QStringList log;
  qint64 measured = 4096;
  // The measure function captures the local by reference, which holds because the local is
  // declared before the registry and so outlives it.
  CacheRegistry registry([&measured]() -> QCoro::Task<qint64> { co_return measured; });
  auto files = std::make_shared<FakeFileCache>(&log);
  files->figures = CacheUsage{900, 100, 5, 0};
  registry.registerFiles(files);
  registry.registerMemory(std::make_shared<FakeMemoryCache>(10, &log, "images"));
  registry.registerMemory(std::make_shared<FakeMemoryCache>(20, &log, "previews"));
  QObject::connect(&registry, &CacheRegistry::changed, [&log](const CacheUsage&) { log.append("changed"); });
  EXPECT_TRUE(registry.usage().canClear());

  await(registry.clear());
  drainEvents();
  // Memory is trimmed in order of registration and before the files, and the signal comes last, so
  // listeners see the figures after the clear.
  EXPECT_EQ(log, QStringList({"trim images", "trim previews", "clear files", "changed"}));
  EXPECT_EQ(registry.usage(), (CacheUsage{100, 100, 1, 0}));
  // The 100 bytes left are all protected and memory is empty, so there is nothing more that a
  // clear could remove.
  EXPECT_FALSE(registry.usage().canClear());

  log.clear();
  await(registry.refresh());
  drainEvents();
  EXPECT_EQ(log, QStringList({"refresh", "changed"}));
  EXPECT_EQ(await(registry.measureLocalData()), 4096);
  // A registry made without a measure function answers zero instead of calling an empty function.
  EXPECT_EQ(await(CacheRegistry({}).measureLocalData()), 0);
}

}  // namespace
