/*
 * Connects the chat actions to a provider scope and to the window of one row. Catalog and session
 * calls read the scope anew each time, while the router, the snack-bar host and the language are
 * taken from the row once, when the environment is built. Items that may be destroyed during a
 * wait are held through QPointer and tested before use, so a late call does nothing or gives an
 * empty result. The delete confirmation is built from inline QML and awaited, and a snack bar's
 * action comes back to C++ through a relay object.
 */
#include "features/chats/presentation/chat_list/chat_action_environment.h"

#include "core/controls/popup_answer.h"
#include "core/errors/errors.h"
#include "core/navigation/location.h"
#include "core/navigation/velmo_routes.h"
#include "core/platform/platform_providers.h"
#include "core/platform/target_platform.h"
#include "core/services/qml_callbacks.h"
#include "core/services/qml_scope.h"
#include "core/services/snack_bars.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_catalog_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/common/chat_labels.h"
#include "l10n/localization.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace velmo::chats {

namespace {

// Keeps only a reference to the scope, so the scope must outlive every holder of this object. An
// undo callback of a snack bar is such a holder and can outlast the action that made it.
class ProviderCatalog final : public ChatActionCatalog {
 public:
  explicit ProviderCatalog(state::ProviderScope& scope) : _scope(scope) {}
  ChatSummaryPtr find(const QString& chatId) const override { return _scope.read(chatCatalogProvider).find(chatId); }
  // Each operation holds the controller until it completes.
  QCoro::Task<bool> setPinned(QString chatId, bool value) override {
    const auto catalog = controller();
    const bool done = co_await catalog->setPinned(std::move(chatId), value);
    co_return done;
  }
  QCoro::Task<bool> setMuted(QString chatId, bool value) override {
    const auto catalog = controller();
    const bool done = co_await catalog->setMuted(std::move(chatId), value);
    co_return done;
  }
  QCoro::Task<bool> setArchived(QString chatId, bool value) override {
    const auto catalog = controller();
    const bool done = co_await catalog->setArchived(std::move(chatId), value);
    co_return done;
  }
  QCoro::Task<bool> setUnread(QString chatId, bool value) override {
    const auto catalog = controller();
    const bool done = co_await catalog->setUnread(std::move(chatId), value);
    co_return done;
  }
  QCoro::Task<bool> deleteChat(QString chatId) override {
    const auto catalog = controller();
    const bool done = co_await catalog->deleteChat(std::move(chatId));
    co_return done;
  }

 private:
  std::shared_ptr<ChatCatalogController> controller() const { return _scope.read(chatCatalogProvider.controller()); }
  state::ProviderScope& _scope;
};

// Reads the session on every call instead of storing it: the actions compare a later result with
// the one from their start, and a stored value would hide a change of account.
class ProviderSession final : public ChatActionSession {
 public:
  explicit ProviderSession(state::ProviderScope& scope) : _scope(scope) {}
  ClientSessionPtr current() const override { return _scope.read(sessionControllerProvider); }

 private:
  state::ProviderScope& _scope;
};

// The host may be destroyed while an action waits for the catalog. The pointer then turns null and
// both methods do nothing.
class HostSnackBars final : public ChatActionSnackBars {
 public:
  explicit HostSnackBars(QObject* host) : _host(host) {}
  void hideCurrent() override {
    if (_host) QMetaObject::invokeMethod(_host, "hideCurrent");
  }
  void showPersistent(const QString& text, const QString& actionLabel, std::function<void()> onAction) override {
    if (!_host) return;
    QJSEngine* engine = qjsEngine(_host);
    if (!engine) return;
    // The host calls a QML function; a relay owned by the host turns it into the callback.
    auto* relay = new detail::ChatActionRelay(std::move(onAction), _host);
    // The host is the relay's parent and deletes it; the JavaScript engine, which sees it through
    // the function below, must not collect it while the bar can still call it.
    QJSEngine::setObjectOwnership(relay, QJSEngine::CppOwnership);
    const QJSValue function = services::guardedMethod(*engine, relay, QStringLiteral("trigger"));
    // The call is resolved by name and argument types at run time. Untyped parameters of a QML
    // function are QVariant, so each argument is wrapped in one; another type here would leave the
    // call without a match.
    QMetaObject::invokeMethod(_host, "show", Q_ARG(QVariant, QVariant(text)), Q_ARG(QVariant, QVariant(true)),
                              Q_ARG(QVariant, QVariant(actionLabel)), Q_ARG(QVariant, QVariant::fromValue(function)));
  }

