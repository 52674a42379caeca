/*
 * Plays one attachment at a time through a lazily made engine, with its whole state in a shared
 * struct that the coroutines hold by shared_ptr. toggle chains a startTrack behind the previous
 * start, and stop chains a stopTrack behind the previous stop; a start also waits for the latest
 * stop. Engine signals flow back through the set functions into the state, and notify tells the
 * listeners. The generation counter ties it together: whoever supersedes a start increments it,
 * and the start compares its own number after its waits.
 */
#include "features/chats/application/media/playback/audio_playback_controller.h"

#include "core/async/shared_future.h"
#include "core/errors/errors.h"

#include <QPointer>

#include <exception>
#include <optional>
#include <vector>

namespace velmo::chats::media {

using velmo::media::MediaPlaybackEngine;

namespace detail {

// Everything the controller's coroutines touch: they hold it, never the QObject.
struct AudioPlaybackState {
  std::shared_ptr<MediaFileAccess> files;
  AudioEngineFactory engineFactory;
  std::shared_ptr<MediaPlaybackCoordinator> coordinator;
  std::shared_ptr<MediaPlaybackEngine> engine;
  std::vector<QMetaObject::Connection> engineConnections;
  QMetaObject::Connection lifecycleConnection;

  MessageAttachmentPtr current;
  // The lease on the file of the track last started. Whoever releases it moves it out first, so
  // that no second coroutine can release the same lease.
  MediaFileLeasePtr lease;
  bool loading = false;
  bool playing = false;
  bool completed = false;
  bool failed = false;
  qint64 position = 0;  // milliseconds
  qint64 duration = 0;  // milliseconds
  double speed = 1.0;
  // Example: a start gets 1, stop() moves it to 2, and isCurrent(1) is false from then on, so that
  // start gives its lease back.
  quint64 generation = 0;
  // Stays true when no lifecycle is supplied.
  bool resumed = true;
  bool disposed = false;
  // The tail of the chain of starts; it begins as ready so that the first start has nothing to
  // wait for.
  async::SharedFuture<void> latestStart = async::SharedFuture<void>::ready();
  async::SharedFuture<void> latestStop = async::SharedFuture<void>::ready();
  QPointer<AudioPlaybackController> owner;

