#pragma once

namespace velmo::platform {

// The process's allocator policy; set once at start-up, before any window or media player exists.
//
// All threads allocate from one heap. glibc otherwise gives each thread that allocates a heap of
// its own, up to eight per core, and a heap keeps the free space at its end for good: every video
// player brings decoder threads of its own and the decode workers come and go, so a gallery paged
// back and forth past a video grew by the pictures and frames it had once shown, spread over
// heaps that nothing gave back. One heap reuses that space, and releaseFreedMemory() can give it
// back. (Mapping large blocks on their own would give them back too, but then every large block,
// a 25 MiB attachment read again for instance, is mapped and faulted in anew.)
void applyMemoryPolicy();

// Gives the pages of freed memory back to the system. It walks the heap: call it after something
// large went (a video player, the pictures of a gallery's pages), not on every free.
void releaseFreedMemory();

// The same a moment later (once what went with it on other threads has gone too), however often it
// is asked meanwhile. For the GUI thread.
void releaseFreedMemorySoon();

}  // namespace velmo::platform
