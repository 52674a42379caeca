/*
 * Follows one attachment through the session's media file cache and checks what the cache registry
 * reports about it. A session is opened first, then the hook is subscribed to, and the registry
 * must list the very cache that the chats provider returns. Storing and acquiring a clip fills the
 * cache, clearing the registry empties it, and dropping the scope disposes it.
 */
#include "app/wiring/media_cache_hook.h"
#include "core/cache/cache_providers.h"
#include "core/platform/directories.h"
#include "core/platform/secret_store.h"
#include "core/session/client_session.h"
#include "core/storage/storage_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/data/media/cache/media_file_cache_provider.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "support/test_support.h"

namespace velmo::app {
namespace {

// What the storage page sees through the hook: the session's media file cache, registered with
// the registry, its size and its clearing.
TEST(MediaCacheHook, ShowsAndClearsTheSessionsMediaFileCache) {
  // Declared before the scope, so the folder outlives the providers that use it.
  QTemporaryDir directory;
  auto scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
      storage::secretStoreProvider.overrideWithValue(std::make_shared<platform::FakeSecretStore>()),
      storage::appDirectoriesProvider.overrideWithValue(
          std::make_shared<const platform::FakeDirectories>(directory.path())),
      mediaFileCacheHookOverride()});
  scope->read(sessionControllerProvider.controller())
      ->open(ClientProfile(QStringLiteral("Ada")), ClientHistory::empty, QStringLiteral("ada@example.com"));
  scope->flush();

  auto hook = scope->subscribe(cache::mediaFileCacheHookProvider, [](const std::shared_ptr<cache::ManagedFileCache>&) {});
  const std::shared_ptr<chats::MediaFileCache> files = scope->read(chats::mediaFileCacheProvider);
  EXPECT_EQ(scope->read(cache::mediaFileCacheHookProvider), files);
  const std::shared_ptr<cache::CacheRegistry> registry = scope->read(cache::cacheRegistryProvider);
  ASSERT_TRUE(registry->hasFiles());

  chats::AttachmentDraft draft;
  draft.name = QStringLiteral("clip.mp4");
  draft.bytes = QByteArray(4096, 'v');
  const auto clip = test::await(scope->read(chats::attachmentRepositoryProvider)->store(draft));
  // The inner await yields the acquired file and the outer one its release. The file is given back
  // before the clearing below, and the 4096 bytes of the draft remain counted until then.
  test::await(test::await(files->acquire(clip))->release());
  EXPECT_EQ(registry->usage(), (cache::CacheUsage{4096, 0, 1, 0}));
  test::await(registry->clear());
  EXPECT_EQ(registry->usage(), cache::CacheUsage{});

  // The end of the scope disposes the cache; it finishes once nothing holds a file.
  hook = {};
  scope.reset();
  EXPECT_TRUE(files->isDisposed());
  test::await(files->dispose());
}

}  // namespace
}  // namespace velmo::app