  void notify() {
    // The QPointer turns null once the controller is destroyed, while coroutines may still hold
    // this state.
    if (!disposed && owner) emit owner->changed();
  }
  // Not disposed, in the foreground, and no newer operation since `g`.
  bool isCurrent(quint64 g) const { return !disposed && resumed && generation == g; }
  // Clearing `current` makes the next toggle of the same attachment a fresh start instead of a
  // resume.
  void cancelStartup() {
    loading = false;
    current.reset();
    playing = false;
  }
};

}  // namespace detail

namespace {

using StatePtr = std::shared_ptr<detail::AudioPlaybackState>;

// The engine counts in microseconds, the state and the public methods in milliseconds: 2500999
// from the engine becomes 2500 (the rest is cut off), and seek(2500) sends 2500000.
constexpr qint64 kMicrosecondsPerMs = 1000;

bool sameAttachment(const MessageAttachmentPtr& a, const MessageAttachment& b) {
  return a && a->localId() == b.localId() && a->name() == b.name();
}

// Waits for `action`; a failure becomes `failed` instead of reaching the caller.
QCoro::Task<void> runGuarded(StatePtr state, std::function<QCoro::Task<void>()> action) {
  try {
    // `action` is a by-value parameter, so the captures of a lambda coroutine inside it live until
    // this wait ends.
    co_await action();
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("audio playback"));
    // After disposal the failure is still reported, but the state is left alone.
    if (state->disposed) co_return;
    state->failed = true;
    state->notify();
  }
}

QCoro::Task<void> releaseLease(MediaFileLeasePtr lease) {
  if (!lease) co_return;
  QCoro::Task<void> releasing = lease->release();
  co_await std::move(releasing);
}

QCoro::Task<void> stopEngine(std::shared_ptr<MediaPlaybackEngine> engine) {
  // The engine keeps one file open: stopping is pausing it; the next open replaces the file.
  if (engine) co_await engine->pause();
}

void setPlaying(const StatePtr& state, bool playing) {
  state->playing = playing;
  state->notify();
}

// Completion puts the position at the very end, whatever the last position report said. A change
// back to false only lifts the flag, which lets setPosition work again.
void setCompleted(const StatePtr& state, bool completed) {
  state->completed = completed;
  if (completed) {
    state->playing = false;
    state->position = state->duration;
  }
  state->notify();
}

void setPosition(const StatePtr& state, qint64 position) {
  // A position report arriving after completion would pull the display back from the end.
  if (state->completed) return;
  state->position = position / kMicrosecondsPerMs;
  state->notify();
}

void setDuration(const StatePtr& state, qint64 duration) {
  state->duration = duration / kMicrosecondsPerMs;
  // The duration may become known or change after completion; the position then moves along to
  // stay at the end.
  if (state->completed) state->position = state->duration;
  state->notify();
}

void setError(const StatePtr& state) {
  state->failed = true;
  state->notify();
}

// Returns the existing engine or makes and wires one. The engine is stored only after its signals
// are connected.
std::shared_ptr<MediaPlaybackEngine> createEngine(const StatePtr& state) {
  if (state->engine) return state->engine;
  std::shared_ptr<MediaPlaybackEngine> engine = state->engineFactory();
  // Weak, because the state owns the engine and the engine's connections own these handlers: a
  // strong pointer would form a cycle and neither would be freed.
  const std::weak_ptr<detail::AudioPlaybackState> weak = state;
  const auto on = [weak](auto apply) {
    return [weak, apply](auto value) {
      if (const StatePtr current = weak.lock(); current && !current->disposed) apply(current, value);
    };
  };
  MediaPlaybackEngine* raw = engine.get();
  state->engineConnections = {
      QObject::connect(raw, &MediaPlaybackEngine::playingChanged, raw, on(&setPlaying)),
      QObject::connect(raw, &MediaPlaybackEngine::completedChanged, raw, on(&setCompleted)),
      QObject::connect(raw, &MediaPlaybackEngine::positionChanged, raw, on(&setPosition)),
      QObject::connect(raw, &MediaPlaybackEngine::durationChanged, raw, on(&setDuration)),
      QObject::connect(raw, &MediaPlaybackEngine::errorOccurred, raw,
                       on([](const StatePtr& s, const QString&) { setError(s); })),
  };
  state->engine = engine;
  return engine;
}

// Pauses for another player, for pause() and for leaving the foreground. A start still loading is
// superseded and forgotten; a loaded track keeps `current` and its lease, so a later toggle can
// resume it.
QCoro::Task<void> pauseForHandOff(StatePtr state) {
  if (state->loading) {
    ++state->generation;
    state->cancelStartup();
    state->notify();
  }
  if (state->engine) co_await state->engine->pause();
}

// Plays directly without a coordinator, otherwise asks for the slot. The state's address serves as
// the owner identity, the same one releaseAll detaches.
QCoro::Task<void> play(StatePtr state, std::shared_ptr<MediaPlaybackEngine> engine, quint64 generation) {
  if (!state->coordinator) {
    co_await engine->play();
    co_return;
  }
  const std::weak_ptr<detail::AudioPlaybackState> weak = state;
  // The coordinator keeps this action while the slot is held, so it must not keep the state alive.
  MediaPlaybackCoordinator::Action handOff = [weak]() -> QCoro::Task<void> {
    if (const StatePtr current = weak.lock()) co_await pauseForHandOff(current);
  };
  // Evaluated by the coordinator in its turn and again after its waits, so a stop() made meanwhile
  // prevents or undoes the start.
  MediaPlaybackCoordinator::Check mayStart = [weak, generation] {
    const StatePtr current = weak.lock();
    return current && current->isCurrent(generation);
  };
  MediaPlaybackCoordinator::Action start = [engine]() -> QCoro::Task<void> { co_await engine->play(); };
  std::shared_ptr<MediaPlaybackCoordinator> coordinator = state->coordinator;
  QCoro::Task<bool> activation =
      coordinator->activate(state.get(), std::move(handOff), std::move(mayStart), std::move(start));
  // A refused activation gives false, which is no failure here: the track stays opened but is not
  // started.
  co_await std::move(activation);
}

void finishLoading(const StatePtr& state, quint64 generation) {
  // A superseded start must not clear the flag, which may by now belong to a newer start.
  if (state->disposed || state->generation != generation) return;
  state->loading = false;
  state->notify();
}

// Runs one start: wait for earlier work, free the old file, lease the new one, open, set the rate,
// play. The lease stays in a local until the end, so that each way out either hands it to the
// state or releases it.
QCoro::Task<void> startTrack(StatePtr state, MessageAttachmentPtr attachment, quint64 generation,
                             async::SharedFuture<void> previousStart) {
  MediaFileLeasePtr lease;
  bool kept = false;
  bool startFailed = false;
  try {
    try {
      co_await previousStart;
    } catch (...) {
      // A failed start never blocks the next one.
    }
    // Read after the wait above, so that a stop issued during that wait is included.
    const async::SharedFuture<void> previousStop = state->latestStop;
    try {
      co_await previousStop;
    } catch (...) {
    }
    if (state->isCurrent(generation)) {
      co_await stopEngine(state->engine);
      // Moved out before the wait, so a stop() meanwhile finds no lease to release twice. The
      // engine is paused before its file is given back.
      MediaFileLeasePtr previous = std::move(state->lease);
      co_await releaseLease(std::move(previous));
    }
    if (state->isCurrent(generation)) {
      std::shared_ptr<MediaFileAccess> files = state->files;
      QCoro::Task<MediaFileLeasePtr> acquiring = files->acquire(attachment);
      lease = co_await std::move(acquiring);
      if (state->isCurrent(generation)) {
        std::shared_ptr<MediaPlaybackEngine> engine = createEngine(state);
        co_await engine->open(lease->path());
        if (state->isCurrent(generation)) co_await engine->setRate(state->speed);
        if (state->isCurrent(generation)) co_await play(state, engine, generation);
        // Superseded while opening or starting: the engine may already be playing, so it is paused
        // again.
        if (!state->isCurrent(generation)) co_await engine->pause();
      }
    }
    if (!state->disposed && state->isCurrent(generation) && lease) {
      state->lease = std::move(lease);
      kept = true;
    }
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("audio playback start"));
    startFailed = true;
  }
  // Handled outside the catch block, because C++ does not allow co_await inside a handler.
  if (startFailed) {
    // A failure of a superseded start must not mark the newer track as failed.
    if (!state->disposed && state->generation == generation) {
      state->failed = true;
      state->notify();
    }
    const std::shared_ptr<MediaPlaybackEngine> engine = state->engine;
    std::function<QCoro::Task<void>()> stopping = [engine] { return stopEngine(engine); };
    co_await runGuarded(state, std::move(stopping));
  }
  // A lease that was not kept goes back; a failing release reaches the caller of toggle.
  std::exception_ptr releaseFailure;
  if (!kept && lease) {
    try {
      co_await releaseLease(std::move(lease));
    } catch (...) {
      releaseFailure = std::current_exception();
    }
  }
  // Runs before the rethrow, so that a failed release does not leave `loading` set and block
  // further toggles.
  finishLoading(state, generation);
  if (releaseFailure) std::rethrow_exception(releaseFailure);
}

