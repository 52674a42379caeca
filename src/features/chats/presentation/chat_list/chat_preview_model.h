#pragma once

// The long-press preview of a chat (mobile): the height of its conversation card and the newest
// messages of the chat.

#include "core/state/async_value.h"
#include "core/state/provider_scope.h"
#include "features/chats/domain/chat_records.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

// The conversation card's height for the available height: 52 % of it, kept between 260 and 420.
double chatPreviewCardHeight(double availableHeight);

class ChatPreviewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  // The chat is a group: incoming bubbles carry the sender's name.
  Q_PROPERTY(bool group READ group WRITE setGroup NOTIFY groupChanged)
  // "loading", "error" or "data".
  Q_PROPERTY(QString status READ status NOTIFY pageChanged)
  // Newest first (a list built from the bottom up): {id, text (a FormattedTextRef), plain (spoilers
  // masked), time, outgoing, senderName}.
  Q_PROPERTY(QVariantList messages READ messages NOTIFY pageChanged)

 public:
  explicit ChatPreviewModel(QObject* parent = nullptr);

  QString chatId() const { return _chatId; }
  void setChatId(const QString& chatId);
  bool group() const { return _group; }
  void setGroup(bool group);
  QString status() const;
  QVariantList messages() const;

  Q_INVOKABLE double cardHeight(double availableHeight) const { return chatPreviewCardHeight(availableHeight); }
  // Loads the page again.
  Q_INVOKABLE void retry();

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void chatIdChanged();
  void groupChanged();
  void pageChanged();

 private:
  void subscribe();

  QString _chatId;
  bool _group = false;
  bool _complete = false;
  state::ProviderScope* _scope = nullptr;
  state::AsyncValue<MessagePage> _page{};
  state::Subscription<state::AsyncValue<MessagePage>> _subscription;
};

}  // namespace velmo::chats
