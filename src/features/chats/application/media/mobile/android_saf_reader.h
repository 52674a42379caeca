#pragma once

#include "core/async/shared_future.h"
#include "features/chats/application/media/mobile/background_saf_worker.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

class SafReadJob;

// Reads documents behind content URIs through the storage-access worker. The worker is started
// by the first job that needs it and ended by `dispose`; a reader that never opened a job never
// starts one (always so on the desktop, which has no content URIs). The worker serves one read
// session at a time, so jobs take turns: a job opened while another is open waits until that
// one is closed.
class AndroidSafReader {
 public:
  using WorkerFactory = std::function<QCoro::Task<std::shared_ptr<AndroidSafWorker>>()>;

  // Without a factory, the background worker over the platform's documents.
  explicit AndroidSafReader(WorkerFactory factory = {});
  ~AndroidSafReader();
  AndroidSafReader(const AndroidSafReader&) = delete;
  AndroidSafReader& operator=(const AndroidSafReader&) = delete;

  // The document's length, when known.
  QCoro::Task<std::optional<qint64>> length(QString uri);
  // Waits for its turn, then opens a read session on `uri`. StateError "SAF reader has been
  // disposed" after dispose, "SAF read job cancelled" when the reader was disposed meanwhile.
  QCoro::Task<std::shared_ptr<SafReadJob>> open(QString uri, int bufferSize = 65536);
  // The next chunk; empty once the document has been read to its end.
  QCoro::Task<QByteArray> read(std::shared_ptr<SafReadJob> job);
  // Closes the job's session (once; every call returns the same future) and gives the turn on.
  async::SharedFuture<void> close(std::shared_ptr<SafReadJob> job);
  // Cancels and closes every job, then ends the worker if one was started. Idempotent: every
  // call returns the first call's future; fails with the first close failure.
  async::SharedFuture<void> dispose();

  bool hasStartedWorker() const;
  bool isDisposed() const;

  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace velmo::chats
