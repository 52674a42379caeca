/*
 * Answers the shell's cache hook with the chats feature's media file cache; watching it makes the
 * hook follow a replaced cache.
 */
#include "app/wiring/media_cache_hook.h"

#include "core/cache/cache_providers.h"
#include "features/chats/data/media/cache/media_file_cache_provider.h"

namespace velmo::app {

state::Override mediaFileCacheHookOverride() {
  return cache::mediaFileCacheHookProvider.overrideWith(
      [](state::Ref& ref) -> std::shared_ptr<cache::ManagedFileCache> {
        return ref.watch(chats::mediaFileCacheProvider);
      });
}

}  // namespace velmo::app
