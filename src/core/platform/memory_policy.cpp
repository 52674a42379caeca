#include "core/platform/memory_policy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmo::platform {

void applyMemoryPolicy() {
#if defined(__GLIBC__)
  // A fixed threshold also stops glibc from adjusting it (and its trim threshold) at run time.
  mallopt(M_MMAP_THRESHOLD, kSeparatelyMappedBytes);
#endif
}

}  // namespace velmo::platform
