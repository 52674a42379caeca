/*
 * Moves encoding onto one thread that takes chunks from a mutex-guarded queue in feeding order.
 * Finishing lets the thread empty the queue before it closes the encoder and completes the
 * promise, while aborting clears the queue and joins the thread. After three chunks and a finish,
 * for example, the loop writes on three turns and completes on the fourth.
 */
#include "core/media/recording/encoding_worker.h"

#include <utility>

namespace velmo::media {

// The thread is the last member declared, so everything run() uses exists before it starts.
EncodingWorker::EncodingWorker(std::unique_ptr<M4aAacEncoder> encoder)
    : _encoder(std::move(encoder)), _thread([this] { run(); }) {}

EncodingWorker::~EncodingWorker() { abort(); }

void EncodingWorker::feed(QByteArray samples) {
  {
    std::lock_guard lock(_mutex);
    if (_finishing || _aborted) return;
    _queue.push_back(std::move(samples));
  }
  _wake.notify_one();
}

async::SharedFuture<void> EncodingWorker::finish() {
  {
    std::lock_guard lock(_mutex);
    if (!_finishing && !_aborted) {
      _finishing = true;
      _finished = _done.future();
    }
  }
  _wake.notify_one();
  // Invalid only when abort() came before any finish().
  if (!_finished.isValid()) {
    return async::SharedFuture<void>::failed(std::make_exception_ptr(StateError(QStringLiteral("Encoding aborted"))));
  }
  return _finished;
}

void EncodingWorker::abort() {
  {
    std::lock_guard lock(_mutex);
    _aborted = true;
    _queue.clear();
  }
  _wake.notify_one();
  // Not joinable on a second call, such as the destructor's after an explicit abort().
  if (_thread.joinable()) _thread.join();
}

void EncodingWorker::run() {
  std::exception_ptr error;
  bool completed = false;
  for (;;) {
    QByteArray samples;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _aborted || _finishing || !_queue.empty(); });
      if (_aborted) break;
      if (!_queue.empty()) {
        samples = std::move(_queue.front());
        _queue.pop_front();
      } else {
        completed = true;  // finishing, and everything fed is written
      }
    }
    try {
      if (completed) {
        if (!error) _encoder->finish();
      } else if (!error) {
        _encoder->write(samples);
      }
    } catch (...) {
      // Later chunks are still taken off the queue but no longer written, and the encoder's
      // finish() is skipped.
      if (!error) error = std::current_exception();
    }
    if (completed) break;
  }
  // Completed here, on this thread: the awaiter resumes on its own thread's event loop.
  bool awaited;
  {
    std::lock_guard lock(_mutex);
    awaited = _finishing;
  }
  if (!awaited) return;
  // An abort() that overtook a pending finish() still completes the future, as a failure.
  if (!completed) {
    _done.setException(std::make_exception_ptr(StateError(QStringLiteral("Encoding aborted"))));
  } else if (error) {
    _done.setException(error);
  } else {
    _done.setValue();
  }
}

}  // namespace velmo::media
