#include "core/platform/memory_policy.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmo::platform {

namespace {
// What goes with a view often goes on other threads a little later (the scene graph frees its
// textures on the render thread, a player's threads end): the walk waits for that.
constexpr int kSettleMs = 300;
}  // namespace

void applyMemoryPolicy() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void releaseFreedMemorySoon() {
  thread_local bool pending = false;
  if (pending) return;
  pending = true;
  QTimer::singleShot(kSettleMs, [] {
    pending = false;
    releaseFreedMemory();
  });
}

}  // namespace velmo::platform