// Takes the lease as a parameter, already removed from the state; it is released even when pausing
// the engine fails.
QCoro::Task<void> stopTrack(StatePtr state, quint64 generation, MediaFileLeasePtr lease,
                            async::SharedFuture<void> previousStop) {
  try {
    co_await previousStop;
  } catch (...) {
  }
  try {
    co_await stopEngine(state->engine);
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("audio playback stop"));
    if (!state->disposed && state->generation == generation) {
      state->failed = true;
      state->notify();
    }
  }
  co_await releaseLease(std::move(lease));
}

// Final cleanup, in a fixed order: silence the engine, let the running start and stop end, dispose
// the engine, leave the slot, then release the file the engine had open. A failing step does not
// keep the later ones from running; the first failure is reported.
QCoro::Task<void> releaseAll(StatePtr state) {
  for (const QMetaObject::Connection& connection : state->engineConnections) QObject::disconnect(connection);
  state->engineConnections.clear();
  const async::SharedFuture<void> start = state->latestStart;
  const async::SharedFuture<void> stopping = state->latestStop;
  try {
    // The start may still be using the engine; with `disposed` set it gives up at its next check.
    co_await start;
  } catch (...) {
  }
  try {
    co_await stopping;
  } catch (...) {
  }
  std::exception_ptr failure;
  try {
    if (std::shared_ptr<MediaPlaybackEngine> engine = std::move(state->engine)) co_await engine->dispose();
  } catch (...) {
    failure = std::current_exception();
  }
  if (state->coordinator) state->coordinator->detach(state.get());
  try {
    co_await releaseLease(std::move(state->lease));
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) ErrorReporter::report(failure, QStringLiteral("audio playback release"));
}

}  // namespace

AudioPlaybackController::AudioPlaybackController(Inputs inputs, QObject* parent)
    : QObject(parent), _state(std::make_shared<detail::AudioPlaybackState>()) {
  _state->files = std::move(inputs.files);
  _state->engineFactory = std::move(inputs.engineFactory);
  _state->coordinator = std::move(inputs.coordinator);
  _state->owner = this;
  if (inputs.lifecycle) {
    _state->resumed = inputs.lifecycle->state() == platform::AppLifecycle::State::Resumed;
    const std::weak_ptr<detail::AudioPlaybackState> weak = _state;
    _state->lifecycleConnection = connect(
        inputs.lifecycle.get(), &platform::AppLifecycle::stateChanged, this, [this, weak](platform::AppLifecycle::State s) {
          const StatePtr state = weak.lock();
          if (!state || state->disposed) return;
          // Any state other than Resumed counts as background.
          state->resumed = s == platform::AppLifecycle::State::Resumed;
          if (state->resumed) return;
          // Moved on even when nothing loads, so that a resume still queued at the coordinator is
          // refused too.
          ++state->generation;
          if (state->loading) state->cancelStartup();
          state->notify();
          pause();
        });
  }
}

