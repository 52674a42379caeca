/*
 * Gives each test its own engine, theme and shown window, and gathers warnings from two sources,
 * Qt's message handler and the engine's warnings signal, in one global list. SetUp empties the
 * list before either source is connected; load puts QML under the window and remembers the roots;
 * TearDown destroys roots, window and engine in that order and then fails the test if the list is
 * not empty.
 */
#include "qml_fixture.h"

#include <QtQml/qqmlextensionplugin.h>

#include <QAbstractAnimation>
#include <QMutex>

// Statically linked QML plugins have to be named in the code, or their modules are not there to
// import.
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

namespace velmo::test {
namespace {

// Qt may call a message handler from any thread, so additions to the list are made under this
// lock.
QMutex gMutex;
QStringList gWarnings;
QtMessageHandler gPrevious = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) {
    QMutexLocker lock(&gMutex);
    gWarnings << message;
  }
  if (gPrevious) gPrevious(type, context, message);
}

}  // namespace

QStringList& QmlFixture::warnings() { return gWarnings; }

void QmlFixture::SetUp() {
  _applicationChildren = QCoreApplication::instance()->children();
  theme::registerBundledFonts();
  {
    QMutexLocker lock(&gMutex);
    gWarnings.clear();
  }
  gPrevious = qInstallMessageHandler(collect);
  _engine = std::make_unique<QQmlEngine>();
  _engine->addImportPath(QStringLiteral("qrc:/"));
  // Otherwise the engine would also print its warnings through the message handler, and each would
  // be listed twice.
  _engine->setOutputWarningsToStandardError(false);
  QObject::connect(_engine.get(), &QQmlEngine::warnings, [](const QList<QQmlError>& list) {
    QMutexLocker lock(&gMutex);
    for (const QQmlError& error : list) gWarnings << error.toString();
  });
  _theme = theme::Theme::of(_engine.get());
  _theme->setPlatform(platform::TargetPlatform::Windows);
  _window = std::make_unique<QQuickWindow>();
  _window->resize(900, 700);
  _window->show();
  drainEvents();
}

void QmlFixture::TearDown() {
  // A root the test already deleted is null here, and deleting null does nothing.
  for (const QPointer<QObject>& object : _created) delete object.data();
  _created.clear();
  // What the test's QML let go of with deleteLater (closed forms, the delegates a Repeater or a
  // list released, which the delegate model hands to the application object to delete) goes while
  // its window and engine are still there: left for later, a delegate's Behavior animations kept
  // ticking into an object whose engine was gone.
  deleteDeferred();
  _window.reset();
  deleteDeferred();
  _engine.reset();
  deleteDeferred();
  drainEvents();
  QStringList leftBehind;
  for (QObject* child : QCoreApplication::instance()->children()) {
    // Only items absent from the snapshot taken in SetUp count; other new children of the
    // application are ignored.
    if (!_applicationChildren.contains(child) && qobject_cast<QQuickItem*>(child))
      leftBehind << QString::fromLatin1(child->metaObject()->className()) + QLatin1Char(' ') + child->objectName();
  }
  EXPECT_TRUE(leftBehind.isEmpty()) << "QML items outlive the test: " << leftBehind.join(QStringLiteral(", ")).toStdString();
  qInstallMessageHandler(gPrevious);
  QMutexLocker lock(&gMutex);
  // Checked last, so that warnings raised during the teardown fail the test too.
  EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join(QLatin1Char('\n')).toStdString();
}

QQuickItem* QmlFixture::load(const QByteArray& body) {
  QQmlComponent component(_engine.get());
  component.setData(QByteArray("import QtQuick\nimport Velmo.Controls\nimport Velmo.Theme\n") + body,
                    QUrl(QStringLiteral("file:///velmo-tests/Test.qml")));
  // Creation in two steps gives the item its parent before Component.onCompleted runs. A root that
  // isn't an item is still remembered for deletion, though the caller gets null.
  QObject* object = component.beginCreate(_engine->rootContext());
  if (!object) {
    ADD_FAILURE() << component.errorString().toStdString();
    return nullptr;
  }
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item) item->setParentItem(_window->contentItem());
  component.completeCreate();
  _created.emplace_back(object);
  drainEvents();
  return item;
}

QQuickItem* QmlFixture::child(QObject* root, const char* objectName) {
  if (root && root->objectName() == QLatin1String(objectName)) return qobject_cast<QQuickItem*>(root);
  return root ? root->findChild<QQuickItem*>(QLatin1String(objectName)) : nullptr;
}

void QmlFixture::setRussian(bool russian) {
  l10n::Localization::of(_engine.get())
      ->setLanguagePreference(russian ? theme::LanguagePreference::russian : theme::LanguagePreference::english);
}

void QmlFixture::setThemeSettings(const theme::ThemeSettings& settings) {
  const bool disabled = _theme->animationsDisabled();
  _theme->setAnimationsDisabled(true);
  _theme->setSettings(settings);
  _theme->setAnimationsDisabled(disabled);
  // A transition still running is moved to its full duration, so the next frame has the final
  // colours.
  if (QAbstractAnimation* transition = _theme->colorTransition()) {
    if (transition->state() != QAbstractAnimation::Stopped) transition->setCurrentTime(transition->duration());
  }
  drainEvents();
}

}  // namespace velmo::test
