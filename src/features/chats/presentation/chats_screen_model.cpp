#include "features/chats/presentation/chats_screen_model.h"

#include "core/errors/errors.h"
#include "core/navigation/velmo_routes.h"
#include "core/services/chat_presence.h"
#include "core/services/qml_scope.h"
#include "core/controls/control_rules.h"
#include "features/chats/application/chat_providers.h"

#include <QCoroTask>

namespace velmo::chats {

QVariantMap summaryToVariant(const ChatSummaryPtr& summary) {
  if (!summary) return {};
  const QString asset = summary->imageAsset().value_or(QString());
  return {{QStringLiteral("id"), summary->id()},
          {QStringLiteral("name"), summary->name()},
          {QStringLiteral("initials"), summary->initials()},
          {QStringLiteral("kind"), enumName(summary->kind())},
          {QStringLiteral("imageAsset"), asset},
          {QStringLiteral("imageSource"), controls::assetSource(asset)},
          {QStringLiteral("pinnedMessage"), summary->pinnedMessage().value_or(QString())},
          {QStringLiteral("preview"), summary->preview()},
          {QStringLiteral("unread"), summary->unread()}};
}

ChatsScreenModel::ChatsScreenModel(QObject* parent)
    : QObject(parent), _dismissal(new services::MessageComposerDismissal(this)) {}

void ChatsScreenModel::setChatId(const QVariant& chatId) {
  const QVariant next = chatId.isValid() && !chatId.isNull() ? QVariant(chatId.toString()) : QVariant();
  if (next == _chatId) return;
  _chatId = next;
  emit chatIdChanged();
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
    entry.insert(QStringLiteral("selected"), _chatId.isValid() && summary->id() == selected);
    list << entry;
  }
  return list;
}

QVariant ChatsScreenModel::summary() const {
  if (!_chatId.isValid()) return {};
  const ChatSummaryPtr found = _state.find(_chatId.toString());
  return found ? QVariant(summaryToVariant(found)) : QVariant();
}

bool ChatsScreenModel::loading() const { return !_subscribed || (_state.catalog.isLoading() && !_state.catalog.hasValue()); }

bool ChatsScreenModel::failed() const { return _state.catalog.hasError(); }

bool ChatsScreenModel::hasChats() const { return !_state.chats().isEmpty(); }

void ChatsScreenModel::refresh() {
  if (!_scope) return;
  // Never throws: a failure lands in the catalog's state.
  _scope->read(chatCatalogProvider.controller())->refresh();
}

void ChatsScreenModel::openChat(QQuickItem* from, const QString& chatId) {
  const navigation::ScreenContext context = services::screenContextFor(from);
  if (context.navigation) context.navigation->go(navigation::VelmoRoutes::chat(chatId));
}

void ChatNavigation::go(QQuickItem* from, const QString& location) const {
  const navigation::ScreenContext context = services::screenContextFor(from);
  if (context.navigation) context.navigation->go(location);
}

void ChatNavigation::goToChats(QQuickItem* from) const { go(from, navigation::VelmoRoutes::chats); }

void ChatNavigation::goToChat(QQuickItem* from, const QString& chatId) const { go(from, navigation::VelmoRoutes::chat(chatId)); }

QString ChatNavigation::location(QQuickItem* from) const {
  const navigation::ScreenContext context = services::screenContextFor(from);
  return context.navigation ? context.navigation->location() : QString();
}

}  // namespace velmo::chats