AudioPlaybackController::~AudioPlaybackController() { dispose(); }

QCoro::Task<void> AudioPlaybackController::toggle(MessageAttachmentPtr attachment) {
  const StatePtr state = _state;
  if (!attachment || state->disposed || state->loading || !state->resumed) co_return;
  // A failed track goes through a full start again, with a new lease and open, instead of a
  // resume.
  if (!sameAttachment(state->current, *attachment) || state->failed) {
    const quint64 generation = ++state->generation;
    state->current = attachment;
    // Set before the first wait, so that a second toggle in the meantime is ignored.
    state->loading = true;
    state->playing = false;
    state->completed = false;
    state->failed = false;
    state->position = 0;
    state->duration = 0;
    state->notify();
    const async::SharedFuture<void> previous = state->latestStart;
    const async::SharedFuture<void> started =
        async::share(startTrack(state, std::move(attachment), generation, previous));
    state->latestStart = started;
    co_await started;
    co_return;
  }
  // Pausing and resuming keep the generation; a resume is refused once something else has moved it
  // on.
  const quint64 generation = state->generation;
  std::function<QCoro::Task<void>()> toggling = [state, generation]() -> QCoro::Task<void> {
    const std::shared_ptr<MediaPlaybackEngine> engine = state->engine;
    if (!engine) co_return;
    if (state->playing) {
      co_await engine->pause();
    } else {
      co_await play(state, engine, generation);
    }
  };
  co_await runGuarded(state, std::move(toggling));
}

QCoro::Task<void> AudioPlaybackController::seek(qint64 positionMs) {
  const StatePtr state = _state;
  std::function<QCoro::Task<void>()> seeking = [state, positionMs]() -> QCoro::Task<void> {
    if (const std::shared_ptr<MediaPlaybackEngine> engine = state->engine)
      co_await engine->seek(positionMs * kMicrosecondsPerMs);
  };
  co_await runGuarded(state, std::move(seeking));
}

QCoro::Task<void> AudioPlaybackController::cycleSpeed() {
  const StatePtr state = _state;
  // Exact comparison works because 1.0, 1.5 and 2.0 are exactly representable. Without an engine
  // the value is just stored, and startTrack applies it after opening.
  state->speed = state->speed == 1.0 ? 1.5 : state->speed == 1.5 ? 2.0 : 1.0;
  const double speed = state->speed;
  std::function<QCoro::Task<void>()> applying = [state, speed]() -> QCoro::Task<void> {
    if (const std::shared_ptr<MediaPlaybackEngine> engine = state->engine) co_await engine->setRate(speed);
  };
  co_await runGuarded(state, std::move(applying));
  state->notify();
}

QCoro::Task<void> AudioPlaybackController::stop() {
  const StatePtr state = _state;
  const quint64 generation = ++state->generation;
  // Taken at once, before any wait, so that a following start does not see this lease.
  MediaFileLeasePtr lease = std::move(state->lease);
  state->cancelStartup();
  state->notify();
  const async::SharedFuture<void> previous = state->latestStop;
  const async::SharedFuture<void> stopping = async::share(stopTrack(state, generation, std::move(lease), previous));
  state->latestStop = stopping;
  co_await stopping;
}

QCoro::Task<void> AudioPlaybackController::pause() {
  const StatePtr state = _state;
  std::function<QCoro::Task<void>()> pausing = [state] { return pauseForHandOff(state); };
  co_await runGuarded(state, std::move(pausing));
}

void AudioPlaybackController::dispose() {
  const StatePtr state = _state;
  if (state->disposed) return;
  // Set first, so that nothing below notifies any more; it also makes the destructor's call
  // harmless after an explicit dispose().
  state->disposed = true;
  disconnect(state->lifecycleConnection);
  ++state->generation;
  // Not awaited: a QCoro task starts at once and runs on after its Task object is dropped, holding
  // the state itself.
  releaseAll(state);
}

bool AudioPlaybackController::owns(const MessageAttachment& attachment) const {
  return sameAttachment(_state->current, attachment);
}

MessageAttachmentPtr AudioPlaybackController::current() const { return _state->current; }
bool AudioPlaybackController::loading() const { return _state->loading; }
bool AudioPlaybackController::playing() const { return _state->playing; }
bool AudioPlaybackController::completed() const { return _state->completed; }
bool AudioPlaybackController::failed() const { return _state->failed; }
qint64 AudioPlaybackController::positionMs() const { return _state->position; }
qint64 AudioPlaybackController::durationMs() const { return _state->duration; }
double AudioPlaybackController::speed() const { return _state->speed; }

}  // namespace velmo::chats::media

#include "moc_audio_playback_controller.cpp"
