#pragma once

// The commands of one album member's own button ("Save a copy", "Try again", "Cancel sending",
// "Delete message") and the runner of its menu.

#include "features/chats/presentation/message_actions/message_action_coordinator.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>

#include <memory>
#include <optional>

namespace velmo::chats {

class AlbumMemberMenu {
 public:
  // The member's commands, in menu order.
  static const QList<MessageCommand>& commands();
  // Whether any of them is available for the member (whether or not it is busy): without one the
  // member shows no button.
  static bool offersAny(const ChatMessage& member);

  explicit AlbumMemberMenu(MessageActionCoordinator coordinator);

  // Whether a menu, or the command chosen in it, still runs.
  bool running() const { return *_running; }
  // Opens the menu at a window position (none: the centre of the member's button) and runs the
  // choice through the coordinator. A press while the previous one still runs does nothing, so a
  // double press opens one menu and runs one command.
  QCoro::Task<void> open(std::optional<QPointF> position = std::nullopt);

 private:
  static QCoro::Task<void> openWith(MessageActionCoordinator coordinator, std::shared_ptr<bool> running,
                                    std::optional<QPointF> position);

  MessageActionCoordinator _coordinator;
  // Shared with a running menu, which may outlive this object.
  std::shared_ptr<bool> _running = std::make_shared<bool>(false);
};

}  // namespace velmo::chats
