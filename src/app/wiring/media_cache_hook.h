#pragma once

#include "core/state/providers.h"

namespace velmo::app {

// The media file cache behind the shell's cache hook: while a page that needs it is shown (the
// storage settings page), the session's media file cache exists and is registered with the cache
// registry, so that the page shows its size and clears it.
state::Override mediaFileCacheHookOverride();

}  // namespace velmo::app
