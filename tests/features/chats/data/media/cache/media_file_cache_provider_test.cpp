/*
 * Runs the cache provider inside a real provider scope and checks how it reacts to sign-in, to a
 * policy that loads late and to the cache registry. Attachments pass through the real repository,
 * so the ids come from storing and the fixture's fake repository plays no part. signIn opens a
 * session, after which current() reads the cache that the provider holds for it. Caches the
 * provider replaced are disposed of by it, while the last one is fetched and awaited in teardown,
 * as the base fixture knows only those from makeCache.
 */
#include "features/chats/data/media/cache/media_file_cache_provider.h"

#include "core/cache/cache_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/secret_store.h"
#include "core/session/client_session.h"
#include "core/state/pending_value.h"
#include "core/storage/storage_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/data/media/cache/media_cache_names.h"

#include "media_cache_test_support.h"

namespace velmo::chats::test {
namespace {

// A saved policy that loads when the test says so.
class GatedPolicies final : public cache::CachePolicyRepository {
 public:
  QCoro::Task<cache::CachePolicy> load() override {
    // Waits on a copy of the handle held in the coroutine frame. Resolving the member completes
    // it, so the two share one outcome.
    const state::PendingValue<cache::CachePolicy> loaded = gate;
    co_return co_await loaded.get();
  }
  QCoro::Task<void> save(cache::CachePolicy) override { co_return; }
  state::PendingValue<cache::CachePolicy> gate = state::PendingValue<cache::CachePolicy>::create();
};

// The provider over the real asset store of a temporary vault.
class MediaFileCacheProviderTest : public MediaCacheFixture {
 protected:
  void SetUp() override {
    scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        storage::secretStoreProvider.overrideWithValue(std::make_shared<platform::FakeSecretStore>()),
        storage::appDirectoriesProvider.overrideWithValue(directories),
        platform::clockProvider.overrideWithValue(std::shared_ptr<const Clock>(clock)),
        platform::timerServiceProvider.overrideWithValue(std::shared_ptr<async::TimerService>(timers)),
        mediaFileOpenerProvider.overrideWithValue(services().opener),
        cache::cachePolicyRepositoryProvider.overrideWithValue(
            std::shared_ptr<cache::CachePolicyRepository>(policies)),
    });
    // Held for the length of the test so that the provider stays in use across session changes;
    // the listener itself ignores the values.
    subscription = scope->subscribe(mediaFileCacheProvider, [](const std::shared_ptr<MediaFileCache>&) {});
  }
  void TearDown() override {
    // Resolved first, so that a load still waiting at the gate can end before the scope goes.
    policies->gate.resolve(cache::CachePolicy::defaults());
    // Read before the scope is reset, since afterwards nothing here could reach the cache to wait
    // for its disposal.
    const std::shared_ptr<MediaFileCache> last = scope->read(mediaFileCacheProvider);
    subscription = {};
    scope.reset();
    EXPECT_TRUE(start(last->dispose())->finished());
    MediaCacheFixture::TearDown();
  }

  void signIn(const QString& account) {
    scope->read(sessionControllerProvider.controller())
        ->open(ClientProfile(QStringLiteral("Ada")), ClientHistory::empty, account);
    // Applies the session change to the providers at once, so the tests can call current() right
    // after signing in.
    scope->flush();
  }
  std::shared_ptr<MediaFileCache> current() { return scope->read(mediaFileCacheProvider); }
  std::shared_ptr<cache::CacheRegistry> registry() { return scope->read(cache::cacheRegistryProvider); }
  MessageAttachmentPtr stored(const QByteArray& bytes, const QString& name) {
    AttachmentDraft draft;
    draft.name = name;
    draft.bytes = bytes;
    return await(scope->read(attachmentRepositoryProvider)->store(draft));
  }

  std::shared_ptr<GatedPolicies> policies = std::make_shared<GatedPolicies>();
  std::unique_ptr<state::ProviderScope> scope;
  state::Subscription<std::shared_ptr<MediaFileCache>> subscription;
};

