/*
 * Feeds QML from two sources, the routed chat id and a copy of the catalog state, and derives the
 * list, the summary and the flags from them on each read. The subscription made in
 * componentComplete replaces the copy and emits catalogChanged, which makes QML read the derived
 * values again.
 */
#include "features/chats/presentation/chats_screen/chats_screen_model.h"

#include "core/errors/errors.h"
#include "core/navigation/velmo_routes.h"
#include "core/services/chat_presence.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/common/chat_summary_variant.h"

#include <QCoroTask>

namespace velmo::chats {

// Parented to this model, so the raw pointer stays valid for the model's whole life.
ChatsScreenModel::ChatsScreenModel(QObject* parent)
    : QObject(parent), _dismissal(new services::MessageComposerDismissal(this)) {}

void ChatsScreenModel::setChatId(const QVariant& chatId) {
  // Undefined and null from QML both become an invalid QVariant, the single form of "no chat"
  // tested below; other values are compared as strings.
  const QVariant next = chatId.isValid() && !chatId.isNull() ? QVariant(chatId.toString()) : QVariant();
  if (next == _chatId) return;
  _chatId = next;
  emit chatIdChanged();
  // The selected flags and the summary depend on the id as well as on the catalog.
  emit catalogChanged();
}

void ChatsScreenModel::componentComplete() {
  try {
    _scope = &services::providerScopeFor(this);
    _catalog = _scope->subscribe(chatCatalogProvider, [this](const ChatCatalogState&, const ChatCatalogState& next) {
      _state = next;
      emit catalogChanged();
    });
    _state = _catalog.read();
    // Until this is set, loading() is true, so the empty initial state is not taken for an empty
    // list.
    _subscribed = true;
    emit catalogChanged();
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("chats screen"));
  }
}

QVariantList ChatsScreenModel::chats() const {
  QVariantList list;
  const QString selected = _chatId.isValid() ? _chatId.toString() : QString();
  for (const ChatSummaryPtr& summary : _state.chats()) {
    QVariantMap entry = summaryToVariant(summary);
    // The validity test keeps an unset id, whose string is empty, from taking part in the
    // comparison.
    entry.insert(QStringLiteral("selected"), _chatId.isValid() && summary->id() == selected);
    list << entry;
  }
  return list;
}

// Invalid both when no chat is routed and when the catalog does not hold the routed one.
QVariant ChatsScreenModel::summary() const {
  if (!_chatId.isValid()) return {};
  const ChatSummaryPtr found = _state.find(_chatId.toString());
  return found ? QVariant(summaryToVariant(found)) : QVariant();
}

// A reload that still has a value does not count as loading, so the list can stay in view.
bool ChatsScreenModel::loading() const { return !_subscribed || (_state.catalog.isLoading() && !_state.catalog.hasValue()); }

bool ChatsScreenModel::failed() const { return _state.catalog.hasError(); }

bool ChatsScreenModel::hasChats() const { return !_state.chats().isEmpty(); }

void ChatsScreenModel::refresh() {
  // Before componentComplete has found the scope, a refresh does nothing.
  if (!_scope) return;
  // Never throws: a failure lands in the catalog's state.
  _scope->read(chatCatalogProvider.controller())->refresh();
}

void ChatsScreenModel::openChat(QQuickItem* from, const QString& chatId) {
  const navigation::ScreenContext context = services::screenContextFor(from);
  if (context.navigation) context.navigation->go(navigation::VelmoRoutes::chat(chatId));
}

}  // namespace velmo::chats

#include "moc_chats_screen_model.cpp"
