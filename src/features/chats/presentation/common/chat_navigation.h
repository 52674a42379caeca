#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

// Opens the chat `chatId` at the message `messageId` (its conversation jumps there once), from the
// page that shows `from`; nothing when `from` is not inside a routed page.
void openChatAtMessage(QQuickItem* from, const QString& chatId, const QString& messageId);

// Route operations for the chat views: every call acts on the page that shows `from`, and does
// nothing when `from` is not inside a routed page.
class ChatNavigation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit ChatNavigation(QObject* parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE void go(QQuickItem* from, const QString& location) const;
  Q_INVOKABLE void goToChats(QQuickItem* from) const;
  Q_INVOKABLE void goToChat(QQuickItem* from, const QString& chatId) const;
  Q_INVOKABLE void goToMessage(QQuickItem* from, const QString& chatId, const QString& messageId) const {
    openChatAtMessage(from, chatId, messageId);
  }
  Q_INVOKABLE QString location(QQuickItem* from) const;
};

}  // namespace velmo::chats
