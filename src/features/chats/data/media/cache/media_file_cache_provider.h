#pragma once

#include "core/state/providers.h"
#include "features/chats/data/media/cache/media_file_cache.h"

#include <memory>

namespace velmo::chats {

// The session's media file cache: for the signed-in account (none makes a cache without an
// account), over the session's asset store, registered with the cache registry so that the
// storage settings page shows and clears it. It starts with the saved cache policy, or without
// any limit while that has not loaded yet, and takes every later policy through the registry. A
// new account or asset store builds a new cache; the old one is unregistered and disposed, and
// the new one opens the account's directory only after the old one has let go of it.
extern const state::Provider<std::shared_ptr<MediaFileCache>> mediaFileCacheProvider;

}  // namespace velmo::chats
