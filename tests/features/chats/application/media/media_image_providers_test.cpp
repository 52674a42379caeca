/*
 * Checks how long the providers keep an image coordinator: one for each repository while something
 * subscribes, counted by the cache registry for that time, and disposed when the subscription goes
 * or another account signs in. Each test builds its own ProviderScope, so session, registry and
 * coordinator are shared only within it. The subscription sits in a local variable because it
 * keeps the coordinator alive, and scope.flush() runs before the checks on disposal.
 */
#include "core/cache/cache_providers.h"
#include "core/session/client_session.h"
#include "features/chats/application/media/media_image_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "media_test_images.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using velmo::test::await;

TEST(MediaImageProviders, OneRegisteredCoordinatorPerStoreWhileWatched) {
  state::ProviderScope scope;
  const auto repository = std::make_shared<test::MemoryAttachmentRepository>();
  repository->put(u"a"_s, test::encodeImage(test::patternImage(QSize(40, 40)), "png"));
  const std::shared_ptr<cache::CacheRegistry> registry = scope.read(cache::cacheRegistryProvider);
  scope.read(sessionControllerProvider.controller())->open(ClientProfile(u"Ann"_s), ClientHistory::empty, u"ann@example.com"_s);

  auto subscription = scope.subscribe(mediaImageCoordinatorForRepositoryProvider(repository), [](const auto&) {});
  const std::shared_ptr<MediaImageCoordinator> coordinator = subscription.read();
  EXPECT_EQ(registry->memoryCacheCount(), 1);
  // A plain read during the subscription has to give the same instance, not build a second one.
  EXPECT_EQ(scope.read(mediaImageCoordinatorForRepositoryProvider(repository)), coordinator);

  // Memory pressure drops the idle encoded bytes; the registry counts them until then.
  const auto lease = await(coordinator->decode(test::imageAttachment(u"a"_s), {40, 40, MediaBoxFit::contain, 4096, 4194304},
                                               std::make_shared<MediaImageCancellation>()));
  EXPECT_GT(registry->usage().memoryBytes, 0);
  // The lease is still in scope, so the zero below shows that holding a decoded result does not
  // keep the encoded bytes counted.
  scope.read(memoryPressureProvider)->notifyPressure();
  EXPECT_EQ(registry->usage().memoryBytes, 0);

  // Clearing the caches from the storage page trims it too.
  await(coordinator->decode(test::imageAttachment(u"a"_s), {20, 20, MediaBoxFit::contain, 4096, 4194304},
                            std::make_shared<MediaImageCancellation>()));
  EXPECT_GT(registry->usage().memoryBytes, 0);
  await(registry->clear());
  EXPECT_EQ(registry->usage().memoryBytes, 0);

  // Nobody watches it any more: unregistered and disposed.
  subscription.reset();
  // The local shared pointer keeps the object itself alive after this, so isDisposed() can still
  // be asked.
  scope.flush();
  EXPECT_EQ(registry->memoryCacheCount(), 0);
  EXPECT_TRUE(coordinator->isDisposed());
}

TEST(MediaImageProviders, AnotherAccountDisposesTheCoordinator) {
  state::ProviderScope scope;
  const auto repository = std::make_shared<test::MemoryAttachmentRepository>();
  auto session = scope.read(sessionControllerProvider.controller());
  session->open(ClientProfile(u"Ann"_s), ClientHistory::empty, u"ann@example.com"_s);
  auto subscription = scope.subscribe(mediaImageCoordinatorForRepositoryProvider(repository), [](const auto&) {});
  const std::shared_ptr<MediaImageCoordinator> coordinator = subscription.read();
  // The same account signing in again keeps it.
  session->open(ClientProfile(u"Ann"_s), ClientHistory::empty, u" ANN@example.com "_s);
  // The address differs only in case and outer spaces, which does not make it another account.
  scope.flush();
  EXPECT_FALSE(coordinator->isDisposed());
  session->open(ClientProfile(u"Bob"_s), ClientHistory::empty, u"bob@example.com"_s);
  scope.flush();
  EXPECT_TRUE(coordinator->isDisposed());
  // The repository holds nothing under "a", so a read would end in FileSystemError; the
  // cancellation shows that the coordinator refused first.
  EXPECT_TRUE(velmo::test::failsWith<MediaImageCancelled>(coordinator->decode(
      test::imageAttachment(u"a"_s), {40, 40, MediaBoxFit::contain, 4096, 4194304},
      std::make_shared<MediaImageCancellation>())));
}

TEST(MediaImageProviders, TheAccountsCoordinatorIsTheOneOfItsStore) {
  const auto repository = std::make_shared<test::MemoryAttachmentRepository>();
  state::ProviderScope scope(
      {attachmentRepositoryProvider.overrideWithValue(std::shared_ptr<AttachmentRepository>(repository))});
  auto subscription = scope.subscribe(mediaImageCoordinatorProvider, [](const auto&) {});
  EXPECT_EQ(subscription.read(), scope.read(mediaImageCoordinatorForRepositoryProvider(repository)));
  // A count of 1 after both reads shows that the two providers lead to one registered coordinator.
  EXPECT_EQ(scope.read(cache::cacheRegistryProvider)->memoryCacheCount(), 1);
}

}  // namespace
}  // namespace velmo::chats::media