TEST_F(MediaFileCacheProviderTest, FollowsTheAccountAndHandsTheDirectoryOver) {
  const std::shared_ptr<MediaFileCache> anonymous = current();
  EXPECT_TRUE(anonymous->isEphemeral());
  EXPECT_TRUE(registry()->hasFiles());

  signIn(QStringLiteral("  Ada@Example.com "));
  const std::shared_ptr<MediaFileCache> ada = current();
  EXPECT_NE(ada, anonymous);
  EXPECT_FALSE(ada->isEphemeral());
  EXPECT_TRUE(anonymous->isDisposed());
  const MessageAttachmentPtr photo = stored(bytesOf(3000), QStringLiteral("photo.jpg"));
  MediaFileLeasePtr lease = await(ada->acquire(photo));
  // The account key is trimmed and lower-cased before it names the directory.
  EXPECT_EQ(QFileInfo(lease->path()).path(),
            cacheRoot() + QLatin1Char('/') + mediaCacheAccountDirectoryName(QStringLiteral("ada@example.com")));
  EXPECT_EQ(readFile(lease->path()), bytesOf(3000));
  // The fields used here are total bytes, protected bytes and file count, in that order; the lease
  // protects all 3000 bytes.
  EXPECT_EQ(registry()->usage(), (cache::CacheUsage{3000, 3000, 1, 0}));

  // Another session of the same account: the new cache waits for the old one's lease.
  signIn(QStringLiteral("ada@example.com"));
  const std::shared_ptr<MediaFileCache> again = current();
  EXPECT_TRUE(ada->isDisposed());
  // Started rather than awaited: it can finish only after the lease held by this test is dropped,
  // so awaiting it here would never return.
  const auto waiting = start(again->acquire(stored(bytesOf(10), QStringLiteral("note.txt"))));
  velmo::test::drainEvents();
  EXPECT_FALSE(waiting->done);
  // The last lease on the old cache: dropping it ends that cache's disposal, which frees the
  // directory for the new one.
  lease.reset();
  ASSERT_TRUE(waiting->finished());
  ASSERT_FALSE(waiting->error) << waiting->errorMessage().toStdString();
  // The first file is still known: the index was handed on.
  EXPECT_EQ(again->usage().fileCount, 2);
}

TEST_F(MediaFileCacheProviderTest, KeepsEverythingUntilThePolicyLoadsThenAppliesIt) {
  signIn(QStringLiteral("ada@example.com"));
  const std::shared_ptr<MediaFileCache> cache = current();
  await(await(cache->acquire(stored(bytesOf(100), QStringLiteral("old.png"))))->release());
  // Two days pass while the policy is still held back. The refresh would drop the released file if
  // a one-day retention were already in force.
  clock->advanceMicroseconds(2 * 86'400'000'000LL);
  await(cache->refresh());
  EXPECT_EQ(cache->usage().fileCount, 1);

  policies->gate.resolve({cache::CacheLimit::small, cache::CacheRetention::day});
  ASSERT_TRUE(processUntil([&] { return cache->usage().fileCount == 0; }));
  // The loaded policy is applied to the existing cache; a replaced one would have cut off leases
  // that are in use.
  EXPECT_EQ(current(), cache);
}

TEST_F(MediaFileCacheProviderTest, TheRegistryClearsTheCache) {
  signIn(QStringLiteral("ada@example.com"));
  const std::shared_ptr<MediaFileCache> cache = current();
  const MessageAttachmentPtr photo = stored(bytesOf(500), QStringLiteral("photo.jpg"));
  // The lease is a temporary that dies at the end of this statement, so only the path is kept.
  const QString path = await(cache->acquire(photo))->path();
  // A destroyed lease gives its file back later, on the event loop. Clearing before the protected
  // bytes fall to 0 would leave the file in place.
  ASSERT_TRUE(processUntil([&] { return registry()->usage() == cache::CacheUsage{500, 0, 1, 0}; }));
  await(registry()->clear());
  EXPECT_EQ(registry()->usage(), cache::CacheUsage{});
  EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
}  // namespace velmo::chats::test
