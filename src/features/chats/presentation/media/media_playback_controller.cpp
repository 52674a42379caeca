/*
 * Connects one playback to QML. start() gathers the services and the QML inputs into one
 * MediaPlaybackLifecycle; its changed signal leads to lifecycleChanged(), which looks for an
 * engine to connect and tells QML to read the phase again. The engine's signals are copied into
 * cached fields, and progress, labels and seekability are computed from those. User actions go the
 * other way, through runAction() into the lifecycle. Asynchronous results come back through
 * settle(), which checks the shared flag _alive before it touches the controller.
 */
#include "features/chats/presentation/media/media_playback_controller.h"

#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/rules/media_playback_rules.h"

namespace velmo::chats::media {

namespace {

// Without an application lifecycle the app counts as being in the foreground, so playback is not
// held back.
bool resumed(const std::shared_ptr<platform::AppLifecycle>& lifecycle) {
  return !lifecycle || lifecycle->state() == platform::AppLifecycle::State::Resumed;
}

// Waits for `future` and reports success or failure through `done`. The arguments are taken by
// value because the coroutine outlives the call that started it. An exception ends here and
// reaches the caller only as `failed`.
QCoro::Task<void> settle(async::SharedFuture<void> future, std::shared_ptr<bool> alive,
                         std::function<void(bool)> done) {
  bool failed = false;
  try {
    co_await future;
  } catch (...) {
    failed = true;
  }
  // `done` captures the controller's `this`; the flag has its own shared ownership, so it can
  // still be read after the controller is gone.
  if (*alive) done(failed);
}

}  // namespace

MediaPlaybackController::MediaPlaybackController(QObject* parent) : QObject(parent) {}

// The order matters: the flag is cleared first so that pending settle() calls do nothing, and the
// handle lets go of the lifecycle while that object still exists. The lifecycle's signals are cut
// before dispose(), so a change it reports while shutting down does not reach a controller that is
// being destroyed.
MediaPlaybackController::~MediaPlaybackController() {
  *_alive = false;
  if (_appLifecycle) QObject::disconnect(_appLifecycle.get(), nullptr, this, nullptr);
  detachHandle();
  if (_connectedEngine) QObject::disconnect(_connectedEngine, nullptr, this, nullptr);
  if (_lifecycle) {
    QObject::disconnect(_lifecycle.get(), nullptr, this, nullptr);
    _lifecycle->dispose();
  }
}

// Without a provider scope start() is not called, and phase() stays Loading.
void MediaPlaybackController::componentComplete() {
  if (state::ProviderScope* scope = services::providerScopeOrWarn(this, "MediaPlaybackController")) start(*scope);
}

void MediaPlaybackController::start(state::ProviderScope& scope) {
  _appLifecycle = scope.read(platform::appLifecycleProvider);
  MediaPlaybackLifecycle::Inputs inputs;
  readPlaybackServices(scope, inputs);
  inputs.video = _video;
  inputs.bytes = _bytes;
  if (!_path.isEmpty()) inputs.path = _path;
  // The lease is moved out of the box that QML also refers to, so the playback becomes its holder.
  // A missing or empty box leaves the input without a lease.
  if (const auto box = _lease.value<MediaLeaseBox>(); box && *box) inputs.lease = std::move(*box);
  if (_initialSnapshot.canConvert<MediaPlaybackSnapshot>()) {
    inputs.initialSnapshot = _initialSnapshot.value<MediaPlaybackSnapshot>();
  }
  inputs.autoplay = _autoplay;
  inputs.foreground = resumed(_appLifecycle);
  // Another account brings another coordinator: this playback belongs to the old one.
  _coordinator = scope.subscribe(mediaPlaybackCoordinatorProvider, [this](const auto&) {
    // The subscription is made before the lifecycle exists, hence the check.
    if (_lifecycle) _lifecycle->close();
    lifecycleChanged();
  });
  inputs.coordinator = _coordinator.read();

  // Copied before `inputs` is moved away below, so QML shows the snapshot's rate, volume and
  // position until the engine reports its own.
  _rate = inputs.initialSnapshot.rate;
  _volume = inputs.initialSnapshot.volume;
  _position = inputs.initialSnapshot.position;
  _lifecycle = std::make_unique<MediaPlaybackLifecycle>(std::move(inputs));
  connect(_lifecycle.get(), &MediaPlaybackLifecycle::changed, this, &MediaPlaybackController::lifecycleChanged);
  // A section hidden before completion was only stored by setSectionActive(), as there was no
  // lifecycle to tell. Active needs no call here.
  if (!_sectionActive) _lifecycle->setSectionActive(false);
  attachHandle();
  if (_appLifecycle) {
    connect(_appLifecycle.get(), &platform::AppLifecycle::stateChanged, this,
            [this](platform::AppLifecycle::State state) {
              if (_lifecycle) _lifecycle->setForeground(state == platform::AppLifecycle::State::Resumed);
            });
  }
  followInitialization();
  lifecycleChanged();
}

// Both outcomes end in the same steps: the flags that phase() reads are set first, then the
// settings are read back, and last the state change is announced, so QML sees a consistent result.
void MediaPlaybackController::followInitialization() {
  settle(_lifecycle->initialization(), _alive, [this](bool failed) {
    _initialized = !failed;
    _initializationFailed = failed;
    readSettings();
    lifecycleChanged();
  });
}

// The old handle is detached before `_handle` changes, because detachHandle() works on the current
// one. Before start() this only stores the handle; start() attaches it later.
void MediaPlaybackController::setHandle(MediaPlaybackHandle* handle) {
  if (handle == _handle) return;
  detachHandle();
  _handle = handle;
  attachHandle();
  emit handleChanged();
}

void MediaPlaybackController::attachHandle() {
  if (!_handle || !_lifecycle) return;
  MediaPlaybackLifecycle* lifecycle = _lifecycle.get();
  // The close callback holds a plain pointer to the lifecycle, so the handle must be detached
  // before the lifecycle is destroyed, as the destructor does.
  _handle->attach(lifecycle, [lifecycle] { return lifecycle->close(); });
  lifecycleChanged();
}

void MediaPlaybackController::detachHandle() {
  if (_handle && _lifecycle) _handle->detach(_lifecycle.get());
}

void MediaPlaybackController::setSectionActive(bool active) {
  if (active == _sectionActive) return;
  _sectionActive = active;
  if (_lifecycle) _lifecycle->setSectionActive(active);
  emit sectionActiveChanged();
}

void MediaPlaybackController::lifecycleChanged() {
  connectEngine();
  emit stateChanged();
}

// Runs on every lifecycle change, since the engine may not exist yet when the lifecycle is
// created. An engine that is already connected is skipped; otherwise each further change would add
// a second set of connections and repeat the signals.
void MediaPlaybackController::connectEngine() {
  const std::shared_ptr<MediaPlaybackEngine> engine = _lifecycle ? _lifecycle->engine() : nullptr;
  if (!engine || engine.get() == _connectedEngine) return;
  _connectedEngine = engine.get();
  const MediaPlaybackSnapshot now = engine->snapshot();
  // Signals sent before the connection are lost, so the present values are read once here. The
  // position is not among them: it keeps the initial snapshot's value until the engine reports
  // one.
  _playing = now.playing;
  _duration = engine->duration();
  _aspectRatio = engine->aspectRatio();
  connect(engine.get(), &MediaPlaybackEngine::playingChanged, this, [this](bool playing) {
    _playing = playing;
    emit playbackChanged();
  });
  connect(engine.get(), &MediaPlaybackEngine::durationChanged, this, [this](qint64 duration) {
    _duration = duration;
    emit playbackChanged();
  });
  connect(engine.get(), &MediaPlaybackEngine::positionChanged, this, [this](qint64 position) {
    _position = position;
    emit playbackChanged();
  });
  connect(engine.get(), &MediaPlaybackEngine::aspectRatioChanged, this, [this](double ratio) {
    _aspectRatio = ratio;
    emit aspectRatioChanged();
  });
  connect(engine.get(), &MediaPlaybackEngine::errorOccurred, this, [this](const QString&) {
    // A latch: the first error sets the flag and later ones emit nothing.
    if (_errorReported) return;
    _errorReported = true;
    emit errorReportedChanged();
  });
  emit playbackChanged();
  emit aspectRatioChanged();
}

void MediaPlaybackController::readSettings() {
  const std::shared_ptr<MediaPlaybackEngine> engine = _lifecycle ? _lifecycle->engine() : nullptr;
  // After closing, the last known rate and volume stay on display.
  if (!engine || (_lifecycle && _lifecycle->isClosed())) return;
  const MediaPlaybackSnapshot now = engine->snapshot();
  _rate = now.rate;
  _volume = now.volume;
  emit settingsChanged();
}

// The order of the checks decides: a failure wins over a closed playback, and both win over a
// missing engine. A video whose engine has an output shows the player even before initialization
// ends, while audio waits for it.
MediaPlaybackController::Phase MediaPlaybackController::phase() const {
  if (!_lifecycle) return Loading;
  if (_initializationFailed || _lifecycle->isFailed()) return Failed;
  if (_lifecycle->isClosed()) return Closed;
  if (!_lifecycle->engine()) return Loading;
  // An audio item has nothing to show before it is ready.
  if (!hasPicture() && !_initialized) return Loading;
  return Player;
}

bool MediaPlaybackController::hasPicture() const {
  return _lifecycle && _lifecycle->engine() && _lifecycle->engine()->videoOutput() != nullptr;
}

QObject* MediaPlaybackController::videoOutput() const {
  return _lifecycle && _lifecycle->engine() ? _lifecycle->engine()->videoOutput() : nullptr;
}

double MediaPlaybackController::progress() const { return playbackProgress(_position, _duration); }
bool MediaPlaybackController::isSeekable() const { return playbackSeekable(_duration); }
QString MediaPlaybackController::timeLabel() const { return playbackTimeLabel(_position, _duration); }
QString MediaPlaybackController::speedLabel() const { return playbackSpeedLabel(_rate); }

// Runs an action through the lifecycle and, with `readBack`, takes rate and volume from the engine
// afterwards. This happens after a failed action too, so the controls show what the engine holds
// and not what was asked for.
void MediaPlaybackController::runAction(MediaPlaybackLifecycle::Action action, bool readBack) {
  if (!_lifecycle) return;
  const async::SharedFuture<void> running = async::share(_lifecycle->run(std::move(action)));
  settle(running, _alive, [this, readBack](bool) {
    if (readBack) readSettings();
  });
}

void MediaPlaybackController::toggle() {
  MediaPlaybackLifecycle* lifecycle = _lifecycle.get();
  if (!lifecycle) return;
  runAction([lifecycle] { return lifecycle->toggle(); }, false);
}

void MediaPlaybackController::seekTo(double fraction) {
  const std::shared_ptr<MediaPlaybackEngine> engine = _lifecycle ? _lifecycle->engine() : nullptr;
  if (!engine || !isSeekable()) return;
  // The target is fixed now, from the duration known at this moment. The action holds the engine
  // by shared pointer, so the engine stays alive until the action has run.
  const qint64 target = playbackSeekTarget(_duration, fraction);
  runAction([engine, target] { return engine->seek(target); }, false);
}

void MediaPlaybackController::cycleSpeed() {
  const std::shared_ptr<MediaPlaybackEngine> engine = _lifecycle ? _lifecycle->engine() : nullptr;
  if (!engine) return;
  // `_rate` is not changed here; the label follows only when the read-back has the engine's new
  // rate.
  const double next = nextPlaybackRate(_rate);
  runAction([engine, next] { return engine->setRate(next); }, true);
}

void MediaPlaybackController::setVolumeFraction(double fraction) {
  const std::shared_ptr<MediaPlaybackEngine> engine = _lifecycle ? _lifecycle->engine() : nullptr;
  if (!engine) return;
  // Fractions outside 0..1 are limited first: 0.35 gives 35, and 1.2 gives 100.
  const double volume = qBound(0.0, fraction, 1.0) * 100.0;
  runAction([engine, volume] { return engine->setVolume(volume); }, true);
}

void MediaPlaybackController::toggleMute() {
  const std::shared_ptr<MediaPlaybackEngine> engine = _lifecycle ? _lifecycle->engine() : nullptr;
  if (!engine) return;
  // The namespace is needed because the member function of the same name hides the free one, which
  // takes the current and the remembered volume.
  const MuteToggle next = media::toggleMute(_volume, _rememberedVolume);
  _rememberedVolume = next.remembered;
  const double volume = next.volume;
  runAction([engine, volume] { return engine->setVolume(volume); }, true);
}

int MediaPlaybackController::actionsMode(double width, double timeLabelWidth, double speedLabelWidth,
                                         double actionTarget, bool immersive, bool desktop,
                                         bool fullscreenButton) const {
  return int(playbackActionsLayout({width, timeLabelWidth, speedLabelWidth, actionTarget, immersive, desktop,
                                    fullscreenButton})
                 .mode);
}

bool MediaPlaybackController::volumeShown(double width, bool immersive, bool desktop) const {
  return playbackActionsLayout({width, 0, 0, 40, immersive, desktop, false}).volumeShown;
}

}  // namespace velmo::chats::media

#include "moc_media_playback_controller.cpp"

#include "moc_media_playback_types.cpp"
