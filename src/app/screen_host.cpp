/*
 * Creates the QML screen for one page and keeps it filled, sized and owned. Setters only store
 * their values until the host is complete; a screen is then made once the host also has a parent
 * item, from componentComplete or from itemChange, whichever comes later. The page's context is
 * attached before that, so it is in place while the screen is being created. A new source rebuilds
 * the screen, while new properties are written to the living one.
 */
#include "app/screen_host.h"

#include "app/app_shell.h"
#include "app/router/app_routes.h"
#include "core/controls/popup_release.h"
#include "core/services/qml_scope.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>

namespace velmo::app {

namespace {

const QString kSearchFocusNode = QStringLiteral("searchFocusNode");

}  // namespace

ScreenHost::ScreenHost(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemIsFocusScope, true);
}

ScreenHost::~ScreenHost() { _destroyScreen(); }

void ScreenHost::setPageId(int pageId) {
  if (pageId == _pageId) return;
  _pageId = pageId;
  if (_complete) _attachContext();
  emit pageIdChanged();
}

void ScreenHost::setSource(const QUrl& source) {
  if (source == _source) return;
  _source = source;
  if (_complete && parentItem()) _recreate();
  emit sourceChanged();
}

// The living screen is kept and only written to. A key that is gone from the new map is not reset,
// so its property keeps the last value.
void ScreenHost::setScreenProperties(const QVariantMap& properties) {
  if (properties == _properties) return;
  _properties = properties;
  if (_screen) _applyProperties(_screen, false);
  emit screenPropertiesChanged();
}

void ScreenHost::componentComplete() {
  QQuickItem::componentComplete();
  _complete = true;
  _attachContext();
  // Screens look for what the frame around them publishes when they are created: wait until
  // the host has its place in the scene.
  if (parentItem()) _recreate();
}

// Without an engine, a shell or a router nothing is set, and a context attached earlier remains.
void ScreenHost::_attachContext() {
  QQmlEngine* engine = qmlEngine(this);
  AppShell* shell = engine ? AppShell::of(engine) : nullptr;
  if (shell && shell->router()) services::setScreenContext(*this, shell->router()->contextOf(quint64(_pageId)));
}

void ScreenHost::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (_screen) _screen->setSize(size());
}

void ScreenHost::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  // A null item means the host was taken out of its parent; the screen is kept for the next one.
  if (change != ItemParentHasChanged || !_complete || !data.item) return;
  if (!_screen) {
    _recreate();
  } else {
    // The search focus node comes from the surroundings: look again.
    _applyProperties(_screen, false);
  }
}

void ScreenHost::_destroyScreen() {
  if (!_screen) return;
  QQuickItem* screen = _screen;
  // Cleared before the teardown, so that a call back into the host during it finds no screen to
  // resize or write to.
  _screen = nullptr;
  // Its popups leave the window's overlay while they are whole (a drawer that went with it would
  // stay listed there).
  controls::releasePopups(screen);
  screen->setParentItem(nullptr);
  delete screen;
}

// The old screen goes first, so a source that fails to load leaves the host empty with a warning
// in the log.
void ScreenHost::_recreate() {
  _destroyScreen();
  if (_source.isEmpty()) {
    emit screenChanged();
    return;
  }
  QQmlEngine* engine = qmlEngine(this);
  if (!engine) return;
  QQmlComponent component(engine, _source, QQmlComponent::PreferSynchronous);
  if (component.isError()) {
    qWarning().noquote() << "The screen at" << _source.toString() << "could not be loaded:" << component.errorString();
    return;
  }
  QQmlContext* context = qmlContext(this);
  // Creation is split in two so that size, parent and properties are set before the screen's
  // Component.onCompleted handlers run.
  QObject* object = component.beginCreate(context ? context : engine->rootContext());
  if (!object) {
    qWarning().noquote() << "The screen at" << _source.toString() << "could not be created:" << component.errorString();
    return;
  }
  auto* item = qobject_cast<QQuickItem*>(object);
  if (!item) {
    // A creation that was begun must be completed, even for an object that is about to be deleted.
    component.completeCreate();
    delete object;
    qWarning().noquote() << "The screen at" << _source.toString() << "is not an Item";
    return;
  }
  // Owned by the host, never by the JavaScript engine.
  QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
  // The first parent governs lifetime, the second places the item in the scene; both are needed.
  item->setParent(this);
  item->setParentItem(this);
  item->setSize(size());
  _applyProperties(item, true);
  component.completeCreate();
  _screen = item;
  emit screenChanged();
}

QObject* ScreenHost::_searchFocusNode() const {
  // The nearest ancestor with a node wins. An item without the property gives an invalid value,
  // which reads as null, and the walk goes on.
  for (const QQuickItem* item = parentItem(); item != nullptr; item = item->parentItem()) {
    const QVariant value = item->property("velmoSearchFocusNode");
    if (auto* node = value.value<QObject*>()) return node;
  }
  return nullptr;
}

// Names the screen does not declare, or cannot write, are skipped, so screens may take only some
// of the inputs. On first creation values are written unconditionally; later an equal value is
// left alone.
void ScreenHost::_applyProperties(QObject* screen, bool initial) {
  QQmlEngine* engine = qmlEngine(this);
  auto assign = [&](const QString& name, const QVariant& value) {
    QQmlProperty property(screen, name, engine);
    if (!property.isValid() || !property.isWritable()) return;
    if (!initial && property.read() == value) return;
    property.write(value);
  };
  for (auto it = _properties.cbegin(); it != _properties.cend(); ++it) assign(it.key(), it.value());
  const bool wantsFocus = _properties.value(router::ScreenArguments::searchFocus).toBool();
  // When the focus is not wanted, null is written, which takes the node away from a screen that
  // had it.
  QObject* node = wantsFocus ? _searchFocusNode() : nullptr;
  assign(kSearchFocusNode, QVariant::fromValue(node));
}

}  // namespace velmo::app

#include "moc_screen_host.cpp"
