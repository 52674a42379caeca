#pragma once

namespace velmo::platform {

// The process's allocator policy; set once at start-up, before any window or media player exists.
//
// Large blocks (decoded pictures, video frames, scene graph images) are mapped on their own and
// handed back to the system when they are freed. glibc otherwise raises its mapping threshold
// after each such block is freed and serves the next ones from its heaps, one per thread that
// allocates: every player brings decoder threads of its own, and a heap keeps the pages of freed
// frames resident for the life of the process. A gallery paged back and forth past a video then
// grew by the pictures and frames it had once shown.
void applyMemoryPolicy();

// The size from which a block is mapped on its own, in bytes.
inline constexpr int kSeparatelyMappedBytes = 256 * 1024;

}  // namespace velmo::platform
