/*
 * Connects a media file cache to the session: account id, repository and cache policy flow in, and
 * changes of the usage figures flow back to the cache registry. The watched inputs decide when a
 * new cache is built, while the services that are only read do not. Callbacks hold the registry
 * weakly and skip it once it is gone.
 */
#include "features/chats/data/media/cache/media_file_cache_provider.h"

#include "core/cache/cache_providers.h"
#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"
#include "core/session/client_session.h"
#include "core/storage/storage_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/data/media/cache/media_cache_reporting.h"

namespace velmo::chats {
namespace {

// Narrows the session watch to the account id, the only part of the session the cache is built
// from.
std::optional<QString> accountIdOf(const ClientSessionPtr& session) {
  if (!session) return std::nullopt;
  return session->accountId();
}

// The saved policy once it has loaded; until then nothing is removed for size or age.
cache::CachePolicy startingPolicy(state::Ref& ref) {
  const state::AsyncValue<cache::CachePolicy> saved = ref.read(cache::cachePolicyControllerProvider);
  // A reload that still carries an earlier value does not count as unloaded and goes on to the
  // effective policy.
  if (saved.isLoading() && !saved.hasValue()) return {cache::CacheLimit::unlimited, cache::CacheRetention::forever};
  return ref.read(cache::effectiveCachePolicyProvider);
}

// A policy application that the end of the session overtook is no failure worth reporting.
QCoro::Task<void> applyPolicy(std::shared_ptr<cache::CacheRegistry> registry, std::weak_ptr<MediaFileCache> files,
                              cache::CachePolicy policy) {
  // The listener that starts this task does not await it, so a failure has to be caught here.
  try {
    co_await registry->applyPolicy(policy);
  } catch (...) {
    const std::shared_ptr<MediaFileCache> cache = files.lock();
    if (!cache || !cache->isDisposed()) {
      ErrorReporter::report(std::current_exception(), QStringLiteral("media cache policy"));
    }
  }
}

}  // namespace

const state::Provider<std::shared_ptr<MediaFileCache>> mediaFileCacheProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<MediaFileCache> {
      const std::shared_ptr<cache::CacheRegistry> registry = ref.watch(cache::cacheRegistryProvider);
      std::shared_ptr<AttachmentRepository> repository = ref.watch(attachmentRepositoryProvider);
      std::optional<QString> accountId = ref.watch(sessionControllerProvider, accountIdOf);
      MediaFileCache::Services services{std::move(repository), ref.read(storage::appDirectoriesProvider),
                                        ref.read(platform::clockProvider), ref.read(platform::timerServiceProvider),
                                        ref.read(mediaFileOpenerProvider)};
      const std::weak_ptr<cache::CacheRegistry> weakRegistry = registry;
      // The cache keeps this callback, so a strong pointer in it would let the cache keep the
      // registry alive.
      auto cache = MediaFileCache::create(std::move(services), std::move(accountId), startingPolicy(ref), [weakRegistry] {
        if (const auto registry = weakRegistry.lock()) registry->notifyChanged();
      });
      registry->registerFiles(cache);
      ref.listen(cache::cachePolicyControllerProvider,
                 [weakRegistry, files = std::weak_ptr<MediaFileCache>(cache)](
                     const state::AsyncValue<cache::CachePolicy>& next) {
                   // Loading and error states leave the policy in force untouched.
                   if (!next.isData()) return;
                   if (const auto registry = weakRegistry.lock()) applyPolicy(registry, files, next.value());
                 });
      // The strong capture keeps the cache alive until this runs. Unregistering comes before
      // dispose(), which refuses new work at once; its task waits for open leases, so it goes to
      // the failure reporter instead of being awaited.
      ref.onDispose([weakRegistry, cache] {
        if (const auto registry = weakRegistry.lock()) registry->unregisterFiles(cache);
        reportMediaCacheFailure(cache->dispose(), QStringLiteral("media cache disposal"));
      });
      return cache;
    }};

}  // namespace velmo::chats
