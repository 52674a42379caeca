#pragma once

// How QML screens reach the root provider scope and the routed page that shows them.
//
// Provider scope. Every QML engine that shows screens of the main window carries the root
// `state::ProviderScope`: the application root attaches it before it loads any QML, and tests
// attach their own scope (with overrides) to their engine the same way. A C++ view model that QML
// creates finds the scope through the engine that created it, once it is complete (an object
// learns its engine only then, never in its constructor):
//
//   class ChatListModel : public QObject, public QQmlParserStatus {
//     Q_OBJECT
//     QML_ELEMENT
//     Q_INTERFACES(QQmlParserStatus)
//     void classBegin() override {}
//     void componentComplete() override {
//       state::ProviderScope& scope = services::providerScopeFor(this);
//       _catalog = scope.subscribe(chatCatalogProvider, [this](const auto&, const auto& next) { ... });
//     }
//     state::Subscription<ChatCatalogState> _catalog;  // keeps the provider alive with the view
//   };
//
// The scope outlives every engine it is attached to (the application root owns both and ends the
// engine first).
//
// Routed pages. Each page of the router is shown inside a host item that carries the page's
// `navigation::ScreenContext` (the router as `Navigation` and the page itself). Anything inside a
// page, C++ or QML (through the shell's helpers), finds it with `screenContextFor(item)`, which
// walks up the item's visual parents to the nearest host: this is what `popOrGo` and
// `closeOwnedRoute` take. Items that left their page (a popup reparented to the window's overlay)
// must take the context of the page that opened them.

#include "core/navigation/navigation.h"
#include "core/state/provider_scope.h"

class QObject;
class QQmlEngine;
class QQuickItem;

namespace velmo::services {

// Makes `scope` the provider scope of `engine` (replacing any earlier one).
void attachProviderScope(QQmlEngine& engine, state::ProviderScope& scope);
// Forgets the scope of `engine`; objects of the engine find none afterwards.
void detachProviderScope(QQmlEngine& engine);

// The scope attached to `engine`, or null.
state::ProviderScope* providerScopeOf(const QQmlEngine* engine);
// The scope of the engine that created `object`. Throws StateError "No provider scope is attached
// to this QML engine" when the object has no engine (yet) or the engine has no scope.
state::ProviderScope& providerScopeFor(const QObject* object);
// The same, or null with a warning naming `who` when there is none (a view model made outside
// the application, as in a designer preview, then stays empty instead of throwing from QML).
state::ProviderScope* providerScopeOrWarn(const QObject* object, const char* who);

// Marks `host` as the item that shows the page of `context` (a later call replaces it).
void setScreenContext(QQuickItem& host, navigation::ScreenContext context);
void clearScreenContext(QQuickItem& host);
// The context of the nearest page host among `item` and its visual ancestors; an empty context
// (no navigation, no page) when there is none.
navigation::ScreenContext screenContextFor(const QQuickItem* item);

}  // namespace velmo::services
