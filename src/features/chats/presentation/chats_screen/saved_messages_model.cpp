#include "features/chats/presentation/chats_screen/saved_messages_model.h"

#include "core/errors/errors.h"
#include "core/navigation/navigation.h"
#include "core/navigation/velmo_routes.h"
#include "core/services/qml_scope.h"
#include "core/session/client_session.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_providers.h"

#include <QCoroTask>
#include <QTimer>

namespace velmo::chats {

namespace {

// Runs apart from the model: it holds only what it checks after the wait.
QCoro::Task<void> openSavedChat(async::LifetimeToken alive, std::shared_ptr<ChatCatalogController> catalog, ClientSessionPtr session,
                                state::ProviderScope* scope, std::function<void(ChatSummaryPtr)> done) {
  ChatSummaryPtr summary;
  try {
    ChatSummaryPtr opened = co_await catalog->openContact(QStringLiteral("saved"));
    summary = opened;
  } catch (const std::exception& error) {
    // openContact reports through its state; anything else is a fault worth a log line.
    if (alive) ErrorReporter::report(error, QStringLiteral("saved messages"));
  }
  if (!alive) co_return;
  // An answer for a session that has since ended is stale: it counts as a failure to open.
  if (scope->read(sessionControllerProvider) != session) summary.reset();
  done(summary);
}

}  // namespace

SavedMessagesModel::SavedMessagesModel(QObject* parent) : QObject(parent) {}

void SavedMessagesModel::componentComplete() {
  // After the screen is in place, as the route that shows it has finished building.
  const async::LifetimeToken alive = _lifetime.token();
  QTimer::singleShot(0, this, [this, alive] {
    if (alive) openSaved();
  });
}

void SavedMessagesModel::_setFailed(bool failed) {
  if (_failed == failed) return;
  _failed = failed;
  emit failedChanged();
}

void SavedMessagesModel::openSaved() {
  _setFailed(false);
  const int generation = ++_generation;
  state::ProviderScope* scope = nullptr;
  std::shared_ptr<ChatCatalogController> catalog;
  ClientSessionPtr session;
  try {
    scope = &services::providerScopeFor(this);
    catalog = scope->read(chatCatalogProvider.controller());
    session = scope->read(sessionControllerProvider);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("saved messages"));
  }
  if (!catalog) {
    _setFailed(true);
    return;
  }
  const async::LifetimeToken alive = _lifetime.token();
  QPointer<SavedMessagesModel> self(this);
  std::function<void(ChatSummaryPtr)> done = [self, alive, generation](ChatSummaryPtr summary) {
    if (!alive || !self || generation != self->_generation) return;
    if (!summary) {
      self->_setFailed(true);
      return;
    }
    const navigation::ScreenContext context = services::screenContextFor(self->_page);
    if (context.navigation) context.navigation->go(navigation::VelmoRoutes::chat(summary->id()));
  };
  openSavedChat(alive, std::move(catalog), std::move(session), scope, std::move(done));
}

}  // namespace velmo::chats

#include "moc_saved_messages_model.cpp"
