/*
 * Runs the sign-in screen against fake time and in-memory preferences, and lets a test act on it
 * as a user would. The constructor builds the provider scope, then the QML engine on top of it,
 * then an exposed window; showScreen() puts the screen into that window, and the destructor takes
 * everything down in the opposite direction. Input helpers look an item up by object name, send
 * events to the window and then settle, so a caller sees the state after the reaction. Qt and QML
 * warnings from all living harnesses gather in one list shared by the process.
 */
#include "auth_ui_harness.h"

#include "core/services/qml_scope.h"
#include "core/settings/effective_settings.h"
#include "core/settings/settings_controllers.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/theme/fonts.h"
#include "l10n/localization.h"

#include <QAbstractAnimation>
#include <QMutex>
#include <QQmlComponent>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

// With statically linked QML modules, these references keep the plugins in the program. The macro
// has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(Velmo_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

namespace velmo::auth::test {

namespace {

// Guards gWarnings, since Qt may call a message handler from any thread.
QMutex gMutex;
QStringList gWarnings;
QtMessageHandler gPrevious = nullptr;
// Living harnesses: the first installs the message handler and the last puts the previous one
// back, so harnesses may overlap.
int gHarnesses = 0;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Keeps warnings and worse. The lock ends with this block, before the message is passed on, so a
  // previous handler that logs something itself can't deadlock on the mutex.
  if (type != QtDebugMsg && type != QtInfoMsg) {
    QMutexLocker lock(&gMutex);
    gWarnings << message;
  }
  if (gPrevious) gPrevious(type, context, message);
}

std::vector<state::Override> overridesFor(const FakeTime& time, const std::shared_ptr<platform::FakePreferences>& prefs) {
  std::vector<state::Override> overrides = time.overrides();
  // Both repositories sit on the same fake preferences, so a settings change made by a test stays
  // in memory.
  overrides.push_back(settings::themeSettingsRepositoryProvider.overrideWithValue(
      std::make_shared<settings::LocalThemeRepository>(prefs)));
  overrides.push_back(settings::languageSettingsRepositoryProvider.overrideWithValue(
      std::make_shared<settings::LocalLanguageRepository>(prefs)));
  return overrides;
}

// Walks depth first through both the visual children and the QObject children, because the two
// trees differ: an item's visual parent need not be its owner. An object may be reached both ways,
// so `seen` keeps it from being visited twice. When `found` returns true, the walk doesn't go
// below that object.
void visit(QObject* object, const std::function<bool(QObject*)>& found, QSet<QObject*>& seen) {
  if (!object || seen.contains(object)) return;
  seen.insert(object);
  if (found(object)) return;
  if (auto* item = qobject_cast<QQuickItem*>(object)) {
    for (QQuickItem* child : item->childItems()) visit(child, found, seen);
  }
  for (QObject* child : object->children()) visit(child, found, seen);
}

// Visible all the way up to the window's root.
bool shown(const QQuickItem* item) {
  // A null item would fall through to true, so find() tests the pointer before it calls this.
  for (const QQuickItem* current = item; current; current = current->parentItem()) {
    if (!current->isVisible()) return false;
  }
  return true;
}

}  // namespace

AuthUiHarness::AuthUiHarness(Options options)
    : _preferences(std::make_shared<platform::FakePreferences>()), _platform(options.platform) {
  if (gHarnesses++ == 0) {
    QMutexLocker lock(&gMutex);
    gWarnings.clear();
    gPrevious = qInstallMessageHandler(collect);
  }
  theme::registerBundledFonts();
  // Written before the scope exists, so the settings providers start from the requested theme and
  // language.
  _preferences->setValue(QStringLiteral("settings.theme.mode"), theme::themePreferenceName(options.theme));
  _preferences->setValue(QStringLiteral("settings.language"), theme::languagePreferenceName(options.language));
  _scope = std::make_unique<state::ProviderScope>(overridesFor(_time, _preferences));

  _engine = std::make_unique<QQmlEngine>();
  _engine->addImportPath(QStringLiteral("qrc:/"));
  // Otherwise the engine would also log each of its warnings through the message handler, and the
  // list would hold it twice.
  _engine->setOutputWarningsToStandardError(false);
  QObject::connect(_engine.get(), &QQmlEngine::warnings, [](const QList<QQmlError>& list) {
    QMutexLocker lock(&gMutex);
    for (const QQmlError& error : list) gWarnings << error.toString();
  });
  services::attachProviderScope(*_engine, *_scope);

  // The application root's part: the engine shows the effective theme and language.
  _theme = theme::Theme::of(_engine.get());
  _theme->setPlatform(options.platform);
  // Lets settle() reach the final look without waiting for transitions.
  _theme->setAnimationsDisabled(true);
  l10n::Localization* localization = l10n::Localization::of(_engine.get());
  _themeFeed = _scope->subscribe(settings::effectiveThemeSettingsProvider,
                                 [this](const theme::ThemeSettings& next) { _theme->setSettings(next); });
  // The subscription's callback carries later changes; the value at the start is applied by hand.
  _theme->setSettings(_themeFeed.read());
  _languageFeed = _scope->subscribe(settings::effectiveLanguagePreferenceProvider,
                                    [localization](const theme::LanguagePreference& next) {
                                      localization->setLanguagePreference(next);
                                    });
  localization->setLanguagePreference(_languageFeed.read());

  _window = std::make_unique<QQuickWindow>();
  _window->resize(options.size);
  _window->show();
  _window->requestActivate();
  // A window that is never exposed doesn't stop the test, but this message goes through collect()
  // and so appears in warnings().
  if (!QTest::qWaitForWindowExposed(_window.get())) qWarning("The sign-in window was never exposed");
  settle();
}

