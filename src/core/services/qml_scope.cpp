/*
 * Links QML engines to a provider scope and page host items to a screen context by hanging small
 * anchor objects on them as QObject children. Setting a link updates the existing anchor or
 * creates one, and lookups search the owner's children. Scope lookups start from an object's
 * engine, while context lookups climb the visual item tree.
 */
#include "core/services/qml_scope.h"

#include "core/errors/errors.h"

#include <QDebug>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace velmo::services {

namespace {

// Child objects that carry the links; they die with their owner, so nothing dangles when an
// engine or a page goes first.
class ScopeAnchor final : public QObject {
 public:
  ScopeAnchor(QObject* owner, state::ProviderScope* scope) : QObject(owner), scope(scope) {}
  // Borrowed, not owned: deleting the anchor leaves the scope itself alive.
  state::ProviderScope* scope;
};

class ScreenContextAnchor final : public QObject {
 public:
  ScreenContextAnchor(QObject* owner, navigation::ScreenContext context) : QObject(owner), context(std::move(context)) {}
  navigation::ScreenContext context;
};

// Uses dynamic_cast because the anchors have no Q_OBJECT macro, which qobject_cast needs. The
// first match is enough, as the setters keep at most one anchor of each kind per owner.
template <typename Anchor>
Anchor* anchorOf(const QObject* owner) {
  if (owner == nullptr) return nullptr;
  for (QObject* child : owner->children()) {
    if (auto* anchor = dynamic_cast<Anchor*>(child)) return anchor;
  }
  return nullptr;
}

}  // namespace

void attachProviderScope(QQmlEngine& engine, state::ProviderScope& scope) {
  if (auto* anchor = anchorOf<ScopeAnchor>(&engine)) {
    anchor->scope = &scope;
    return;
  }
  new ScopeAnchor(&engine, &scope);
}

// Deleting the anchor also takes it out of the engine's children; with none attached, this deletes
// null and does nothing.
void detachProviderScope(QQmlEngine& engine) { delete anchorOf<ScopeAnchor>(&engine); }

state::ProviderScope* providerScopeOf(const QQmlEngine* engine) {
  const auto* anchor = anchorOf<ScopeAnchor>(engine);
  return anchor ? anchor->scope : nullptr;
}

state::ProviderScope& providerScopeFor(const QObject* object) {
  state::ProviderScope* scope = object ? providerScopeOf(qmlEngine(object)) : nullptr;
  if (scope == nullptr) throw StateError(QStringLiteral("No provider scope is attached to this QML engine"));
  return *scope;
}

void setScreenContext(QQuickItem& host, navigation::ScreenContext context) {
  if (auto* anchor = anchorOf<ScreenContextAnchor>(&host)) {
    anchor->context = std::move(context);
    return;
  }
  new ScreenContextAnchor(&host, std::move(context));
}

void clearScreenContext(QQuickItem& host) { delete anchorOf<ScreenContextAnchor>(&host); }

navigation::ScreenContext screenContextFor(const QQuickItem* item) {
  // Follows parentItem(), not the QObject parent, and starts with the item itself, so with nested
  // hosts the innermost one wins.
  for (const QQuickItem* current = item; current != nullptr; current = current->parentItem()) {
    if (const auto* anchor = anchorOf<ScreenContextAnchor>(current)) return anchor->context;
  }
  return {};
}

state::ProviderScope* providerScopeOrWarn(const QObject* object, const char* who) {
  try {
    return &providerScopeFor(object);
  } catch (const VelmoError& error) {
    qWarning().noquote() << who << error.message();
    return nullptr;
  }
}

}  // namespace velmo::services
