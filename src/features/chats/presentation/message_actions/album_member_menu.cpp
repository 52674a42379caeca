/*
 * Lists the commands of an album member, tells whether any applies to a message, and runs their
 * menu one at a time through the coordinator.
 */
#include "features/chats/presentation/message_actions/album_member_menu.h"

#include <QScopeGuard>

namespace velmo::chats {

const QList<MessageCommand>& AlbumMemberMenu::commands() {
  static const QList<MessageCommand> list{MessageCommand::exportAttachment, MessageCommand::retry,
                                          MessageCommand::cancelSend, MessageCommand::delete_};
  return list;
}

bool AlbumMemberMenu::offersAny(const ChatMessage& member) {
  for (MessageCommand command : commands()) {
    if (MessageCommandAvailability::isAvailableFor(command, member)) return true;
  }
  return false;
}

AlbumMemberMenu::AlbumMemberMenu(MessageActionCoordinator coordinator) : _coordinator(std::move(coordinator)) {}

QCoro::Task<void> AlbumMemberMenu::open(std::optional<QPointF> position) {
  return openWith(_coordinator, _running, position);
}

// Static, with every argument taken by value, so the suspended coroutine uses its own copies and
// never touches the menu object.
QCoro::Task<void> AlbumMemberMenu::openWith(MessageActionCoordinator coordinator, std::shared_ptr<bool> running,
                                            std::optional<QPointF> position) {
  if (*running) co_return;
  *running = true;
  // Clears the flag however the coroutine ends, including by an exception; otherwise later presses
  // would be ignored.
  const auto done = qScopeGuard([running] { *running = false; });
  co_await coordinator.showCommandMenu(commands(), position);
}

}  // namespace velmo::chats
