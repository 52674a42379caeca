/*
 * Runs one playback as coroutines over a shared LifecycleState, which they hold by shared pointer
 * and so can outlive the QObject that started them. The constructor starts initialize(), which
 * gets a path, makes the engine, opens the file, restores the snapshot and then requests a start
 * through the coordinator. close(), dispose(), a failed action and a terminal engine error all
 * meet in closePlayback(), which ends the waits and starts one release. That release lets the
 * start-up settle, then frees the engine before the files. Steps that several callers may ask for
 * are kept as shared futures, so later callers join the first run.
 */
#include "features/chats/application/media/playback/media_playback_lifecycle.h"

#include "core/media/playback_waits.h"
#include "core/platform/memory_policy.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>

Q_LOGGING_CATEGORY(lcMediaLifecycle, "velmo.media.lifecycle")

namespace velmo::chats::media {

using velmo::media::completionOf;
using velmo::media::waitBoth;
using velmo::media::waitUnlessCancelled;

namespace detail {

struct LifecycleState {
  MediaPlaybackLifecycle::Inputs inputs;
  QPointer<MediaPlaybackLifecycle> notifier;  // cleared by dispose()

  std::shared_ptr<MediaPlaybackEngine> engine;
  QMetaObject::Connection engineErrors;
  // Completed by the first closePlayback(); it ends the readiness wait of openReadyMedia() before
  // the time limit.
  async::SharedPromise<void> closeSignal;
  async::SharedFuture<void> initialization;
  MediaPlaybackSnapshot current;
  MediaPreviewFilePtr previewFile;
  // Set as soon as open() is called, so that the disposal can wait for an open that is still
  // running.
  std::optional<async::SharedFuture<void>> nativeOpen;

  bool foreground = true;
  bool sectionActive = true;
  bool ready = false;
  bool closed = false;
  bool failed = false;
  // True only after the engine's dispose() succeeded. The files and the detach from the
  // coordinator depend on it.
  bool engineReleased = false;
  bool disposed = false;

  std::optional<async::SharedFuture<MediaPlaybackSnapshot>> release;
  std::optional<async::SharedFuture<void>> engineRelease;
  std::optional<async::SharedFuture<void>> nativeDisposal;
  bool nativeDisposalFailed = false;
  std::optional<async::SharedFuture<void>> filesRelease;

