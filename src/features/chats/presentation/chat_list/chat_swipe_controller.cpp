/*
 * Keeps the chat id of the open swipe row, which row models subscribe to and write back through
 * open and close. Each setter skips writes that would change nothing, and build returns no id, so
 * a rebuild closes whichever row was open.
 */
#include "features/chats/presentation/chat_list/chat_swipe_controller.h"

#include "core/session/client_session.h"
#include "features/chats/application/chat_catalog_controller.h"
#include "features/chats/application/chat_providers.h"

namespace velmo::chats {

void ChatSwipeController::close(const QString& chatId) {
  if (state() == chatId) setState(std::nullopt);
}

void ChatSwipeController::closeAll() {
  if (state()) setState(std::nullopt);
}

void ChatSwipeController::open(const QString& chatId) {
  if (state() != chatId) setState(chatId);
}

std::optional<QString> ChatSwipeController::build(state::Ref& ref) {
  ref.watch(sessionControllerProvider);
  // Of the catalog, only these three values trigger a rebuild; its other changes reach just the
  // listener below.
  ref.watch(chatCatalogProvider, [](const ChatCatalogState& catalog) {
    return std::make_tuple(catalog.filter, catalog.query, catalog.archive);
  });
  // The listener lives as long as this build; the controller outlives every build.
  ref.listen(chatCatalogProvider, [this](const ChatCatalogState&, const ChatCatalogState& next) {
    const std::optional<QString> open = state();
    if (open && !next.find(*open)) setState(std::nullopt);
  });
  return std::nullopt;
}

const state::StateProvider<ChatSwipeController> chatSwipeProvider{state::Lifetime::kept};

}  // namespace velmo::chats
