#pragma once

#include <QString>

#include <functional>

namespace velmo::platform {

// Files this process keeps directly in its temporary directory (a voice recording, a clipboard
// image) are claimed while in use; a sweep never takes a claimed file, however old it is.
void claimTemporaryFile(const QString& path);
void releaseTemporaryFile(const QString& path);

// Deletes what a run that ended early (a crash, a killed process) left directly in `directory`:
// the regular files of this user (never a link or a directory) whose name `owned` accepts, last
// modified at or before `cutoffMicros` (since the Unix epoch) and not claimed. A file that cannot
// be deleted is left for a later sweep, and a missing directory has nothing to sweep. Blocks:
// run it in a worker.
void removeExpiredTemporaryFiles(const QString& directory, const std::function<bool(const QString& name)>& owned,
                                 qint64 cutoffMicros);

}  // namespace velmo::platform
