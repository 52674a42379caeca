#include "features/chats/presentation/common/chat_navigation.h"

#include "core/navigation/location.h"
#include "core/navigation/velmo_routes.h"
#include "core/services/qml_scope.h"

namespace velmo::chats {

void openChatAtMessage(QQuickItem* from, const QString& chatId, const QString& messageId) {
  if (chatId.isEmpty() || messageId.isEmpty()) return;
  const navigation::ScreenContext context = services::screenContextFor(from);
  if (!context.navigation) return;
  context.navigation->go(navigation::VelmoRoutes::chat(chatId) + QStringLiteral("?message=") +
                         navigation::encodeQueryComponent(messageId));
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

#include "moc_chat_navigation.cpp"
