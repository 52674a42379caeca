#include "core/platform/memory_policy.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmo::platform {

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
  QTimer::singleShot(0, [] {
    pending = false;
    releaseFreedMemory();
  });
}

}  // namespace velmo::platform