 private:
  QPointer<QObject> _host;
};

// The window's router, captured when the action starts: the row may leave the list while the
// action runs (an archived row does), the window and its router stay.
class WindowRouter final : public ChatActionRouter {
 public:
  explicit WindowRouter(QQuickItem* row)
      : _window(row ? row->window() : nullptr),
        _context(services::screenContextFor(row)),
        _host(services::snackBarHostFor(row)) {}
  // A router built from a null row has no window and so is never mounted: its location is empty,
  // go does nothing and there is no host.
  bool isMounted() const override { return _window && _context.navigation; }
  QString location() const override { return isMounted() ? _context.navigation->location() : QString(); }
  void go(const QString& location) override {
    if (isMounted()) _context.navigation->go(location);
  }
  std::shared_ptr<ChatActionSnackBars> snackBarHost() const override {
    // Null is a normal result: the archive action then still changes the chat but offers no undo.
    if (!isMounted() || !_host) return nullptr;
    return std::make_shared<HostSnackBars>(_host);
  }

 private:
  QPointer<QQuickWindow> _window;
  navigation::ScreenContext _context;
  QPointer<QObject> _host;
};

const char* const kConfirmationQml = R"(
import Velmo.Controls
VelmoAlertDialog {
    objectName: "chat-delete-confirmation"
    destructive: true
}
)";

class ItemRow final : public ChatActionRow {
 public:
  explicit ItemRow(QQuickItem* row) : _row(row) {
    // The language is settled here, so one action keeps to it through all its waits. Without a row
    // or a localization the texts are English.
    l10n::Localization* localization = row ? l10n::Localization::of(qmlEngine(row)) : nullptr;
    _russian = localization && localization->isRussian();
  }
  // An item can outlive its place in a scene, and then its window is null, so the pointer alone is
  // not enough.
  bool isMounted() const override { return _row && _row->window(); }
  const l10n::AppLocalizations& catalogue() const override {
    static const l10n::AppLocalizationsEn english;
    static const l10n::AppLocalizationsRu russian;
    // The two catalogues are different classes; the cast gives both branches their common base.
    // The result refers to a static object, so it stays valid after the row is gone.
    return _russian ? static_cast<const l10n::AppLocalizations&>(russian) : english;
  }
  QCoro::Task<bool> confirmDelete(ChatDeleteConfirmation confirmation) override {
    QQuickItem* row = _row.data();
    QQmlEngine* engine = row ? qmlEngine(row) : nullptr;
    // Without an engine or a window nobody can be asked, and that counts as a refusal, so nothing
    // is deleted.
    if (!engine || !row->window()) co_return false;
    QQmlComponent component(engine);
    component.setData(kConfirmationQml, QUrl(QStringLiteral("qrc:/Velmo/Chats/ChatDeleteConfirmation.qml")));
    QQuickItem* host = row->window()->contentItem();
    // The visual parent is the window's content item rather than the row, which places the dialog
    // over the window instead of inside the list.
    QObject* created = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue<QObject*>(host)},
         {QStringLiteral("title"), confirmation.title},
         {QStringLiteral("text"), confirmation.text},
         {QStringLiteral("cancelLabel"), confirmation.cancelLabel},
         {QStringLiteral("confirmLabel"), confirmation.confirmLabel}},
        qmlContext(row));
    if (!created) {
      ErrorReporter::report(StateError(component.errorString()), QStringLiteral("delete chat confirmation"));
      co_return false;
    }
    // The "parent" property above is only the visual parent. An object made by a component belongs
    // to the caller until it gets a QObject parent, so this ties its lifetime to the window's
    // content.
    created->setParent(host);
    if (QObject* confirm = created->findChild<QObject*>(QStringLiteral("alert-dialog-confirm")))
      confirm->setObjectName(QStringLiteral("confirm-delete-chat"));
    const std::optional<QVariant> answer = co_await controls::awaitPopupAnswer(created);
    // Only an answer that converts to true confirms; an empty one counts as cancel.
    co_return answer && answer->toBool();
  }
  void showClipboardFeedback(const QString& text) override {
    // Silent on desktop, a short bar on mobile (as VelmoUi.showClipboardFeedback).
    if (!isMounted() || platform::isDesktop()) return;
    services::showSnackBar(_row, text);
  }

 private:
  QPointer<QQuickItem> _row;
  bool _russian = false;
};

}  // namespace

ChatActionEnvironment chatActionEnvironment(state::ProviderScope& scope, QQuickItem* row) {
  // The order follows the fields of ChatActionEnvironment. Build it while the row is still in its
  // window: the router captures that window here and cannot find it later.
  return {std::make_shared<ProviderCatalog>(scope), std::make_shared<ProviderSession>(scope),
          std::make_shared<WindowRouter>(row), std::make_shared<ItemRow>(row),
          scope.read(platform::clipboardProvider)};
}

}  // namespace velmo::chats

#include "moc_chat_action_environment.cpp"
