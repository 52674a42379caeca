/*
 * Builds chat locations with the id as one encoded segment: "a/b" gives "/chats/a%2Fb" and
 * "/chats/a%2Fb/profile".
 */
#include "core/navigation/velmo_routes.h"

#include "core/navigation/location.h"

namespace velmo::navigation {

QString VelmoRoutes::chat(const QString& chatId) { return chats + u'/' + encodeUriComponent(chatId); }

QString VelmoRoutes::profile(const QString& chatId) { return chat(chatId) + QStringLiteral("/profile"); }

}  // namespace velmo::navigation