AuthUiHarness::~AuthUiHarness() {
  // The screen has only a visual parent, which doesn't own it, so it is deleted here; without a
  // showScreen() call the pointer is null and this does nothing.
  delete _screen;
  // What the QML let go of with deleteLater goes while its window and engine are still there.
  velmo::test::deleteDeferred();
  _window.reset();
  velmo::test::deleteDeferred();
  _engine.reset();
  velmo::test::deleteDeferred();
  // The subscriptions go before the scope they were taken from, and the scope outlives the engine
  // it was attached to.
  _themeFeed.reset();
  _languageFeed.reset();
  _scope.reset();
  velmo::test::drainEvents();
  // Comes last, so that warnings raised during the teardown are still collected.
  if (--gHarnesses == 0) qInstallMessageHandler(gPrevious);
}

QQuickItem* AuthUiHarness::showScreen() {
  QQmlComponent component(_engine.get(), QUrl(QStringLiteral("qrc:/Velmo/Auth/AuthScreen.qml")));
  // Creation is split in two so that the screen already has its parent and size when
  // completeCreate() runs the completion handlers.
  QObject* object = component.beginCreate(_engine->rootContext());
  if (!object) {
    qWarning().noquote() << component.errorString();
    return nullptr;
  }
  _screen = qobject_cast<QQuickItem*>(object);
  _screen->setParentItem(_window->contentItem());
  _screen->setSize(_window->size());
  component.completeCreate();
  // With _screen as the context object, the connection ends when the screen is deleted, which
  // matters because the window outlives it.
  QObject::connect(_window.get(), &QQuickWindow::widthChanged, _screen, [this] { _screen->setSize(_window->size()); });
  QObject::connect(_window.get(), &QQuickWindow::heightChanged, _screen, [this] { _screen->setSize(_window->size()); });
  _screen->forceActiveFocus();
  settle();
  return _screen;
}

AuthController& AuthUiHarness::controller() { return *_scope->read(authControllerProvider.controller()); }

AuthState AuthUiHarness::state() { return _scope->read(authControllerProvider); }

QQuickItem* AuthUiHarness::find(const QString& objectName) const {
  QQuickItem* result = nullptr;
  QSet<QObject*> seen;
  visit(_window->contentItem(),
        [&](QObject* object) {
          auto* item = qobject_cast<QQuickItem*>(object);
          if (item && object->objectName() == objectName && shown(item)) {
            result = item;
            return true;
          }
          // After a match, this keeps the walk from descending into the objects that remain.
          return result != nullptr;
        },
        seen);
  return result;
}

QVariant AuthUiHarness::property(const QString& objectName, const char* name) const {
  QQuickItem* item = find(objectName);
  return item ? item->property(name) : QVariant();
}

bool AuthUiHarness::click(const QString& objectName) {
  QQuickItem* item = find(objectName);
  if (!item || !item->isEnabled()) return false;
  // Scene coordinates are the window's own. An item at x 100 that is 45 wide has its middle at
  // 122.5, which rounds to 123. The click goes to whatever lies on top at that point, so true
  // means only that the item was found and enabled.
  const QPoint point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, point);
  settle();
  return true;
}

bool AuthUiHarness::type(const QString& objectName, const QString& text) {
  QQuickItem* item = find(objectName);
  if (!item) return false;
  item->forceActiveFocus();
  for (const QChar c : text) {
    // The character travels as the event's text with no key code, so Cyrillic can be typed as well
    // as Latin. Text already in the field isn't cleared first.
    QTest::sendKeyEvent(QTest::Click, _window.get(), Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  settle();
  return true;
}

void AuthUiHarness::pressKey(Qt::Key key) {
  QTest::keyClick(_window.get(), key);
  settle();
}

QString AuthUiHarness::focusedName() const {
  QQuickItem* item = _window->activeFocusItem();
  return item ? item->objectName() : QString();
}

void AuthUiHarness::advance(qint64 ms) {
  _time.advance(ms);
  settle();
}

// The first drain delivers pending events, which may change providers; the flush passes those
// changes on; the second drain handles the events that the flush itself caused.
void AuthUiHarness::settle() {
  velmo::test::drainEvents();
  _scope->flush();
  velmo::test::drainEvents();
}

// This is the live list and not a copy: it goes on growing, and it is emptied when a harness
// starts while no other is alive.
const QStringList& AuthUiHarness::warnings() const { return gWarnings; }

}  // namespace velmo::auth::test
