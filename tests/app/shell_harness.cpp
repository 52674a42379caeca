/*
 * Builds the whole main window for a test out of a provider scope of fakes, a QML engine and the
 * app root, and takes it apart in the reverse order of dependence. Warnings from Qt's message
 * handler and from the QML engine end up in one static list, which the harness hands out as a
 * copy. The recording services write their calls into one shared FlushRecorder, so a test can
 * check the order of steps across services. Changes of session, location or size end by draining
 * events, so that the test looks at a settled window.
 */
#include "shell_harness.h"

#include "app/qt_window_manager.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/session/client_session.h"
#include "core/settings/effective_settings.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/state/ref.h"
#include "core/theme/theme.h"
#include "support/test_support.h"

#include <QAbstractAnimation>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlComponent>
#include <QtQml/qqmlextensionplugin.h>

// Static plugins have to be named in the program, or the linker may drop them and the QML imports
// fail. The macros stand outside the namespace because they declare symbols at global scope.
Q_IMPORT_QML_PLUGIN(Velmo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

namespace velmo::test {

namespace {

// Guards gWarnings: Qt calls a message handler on whichever thread logs, which may be the render
// thread.
QMutex gMutex;
QStringList gWarnings;
// The handler that was installed before the harness. There is one slot, so a harness must be gone
// before the next is built; otherwise collect would be saved as its own predecessor.
QtMessageHandler gPrevious = nullptr;

// Keeps warnings and anything more severe, and passes every message on to the earlier handler,
// including those it does not keep.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // The runtime directory notice comes from the environment, not from the shell.
  if (type != QtDebugMsg && type != QtInfoMsg && !message.startsWith(QLatin1String("QStandardPaths:"))) {
    QMutexLocker lock(&gMutex);
    gWarnings << message;
  }
  if (gPrevious) gPrevious(type, context, message);
}

class RecordingDrafts final : public services::DraftFlusher {
 public:
  explicit RecordingDrafts(std::shared_ptr<FlushRecorder> recorder) : _recorder(std::move(recorder)) {}
  // A failure planned for this step is thrown inside the coroutine, so it reaches whoever awaits
  // the task and not the code that merely calls the method. The other recorders work the same way.
  QCoro::Task<void> flushDrafts() override {
    _recorder->record(QStringLiteral("drafts"));
    co_return;
  }

 private:
  std::shared_ptr<FlushRecorder> _recorder;
};

class RecordingWorkspace final : public services::StoredWorkspaceFlusher {
 public:
  explicit RecordingWorkspace(std::shared_ptr<FlushRecorder> recorder) : _recorder(std::move(recorder)) {}
  QCoro::Task<void> flush() override {
    _recorder->record(QStringLiteral("workspace"));
    co_return;
  }
  // Logs its own step before it hands over the ids, so "references" comes before what the
  // collector records. If this step is set to fail, the collector is not called at all.
  QCoro::Task<void> withAssetReferences(services::AssetReferenceCollector collect) override {
    _recorder->record(QStringLiteral("references"));
    co_await collect(_recorder->referencedAssets);
  }

 private:
  std::shared_ptr<FlushRecorder> _recorder;
};

class RecordingAssets final : public services::UnusedAssetCollector {
 public:
  explicit RecordingAssets(std::shared_ptr<FlushRecorder> recorder) : _recorder(std::move(recorder)) {}
  QCoro::Task<void> collectUnused(QSet<QString> referenced) override {
    QStringList ids(referenced.begin(), referenced.end());
    // A QSet has no fixed order, so the ids are sorted to make the step predictable: b and a give
    // "assets:a,b", and an empty set gives "assets:". A planned failure has to use this full text
    // as its key.
    ids.sort();
    _recorder->record(QStringLiteral("assets:") + ids.join(u','));
    co_return;
  }

 private:
  std::shared_ptr<FlushRecorder> _recorder;
};

class RecordingCallLauncher final : public services::CallLauncher {
 public:
  explicit RecordingCallLauncher(std::shared_ptr<FlushRecorder> recorder) : _recorder(std::move(recorder)) {}
  QCoro::Task<void> open(services::CallRequest request) override {
    // The chat id is part of the step, so a request for alice is logged as "open:alice" and no
    // call window is opened.
    _recorder->record(QStringLiteral("open:") + request.chatId);
    co_return;
  }
  QCoro::Task<void> closeAll() override {
    _recorder->record(QStringLiteral("closeAll"));
    co_return;
  }

 private:
  std::shared_ptr<FlushRecorder> _recorder;
};

}  // namespace

// The step is logged before the failure is thrown, so a failed step still appears in the log.
void FlushRecorder::record(const QString& step) {
  log << step;
  // For a step without a planned failure the hash returns a null exception pointer, which tests as
  // false.
  if (const auto failure = failures.value(step)) std::rethrow_exception(failure);
}

ShellHarness::ShellHarness(Options options)
    : _options(std::move(options)),
      _platform(_options.platform),
      _flush(std::make_shared<FlushRecorder>()),
      _lifecycle(std::make_shared<platform::FakeAppLifecycle>()),
      _accessibility(std::make_shared<platform::FakeAccessibilitySettings>()) {
  {
    QMutexLocker lock(&gMutex);
    gWarnings.clear();
  }
  gPrevious = qInstallMessageHandler(collect);
  // Otherwise closing a harness's window could ask the application to quit in the middle of a test
  // run.
  QGuiApplication::setQuitOnLastWindowClosed(false);

  // The providers are overridden with pointers to the base types, hence these copies. The lambdas
  // below capture the recorder by value and so share its ownership.
  const std::shared_ptr<FlushRecorder> recorder = _flush;
  const std::shared_ptr<platform::AppLifecycle> lifecycle = _lifecycle;
  const std::shared_ptr<platform::AccessibilitySettings> accessibility = _accessibility;
  std::vector<state::Override> overrides{
      platform::appLifecycleProvider.overrideWithValue(lifecycle),
      platform::accessibilitySettingsProvider.overrideWithValue(accessibility),
      services::callLauncherProvider.overrideWith([recorder](state::Ref&) { return recorder->callLauncher(); }),
      services::workspaceFlushTargetsProvider.overrideWith([recorder](state::Ref&) { return recorder->targets(); }),
  };
  if (_options.preferences) {
    overrides.push_back(platform::preferencesProvider.overrideWithValue(
        std::static_pointer_cast<platform::Preferences>(_options.preferences)));
  } else {
    // Without given preferences the store is an empty fake and the effective theme and language
    // are pinned. In the other branch they are not pinned, so that they follow the controllers.
    overrides.push_back(platform::preferencesProvider.overrideWithValue(
        std::static_pointer_cast<platform::Preferences>(std::make_shared<platform::FakePreferences>())));
    overrides.push_back(settings::effectiveThemeSettingsProvider.overrideWithValue(_options.themeSettings));
    overrides.push_back(settings::effectiveLanguagePreferenceProvider.overrideWithValue(_options.language));
  }
  for (state::Override& extra : _options.overrides) overrides.push_back(std::move(extra));
  // The entries have been moved from, and the options live as long as the harness, so the hollow
  // list is emptied.
  _options.overrides.clear();
  _scope = std::make_unique<state::ProviderScope>(std::move(overrides));
  if (_options.preferences) {
    // The stored choices load through the real controllers before the window shows them.
    _scope->read(settings::themeSettingsControllerProvider.controller())
        ->setThemePreference(_options.themeSettings.preference);
    _scope->read(settings::languageSettingsControllerProvider.controller())->setPreference(_options.language);
  }

  _engine = std::make_unique<QQmlEngine>();
  // Printed QML warnings would also pass through the message handler, and each would then be
  // listed twice.
  _engine->setOutputWarningsToStandardError(false);
  QObject::connect(_engine.get(), &QQmlEngine::warnings, [](const QList<QQmlError>& list) {
    QMutexLocker lock(&gMutex);
    for (const QQmlError& error : list) gWarnings << error.toString();
  });
  theme::Theme::of(_engine.get())->setPlatform(_options.platform);

  std::shared_ptr<app::WindowManager> manager;
  if (_options.realWindowManager) {
    _realManager = std::make_shared<app::QtWindowManager>();
    manager = _realManager;
  } else {
    _fakeManager = std::make_shared<FakeWindowManager>();
    manager = _fakeManager;
  }
  _desktopWindow = std::make_shared<app::WindowManagerDesktopWindow>(manager);
  // The root is given references to the scope and the engine, so both have to outlive it; the
  // destructor keeps to that.
  _root = std::make_unique<app::AppRoot>(*_scope, *_engine, _desktopWindow, _options.screens);
  // The theme starts without a transition; tests look at final colours.
  if (QAbstractAnimation* transition = theme::Theme::of(_engine.get())->colorTransition()) {
    // Jumping to the full duration puts the final colours in place at once. A transition that is
    // already stopped is left alone.
    if (transition->state() != QAbstractAnimation::Stopped) transition->setCurrentTime(transition->duration());
  }
  // From here on there is no window: window() stays null, and resize and activate must not be
  // called.
  if (!_options.load) return;

  QQmlComponent component(_engine.get(), app::AppRoot::mainQml);
  QObject* object = component.create();
  if (!object) {
    QMutexLocker lock(&gMutex);
    // A failed load leaves the window null and puts the reason among the warnings, where a test
    // that expects none will print it.
    gWarnings << component.errorString();
    return;
  }
  _window = qobject_cast<QQuickWindow*>(object);
  // The real manager gets its window before the window is resized and shown.
  if (_realManager) _realManager->attach(_window);
  _window->resize(_options.size);
  _window->show();
  processUntil([this] { return _window->isExposed(); });
  settle();
}

ShellHarness::~ShellHarness() {
  // The window goes first, while the root, engine and scope that its QML uses still exist.
  // Deleting a null pointer is harmless when nothing was loaded.
  delete _window.data();
  settle();
  // What the QML let go of with deleteLater goes while its engine is still there.
  deleteDeferred();
  _root.reset();
  deleteDeferred();
  _engine.reset();
  deleteDeferred();
  drainEvents();
  // The scope goes last of the three, because the root was built on it. The message handler stays
  // in place until this is done, so messages from the teardown still pass through collect.
  _scope.reset();
  drainEvents();
  qInstallMessageHandler(gPrevious);
}

QStringList ShellHarness::warnings() const {
  QMutexLocker lock(&gMutex);
  return gWarnings;
}

void ShellHarness::settle() { drainEvents(); }

void ShellHarness::openSession(const QString& displayName) {
  _scope->read(sessionControllerProvider.controller())
      ->open(ClientProfile(displayName), ClientHistory::examples, QStringLiteral("ada@example.com"));
  // The scope is flushed before events are drained, so that the providers have followed the
  // session before the QML is given its turn.
  _scope->flush();
  settle();
}

void ShellHarness::closeSession() {
  _scope->read(sessionControllerProvider.controller())->close();
  _scope->flush();
  settle();
}

void ShellHarness::go(const QString& location) {
  router().go(location);
  settle();
}

void ShellHarness::resize(int width, int height) {
  _window->resize(width, height);
  // The window system may apply a new size later, so this waits until the content item has it;
  // only then is there a final layout to settle.
  processUntil([&] { return _window->contentItem()->width() == width && _window->contentItem()->height() == height; });
  settle();
}

// Returns false if the window does not become the focus window in time. Tests that send keys
// should assert on the result.
bool ShellHarness::activate() {
  _window->requestActivate();
  return processUntil([this] { return QGuiApplication::focusWindow() == _window; });
}

namespace {

// Searches depth first, a parent before its children, and returns the first match. With
// visibleOnly a hidden item ends its whole branch, which loses nothing because the children of a
// hidden item are not visible either.
QQuickItem* findItem(QQuickItem* root, const QString& objectName, bool visibleOnly) {
  if (!root) return nullptr;
  if (visibleOnly && !root->isVisible()) return nullptr;
  if (root->objectName() == objectName) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findItem(child, objectName, visibleOnly)) return found;
  }
  return nullptr;
}

}  // namespace

