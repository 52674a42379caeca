/*
 * Reads content URIs through a worker that is created on first use, with one session open at a
 * time. open takes the turn or waits for a permit, reads and the close go through the job's serial
 * chain, and closing passes the turn on to the next waiting job. The coroutines hold the shared
 * State themselves, so work in flight can outlast the reader object. The worker, a job's close and
 * the disposal are kept as shared futures, which later callers join.
 */
#include "features/chats/application/media/mobile/android_saf_reader.h"

#include "core/async/serial_chain.h"
#include "core/errors/errors.h"

#include <deque>
#include <set>

namespace velmo::chats {

// One content URI being read for one input. Its actions run one after another.
class SafReadJob {
 public:
  explicit SafReadJob(int id) : id(id) {}
  const int id;
  bool open = false;
  bool cancelled = false;
  // Present only for a job that had to wait. It completes when the turn comes and also when
  // disposal ends the wait, so open checks cancelled after waking.
  std::optional<async::SharedPromise<void>> permit;
  async::SharedPromise<void> closed;
  async::SerialChain actions;
  async::SharedFuture<void> closeFuture;
};

struct AndroidSafReader::State {
  WorkerFactory factory;
  std::set<std::shared_ptr<SafReadJob>> jobs;
  std::deque<std::shared_ptr<SafReadJob>> waiting;
  // The job that may use the worker's session, from the moment it gets the turn until closeJob has
  // run; null when there is none.
  std::shared_ptr<SafReadJob> turn;
  async::SharedFuture<std::shared_ptr<AndroidSafWorker>> worker;
  async::SharedFuture<void> disposed;
  int nextJobId = 0;
};

namespace {

using ReaderState = AndroidSafReader::State;

async::SharedFuture<std::shared_ptr<AndroidSafWorker>> workerOf(const std::shared_ptr<ReaderState>& state) {
  // Callers that overlap await the same stored future, so no second worker is started while the
  // first is still coming up.
  if (!state->worker.isValid()) state->worker = async::share(state->factory());
  return state->worker;
}

// The job no longer holds (or waits for) the turn; the next waiting job gets it.
void passTurn(const std::shared_ptr<ReaderState>& state, const std::shared_ptr<SafReadJob>& job) {
  // A job that is still waiting is only dropped from the queue. With A holding the turn and B and
  // C waiting, closing B leaves A in place and C next, while closing A gives B the turn.
  std::erase(state->waiting, job);
  if (state->turn != job) return;
  state->turn.reset();
  while (!state->waiting.empty() && !state->turn) {
    state->turn = state->waiting.front();
    state->waiting.pop_front();
    if (state->turn->permit && !state->turn->permit->isCompleted()) state->turn->permit->setValue();
  }
}

QCoro::Task<void> closeJob(std::shared_ptr<ReaderState> state, std::shared_ptr<SafReadJob> job) {
  auto action = [state, job]() -> QCoro::Task<void> {
    // A failure is held back until the job is out of the set and the turn has moved on; thrown
    // earlier, it would leave the waiting jobs stuck.
    std::exception_ptr failure;
    try {
      // A job that never opened has no session to close, and calling workerOf for it could start a
      // worker for nothing.
      if (job->open) {
        const async::SharedFuture<std::shared_ptr<AndroidSafWorker>> pending = workerOf(state);
        const std::shared_ptr<AndroidSafWorker> worker = co_await pending;
        co_await worker->close(job->id);
        job->open = false;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    state->jobs.erase(job);
    passTurn(state, job);
    if (!job->closed.isCompleted()) job->closed.setValue();
    if (failure) std::rethrow_exception(failure);
  };
  co_await job->actions.run(std::move(action));
}

QCoro::Task<void> disposeReader(std::shared_ptr<ReaderState> state) {
  // A copy, because each close erases its job from the set being walked.
  const std::set<std::shared_ptr<SafReadJob>> jobs = state->jobs;
  std::vector<async::SharedFuture<void>> closes;
  for (const auto& job : jobs) {
    // Set before the permit completes, so the resumed open fails instead of starting a session.
    job->cancelled = true;
    if (job->permit && !job->permit->isCompleted()) job->permit->setValue();
    if (!job->closeFuture.isValid()) job->closeFuture = async::share(closeJob(state, job));
    closes.push_back(job->closeFuture);
  }
  // The remaining closes are still awaited after one fails, so that the worker is ended after
  // them; only the first failure is kept.
  std::exception_ptr first;
  for (const auto& close : closes) {
    try {
      co_await close;
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  // Uses the stored future and not workerOf, which would start a worker just to end it.
  if (state->worker.isValid()) {
    const async::SharedFuture<std::shared_ptr<AndroidSafWorker>> pending = state->worker;
    const std::shared_ptr<AndroidSafWorker> worker = co_await pending;
    co_await worker->dispose();
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace

AndroidSafReader::AndroidSafReader(WorkerFactory factory) : _state(std::make_shared<State>()) {
  _state->factory = factory ? std::move(factory) : []() -> QCoro::Task<std::shared_ptr<AndroidSafWorker>> {
    co_return co_await BackgroundSafWorker::create(std::make_shared<UnavailableSafPlatformDocuments>());
  };
}

AndroidSafReader::~AndroidSafReader() {
  if (!_state->disposed.isValid()) dispose();
}

bool AndroidSafReader::hasStartedWorker() const { return _state->worker.isValid(); }
bool AndroidSafReader::isDisposed() const { return _state->disposed.isValid(); }

QCoro::Task<std::optional<qint64>> AndroidSafReader::length(QString uri) {
  const std::shared_ptr<State> state = _state;
  if (state->disposed.isValid()) throw StateError(QStringLiteral("SAF reader has been disposed"));
  const async::SharedFuture<std::shared_ptr<AndroidSafWorker>> pending = workerOf(state);
  const std::shared_ptr<AndroidSafWorker> worker = co_await pending;
  // Job id 0 stands for no job, since open numbers jobs from 1. A length query takes no turn.
  const SafResponse response = co_await worker->request(SafOperation::length, 0, std::move(uri));
  co_return response.length;
}

QCoro::Task<std::shared_ptr<SafReadJob>> AndroidSafReader::open(QString uri, int bufferSize) {
  const std::shared_ptr<State> state = _state;
  if (state->disposed.isValid()) throw StateError(QStringLiteral("SAF reader has been disposed"));
  auto job = std::make_shared<SafReadJob>(++state->nextJobId);
  state->jobs.insert(job);
  if (state->turn) {
    job->permit.emplace();
    state->waiting.push_back(job);
    const async::SharedFuture<void> permit = job->permit->future();
    co_await permit;
  } else {
    state->turn = job;
  }
  std::exception_ptr failure;
  if (job->cancelled) {
    failure = std::make_exception_ptr(StateError(QStringLiteral("SAF read job cancelled")));
  } else {
    try {
      const async::SharedFuture<std::shared_ptr<AndroidSafWorker>> pending = workerOf(state);
      const std::shared_ptr<AndroidSafWorker> worker = co_await pending;
      const SafResponse response = co_await worker->request(SafOperation::open, job->id, std::move(uri), bufferSize);
      Q_UNUSED(response);
      job->open = true;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    // The caller never receives a job whose open failed, so it is closed here to release the turn.
    // The close is not awaited, and the open failure is what the caller gets.
    if (!job->closeFuture.isValid()) job->closeFuture = async::share(closeJob(state, job));
    std::rethrow_exception(failure);
  }
  co_return job;
}

QCoro::Task<QByteArray> AndroidSafReader::read(std::shared_ptr<SafReadJob> job) {
  const std::shared_ptr<State> state = _state;
  auto action = [state, job]() -> QCoro::Task<QByteArray> {
    // Checked inside the action and not before queueing it, so a read that was queued behind a
    // close finds the session closed.
    if (job->cancelled || !job->open) throw StateError(QStringLiteral("SAF read job cancelled"));
    const async::SharedFuture<std::shared_ptr<AndroidSafWorker>> pending = workerOf(state);
    const std::shared_ptr<AndroidSafWorker> worker = co_await pending;
    const SafResponse response = co_await worker->request(SafOperation::read, job->id);
    co_return response.bytes.value_or(QByteArray());
  };
  co_return co_await job->actions.run(std::move(action));
}

async::SharedFuture<void> AndroidSafReader::close(std::shared_ptr<SafReadJob> job) {
  if (!job->closeFuture.isValid()) job->closeFuture = async::share(closeJob(_state, job));
  return job->closeFuture;
}

async::SharedFuture<void> AndroidSafReader::dispose() {
  if (!_state->disposed.isValid()) _state->disposed = async::share(disposeReader(_state));
  return _state->disposed;
}

}  // namespace velmo::chats