  void notify() {
    if (!disposed && notifier) emit notifier->changed();
  }
};

}  // namespace detail

namespace {

using State = std::shared_ptr<detail::LifecycleState>;

void diagnose(const char* what, std::exception_ptr error) {
  qCDebug(lcMediaLifecycle).noquote() << QString::fromLatin1(what) + errorTypeName(error);
}

async::SharedFuture<MediaPlaybackSnapshot> closePlayback(const State& s);
QCoro::Task<void> runAction(State s, MediaPlaybackLifecycle::Action action);

// Must run before the engine is disposed, and callers use it only once ready, when the initial
// snapshot has been restored. In the background or after a failure the result says not playing,
// even if the engine still reports playing.
void captureSnapshot(const State& s) {
  MediaPlaybackSnapshot snapshot = s->engine->snapshot();
  if (!s->foreground || s->failed) snapshot.playing = false;
  s->current = snapshot;
}

QCoro::Task<void> pausePlayback(State s) {
  if (s->engine) co_await s->engine->pause();
}

// Pauses the engine and disposes it once the native open has settled. A failed pause is passed
// on after the disposal; a failed disposal leaves the engine not released.
QCoro::Task<void> disposeNativeEngine(State s) {
  if (s->nativeOpen) {
    const async::SharedFuture<void> open = *s->nativeOpen;
    try {
      co_await open;
    } catch (...) {
      diagnose("Native media open failed: ", std::current_exception());
    }
  }
  const std::shared_ptr<MediaPlaybackEngine> engine = s->engine;
  std::exception_ptr pauseFailure;
  try {
    co_await engine->pause();
  } catch (...) {
    pauseFailure = std::current_exception();
  }
  co_await engine->dispose();
  // Not reached when dispose() throws, which is how callers tell a failed disposal from a mere
  // failed pause.
  s->engineReleased = true;
  // The player's decoder frames and buffers are free now: their pages go back to the system.
  platform::releaseFreedMemorySoon();
  if (pauseFailure) std::rethrow_exception(pauseFailure);
}

// The one disposal of the engine, shared by the release and a hand-off that reaches a closed
// playback. A failed disposal may be tried again by a later caller.
QCoro::Task<void> nativeDispose(State s) {
  if (!s->nativeDisposal || s->nativeDisposalFailed) {
    // The state is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures live in the lambda object, which can be gone before the coroutine ends.
    auto disposing = [](State state) -> QCoro::Task<void> {
      try {
        co_await disposeNativeEngine(state);
      } catch (...) {
        // If only the pause threw, the engine is released and this stays false: later callers join
        // the same future. If dispose() threw, it becomes true and the next caller starts a new
        // attempt.
        state->nativeDisposalFailed = !state->engineReleased;
        throw;
      }
    };
    // Cleared before the attempt starts, because the coroutine runs at once and may already set it
    // again.
    s->nativeDisposalFailed = false;
    s->nativeDisposal = async::share(disposing(s));
  }
  const async::SharedFuture<void> disposal = *s->nativeDisposal;
  co_await disposal;
}

// Call only when no engine can still read the file. The two releases are reported separately, so a
// failing preview file does not keep the lease held.
QCoro::Task<void> releaseFiles(State s) {
  if (!s->filesRelease) {
    auto releasing = [](State state) -> QCoro::Task<void> {
      if (state->previewFile) {
        try {
          co_await state->previewFile->release();
        } catch (...) {
          ErrorReporter::report(std::current_exception(), QStringLiteral("media preview file release"));
        }
      }
      if (state->inputs.lease) {
        try {
          co_await state->inputs.lease->release();
        } catch (...) {
          ErrorReporter::report(std::current_exception(), QStringLiteral("media file lease release"));
        }
      }
    };
    s->filesRelease = async::share(releasing(s));
  }
  const async::SharedFuture<void> release = *s->filesRelease;
  co_await release;
}

// Unlike nativeDispose() this runs once per playback, and a failure is reported, not thrown.
// Callers must therefore look at engineReleased to learn whether the engine is gone.
QCoro::Task<void> releaseEngine(State s) {
  if (!s->engineRelease) {
    auto releasing = [](State state) -> QCoro::Task<void> {
      if (state->ready) captureSnapshot(state);
      try {
        co_await nativeDispose(state);
      } catch (...) {
        ErrorReporter::report(std::current_exception(), QStringLiteral("media playback engine release"));
      }
    };
    s->engineRelease = async::share(releasing(s));
  }
  const async::SharedFuture<void> release = *s->engineRelease;
  co_await release;
}

QCoro::Task<void> releaseResources(State s) {
  if (s->engine && !s->engineReleased) co_await releaseEngine(s);
  // Asked again because the disposal above may have failed; the preview file and the lease then
  // stay held for the engine that still exists.
  if (!s->engine || s->engineReleased) co_await releaseFiles(s);
}

// Called by the coordinator when another item starts.
QCoro::Task<void> pauseForHandoff(State s) {
  if (!s->engine || s->engineReleased) co_return;
  // An open playback only pauses and keeps its engine. A closed one that still has an engine is
  // joined in its disposal, or has a failed disposal tried again.
  if (!s->closed) {
    co_await s->engine->pause();
    co_return;
  }
  if (s->ready) captureSnapshot(s);
  try {
    co_await nativeDispose(s);
  } catch (...) {
    // It stays the coordinator's owner: the next hand-off tries again.
    ErrorReporter::report(std::current_exception(), QStringLiteral("media playback engine release"));
    co_return;
  }
  co_await releaseFiles(s);
}

// Used twice for a start: in play() before the coordinator is asked, and as the check given to it,
// since the state can change in between.
bool mayStart(const detail::LifecycleState& s) { return !s.disposed && !s.closed && s.foreground && s.sectionActive; }

QCoro::Task<void> play(State s) {
  if (!s->engine || !mayStart(*s)) co_return;
  const std::shared_ptr<MediaPlaybackCoordinator> coordinator = s->inputs.coordinator;
  const std::shared_ptr<MediaPlaybackEngine> engine = s->engine;
  // Holds the state strongly, so an engine still to be disposed stays reachable for as long as
  // this action is kept. The check below holds it weakly and answers false once the state is gone.
  MediaPlaybackCoordinator::Action handOff = [s] { return pauseForHandoff(s); };
  MediaPlaybackCoordinator::Check check = [weak = std::weak_ptr(s)] {
    const State state = weak.lock();
    return state && mayStart(*state);
  };
  MediaPlaybackCoordinator::Action start = [engine] { return engine->play(); };
  co_await coordinator->activate(s.get(), std::move(handOff), std::move(check), std::move(start));
}

void handleEngineFailure(const State& s, const QString& text) {
  if (s->disposed || s->closed || s->failed) return;
  if (s->engine && !MediaPlaybackEngine::isTerminalError(text)) return;
  s->failed = true;
  // Listeners hear of the failure before the close begins: isFailed() is already true, isClosed()
  // not yet.
  s->notify();
  s->current.playing = false;
  closePlayback(s);
}

QCoro::Task<QString> preparePath(State s) {
  if (s->inputs.path) co_return *s->inputs.path;
  const std::shared_ptr<MediaPreviewFiles> files = s->inputs.previewFiles;
  const MediaPreviewFilePtr file = co_await files->prepare(s->inputs.bytes);
  // Stored even if the playback was closed meanwhile: initializeEngine() then stops, and the
  // release waiting for it finds the file here.
  s->previewFile = file;
  co_return file->path();
}

// Opens the file and waits until it reports a positive duration, the close signal fires or 8 s
// pass (the limit runs from before the open).
QCoro::Task<void> openReadyMedia(State s, std::shared_ptr<MediaPlaybackEngine> engine, QString path) {
  async::SharedPromise<void> readiness;
  // The close that a terminal error also starts must not hide why the open failed.
  auto terminal = std::make_shared<bool>(false);
  // Both signals are connected before open(), so that one emitted during the open is not lost.
  const QMetaObject::Connection durations =
      QObject::connect(engine.get(), &MediaPlaybackEngine::durationChanged, engine.get(),
                       [readiness](qint64 duration) mutable {
                         if (duration > 0 && !readiness.isCompleted()) readiness.setValue();
                       });
  const QMetaObject::Connection errors = QObject::connect(
      engine.get(), &MediaPlaybackEngine::errorOccurred, engine.get(),
      [readiness, terminal](const QString& text) mutable {
        // The handler from initializeEngine() was connected earlier and runs first, firing the
        // close signal. The wait may then end as a plain close, and only this flag still tells
        // that the media failed.
        if (MediaPlaybackEngine::isTerminalError(text)) *terminal = true;
        if (MediaPlaybackEngine::isTerminalError(text) && !readiness.isCompleted()) {
          readiness.setException(std::make_exception_ptr(MediaPlaybackFailure(QStringLiteral("Local media could not be loaded"))));
        }
      });
  const async::SharedFuture<void> ready = completionOf(
      waitUnlessCancelled(readiness.future(), s->closeSignal.future(), s->inputs.timers,
                          MediaPlaybackLifecycle::kReadinessLimitMs, QStringLiteral("Local media reported no duration")));
  const async::SharedFuture<void> open = completionOf(engine->open(path));
  s->nativeOpen = open;
  // The duration may be known already with no further signal to come; without this the wait could
  // run into its limit.
  if (engine->duration() > 0 && !readiness.isCompleted()) readiness.setValue();
  std::exception_ptr failure;
  try {
    co_await waitBoth(open, ready);
  } catch (...) {
    failure = std::current_exception();
  }
  QObject::disconnect(durations);
  QObject::disconnect(errors);
  // Settles the promise where neither signal did, as after a timeout or a close, so that nothing
  // keeps waiting on it.
  if (!readiness.isCompleted()) readiness.setValue();
  if (*terminal) throw MediaPlaybackFailure(QStringLiteral("Local media could not be loaded"));
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> initializeEngine(State s) {
  const QString path = co_await preparePath(s);
  if (s->disposed || s->closed) co_return;
  const std::shared_ptr<MediaPlaybackEngine> engine = s->inputs.engineFactory(s->inputs.video);
  // The state owns the engine, and the engine's connection owns this lambda; a strong capture
  // would close that circle and keep all of them alive.
  s->engineErrors = QObject::connect(engine.get(), &MediaPlaybackEngine::errorOccurred, engine.get(),
                                     [weak = std::weak_ptr(s)](const QString& text) {
                                       if (const State state = weak.lock()) handleEngineFailure(state, text);
                                     });
  s->engine = engine;
  s->notify();
  co_await openReadyMedia(s, engine, path);
  if (s->closed) co_return;
  co_await engine->restore(s->inputs.initialSnapshot);
  if (s->closed) co_return;
  s->ready = true;
  // Here `playing` is still the wish set by the constructor. Losing the foreground or the section
  // during start-up cleared it, so the item then stays paused even if both are back by now.
  if (s->current.playing && s->foreground) {
    // Requested, not awaited: a failing start fails the playback like any action.
    auto start = [s]() { return play(s); };
    // Awaiting this could hang: after a failing start runAction() waits for the release, which
    // itself waits for this start-up to end.
    runAction(s, std::move(start));
  }
}

QCoro::Task<void> initialize(State s) {
  std::exception_ptr failure;
  try {
    co_await initializeEngine(s);
  } catch (...) {
    // Kept for later because co_await is not allowed inside a catch block.
    failure = std::current_exception();
  }
  if (!failure) co_return;
  s->failed = true;
  s->current.playing = false;
  // Frees the resources directly instead of awaiting closePlayback(), whose release waits for this
  // very coroutine.
  co_await releaseResources(s);
  std::rethrow_exception(failure);
}

QCoro::Task<MediaPlaybackSnapshot> releasePlayback(State s) {
  QObject::disconnect(s->engineErrors);
  const async::SharedFuture<void> initialization = s->initialization;
  try {
    // Waits for the start-up to settle, so that no engine or preview file can appear after the
    // release has looked for them.
    co_await initialization;
  } catch (...) {
    diagnose("Media initialization failed: ", std::current_exception());
  }
  co_await releaseResources(s);
  // After a failed disposal the playback stays with the coordinator, whose next hand-off can try
  // again.
  if (!s->engine || s->engineReleased) s->inputs.coordinator->detach(s.get());
  const MediaPlaybackSnapshot snapshot = s->current;
  co_return snapshot;
}

async::SharedFuture<MediaPlaybackSnapshot> closePlayback(const State& s) {
  // Set before the signal fires, so that coroutines woken by it already see the playback as
  // closed.
  s->closed = true;
  if (s->engine) s->engine->cancelPreparation();
  if (!s->closeSignal.isCompleted()) s->closeSignal.setValue();
  if (!s->release) s->release = async::share(releasePlayback(s));
  return *s->release;
}

QCoro::Task<void> runAction(State s, MediaPlaybackLifecycle::Action action) {
  if (s->closed) co_return;
  bool failed = false;
  try {
    co_await action();
  } catch (...) {
    failed = true;
  }
  if (!failed) co_return;
  s->failed = true;
  const async::SharedFuture<MediaPlaybackSnapshot> closing = closePlayback(s);
  try {
    // The release comes first, so `changed` is emitted only after it has ended; its own failure is
    // dropped here.
    co_await closing;
  } catch (...) {
  }
  if (s->disposed) co_return;
  s->failed = true;
  s->notify();
}

}  // namespace

MediaPlaybackLifecycle::MediaPlaybackLifecycle(Inputs inputs, QObject* parent)
    : QObject(parent), _state(std::make_shared<detail::LifecycleState>()) {
  const State& s = _state;
  s->inputs = std::move(inputs);
  s->notifier = this;
  s->foreground = s->inputs.foreground;
  // A paused snapshot with autoplay gives playing = true; in the background the result is false
  // whatever the other two say.
  s->current = s->inputs.initialSnapshot.withPlaying(
      s->inputs.foreground && (s->inputs.initialSnapshot.playing || s->inputs.autoplay));
  // Comes last, because the coroutine runs at once up to its first wait and reads the fields set
  // above.
  s->initialization = async::share(initialize(s));
}

MediaPlaybackLifecycle::~MediaPlaybackLifecycle() { dispose(); }

async::SharedFuture<void> MediaPlaybackLifecycle::initialization() const { return _state->initialization; }
std::shared_ptr<MediaPlaybackEngine> MediaPlaybackLifecycle::engine() const { return _state->engine; }
bool MediaPlaybackLifecycle::isFailed() const { return _state->failed; }
bool MediaPlaybackLifecycle::isClosed() const { return _state->closed; }
bool MediaPlaybackLifecycle::isReady() const { return _state->ready; }
MediaPlaybackSnapshot MediaPlaybackLifecycle::currentSnapshot() const { return _state->current; }

QCoro::Task<void> MediaPlaybackLifecycle::toggle() {
  // A copy of the pointer, as this object may be destroyed while the action is awaited.
  const State s = _state;
  if (s->engine && s->engine->snapshot().playing) {
    co_await s->engine->pause();
  } else {
    co_await play(s);
  }
}

QCoro::Task<void> MediaPlaybackLifecycle::run(Action action) { return runAction(_state, std::move(action)); }

void MediaPlaybackLifecycle::setForeground(bool foreground) {
  _state->foreground = foreground;
  if (foreground) return;
  // Cleared at once, not after the pause, so that a start-up still under way does not start the
  // item when it becomes ready.
  _state->current.playing = false;
  auto pausing = [s = _state] { return pausePlayback(s); };
  runAction(_state, std::move(pausing));
}

void MediaPlaybackLifecycle::setSectionActive(bool active) {
  // Kept apart from `foreground`: a start needs both, so regaining one alone does not allow it.
  _state->sectionActive = active;
  if (active) return;
  _state->current.playing = false;
  auto pausing = [s = _state] { return pausePlayback(s); };
  runAction(_state, std::move(pausing));
}

async::SharedFuture<MediaPlaybackSnapshot> MediaPlaybackLifecycle::close() { return closePlayback(_state); }

void MediaPlaybackLifecycle::dispose() {
  if (_state->disposed) return;
  _state->disposed = true;
  // Cleared before the close starts, so that the release cannot emit through an object being
  // destroyed.
  _state->notifier = nullptr;
  closePlayback(_state);
}

}  // namespace velmo::chats::media

#include "moc_media_playback_lifecycle.cpp"