QQuickItem* ShellHarness::visibleItem(const QString& objectName) const {
  return _window ? findItem(_window->contentItem(), objectName, true) : nullptr;
}

QQuickItem* ShellHarness::anyItem(const QString& objectName) const {
  return _window ? findItem(_window->contentItem(), objectName, false) : nullptr;
}

services::WorkspaceFlushTargets FlushRecorder::targets() {
  // The recorder outlives the scope that asks for targets (the harness owns both).
  std::shared_ptr<FlushRecorder> self(this, [](FlushRecorder*) {});
  services::WorkspaceFlushTargets result;
  result.drafts = std::make_shared<RecordingDrafts>(self);
  // Without a stored workspace both of these targets stay null and the drafts are the one thing to
  // flush.
  if (storedWorkspace) {
    result.workspace = std::make_shared<RecordingWorkspace>(self);
    result.assets = std::make_shared<RecordingAssets>(self);
  }
  return result;
}

std::shared_ptr<services::CallLauncher> FlushRecorder::callLauncher() {
  // This pointer does not own the recorder either, so the launcher must not be used after the
  // harness is gone.
  std::shared_ptr<FlushRecorder> self(this, [](FlushRecorder*) {});
  return std::make_shared<RecordingCallLauncher>(self);
}

}  // namespace velmo::test
