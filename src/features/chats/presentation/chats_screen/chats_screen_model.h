#pragma once

#include "core/services/message_composer_dismissal.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_catalog_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

// What the stand-in chats screen shows: the chat list of the catalog, the summary of the routed
// chat, the list's loading and failure, and one composer dismissal per screen.
class ChatsScreenModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QVariant chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  Q_PROPERTY(QVariantList chats READ chats NOTIFY catalogChanged)
  Q_PROPERTY(QVariant summary READ summary NOTIFY catalogChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY catalogChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY catalogChanged)
  Q_PROPERTY(bool hasChats READ hasChats NOTIFY catalogChanged)
  Q_PROPERTY(QObject* dismissal READ dismissalObject CONSTANT)

 public:
  explicit ChatsScreenModel(QObject* parent = nullptr);

  QVariant chatId() const { return _chatId; }
  void setChatId(const QVariant& chatId);
  QVariantList chats() const;
  QVariant summary() const;
  bool loading() const;
  bool failed() const;
  bool hasChats() const;
  services::MessageComposerDismissal* dismissal() const { return _dismissal; }
  QObject* dismissalObject() const { return _dismissal; }

  // Reloads the chat list.
  Q_INVOKABLE void refresh();
  // Shows the chat's route from the page of `from`.
  Q_INVOKABLE void openChat(QQuickItem* from, const QString& chatId);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void chatIdChanged();
  void catalogChanged();

 private:
  QVariant _chatId;
  ChatCatalogState _state;
  bool _subscribed = false;
  state::ProviderScope* _scope = nullptr;
  state::Subscription<ChatCatalogState> _catalog;
  services::MessageComposerDismissal* _dismissal;
};

}  // namespace velmo::chats
