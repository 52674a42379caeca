#pragma once

#include "core/async/shared_future.h"
#include "core/media/recording/m4a_aac_encoder.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace velmo::media {

// Runs an encoder on a thread of its own, so that a recording's samples are encoded and written
// while the capture goes on. Samples are queued in the order they are fed. Use it from one thread.
class EncodingWorker {
 public:
  explicit EncodingWorker(std::unique_ptr<M4aAacEncoder> encoder);
  // Aborts when not finished.
  ~EncodingWorker();
  EncodingWorker(const EncodingWorker&) = delete;
  EncodingWorker& operator=(const EncodingWorker&) = delete;

  // Ignored after finish() or abort().
  void feed(QByteArray samples);
  // Encodes everything fed, completes the file and ends the thread. Fails with the first error of
  // the encoder (an error while feeding is kept for this). Later calls return the same future.
  async::SharedFuture<void> finish();
  // Drops what is queued and ends the thread; the file is closed incomplete. Returns once the
  // thread has ended (at most one chunk's encoding later).
  void abort();

 private:
  void run();

  std::unique_ptr<M4aAacEncoder> _encoder;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<QByteArray> _queue;
  bool _finishing = false;
  bool _aborted = false;
  async::SharedPromise<void> _done;
  async::SharedFuture<void> _finished;
  std::thread _thread;
};

}  // namespace velmo::media
