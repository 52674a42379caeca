#pragma once

// Running the commands on one message tile: the guard that stops a command whose chat, account
// or conversation changed while it waited (MessageActionScope), one prepared command
// (MessageCommandInvocation) and the per-tile runner (MessageActionCoordinator).
//
// Every wait (a dialog, the emoji picker, the menu, the chat engine) can make a command stale: it
// re-resolves its tile and re-checks its scope after each one and then ends silently. Only the
// failure of an operation that was already started is still reported, and only while the scope
// is current.

#include "features/chats/presentation/message_actions/message_action_engine.h"
#include "features/chats/presentation/message_actions/message_action_scope.h"
#include "features/chats/presentation/message_actions/message_action_tile.h"
#include "features/chats/presentation/message_actions/message_commands.h"

#include <QCoroTask>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats {

// One per tile build; holds nothing between operations (every one re-reads the tile and the
// engine). Copies share the tile and the engine, and a running command keeps both alive.
class MessageActionCoordinator {
 public:
  MessageActionCoordinator(std::shared_ptr<MessageActionTile> tile, std::shared_ptr<MessageActionEngine> engine);

  // An invocation for the tile's current message when the command is available for it; none
  // otherwise. The text is the selection's, else the shown text, else the message text.
  std::optional<MessageCommandInvocation> prepare(
      MessageCommand command, std::optional<ConversationSelectionSnapshot> selection = std::nullopt) const;
  // Re-resolves the invocation and runs it; completes when its work is done.
  QCoro::Task<void> execute(MessageCommandInvocation invocation) const;
  // prepare, then execute (reply by swipe and by the accessibility action, the "Try again" button).
  QCoro::Task<void> run(MessageCommand command,
                        std::optional<ConversationSelectionSnapshot> selection = std::nullopt) const;
  // Opens the message menu and runs the choice: a command, or a quick reaction.
  QCoro::Task<void> showMenu(std::optional<QPointF> position = std::nullopt,
                             std::optional<ConversationSelectionSnapshot> selection = std::nullopt) const;
  // A menu of a few commands (an album member's button): each one is prepared, the menu lists
  // those that gave an invocation, and the chosen one is executed. Nothing opens when none did.
  QCoro::Task<void> showCommandMenu(QList<MessageCommand> commands, std::optional<QPointF> position = std::nullopt) const;
  // The reaction pills under the bubble.
  QCoro::Task<void> toggleReaction(QString emoji) const;
  // The copy shortcut: the reader's selection, else the shown text, else the message text.
  void copyMessage() const;
  void copyText(const QString& text) const;

  // The tile's message: the message found in its chat's timeline (for an album, with the status
  // of all of its members still there); none when the tile is gone, shows another message or
  // one of its messages is busy.
  static ChatMessagePtr currentMessage(const MessageActionTile& tile, const MessageActionEngine& engine,
                                       const std::optional<QString>& expectedId = std::nullopt);
  // The invocation's message when its scope is current, the tile still shows it and the command is
  // still available for it; else none.
  static ChatMessagePtr resolve(const MessageActionTile& tile, const MessageActionEngine& engine,
                                const MessageCommandInvocation& invocation);

 private:
  using TilePtr = std::shared_ptr<MessageActionTile>;
  using EnginePtr = std::shared_ptr<MessageActionEngine>;

  static QCoro::Task<void> executeWith(TilePtr tile, EnginePtr engine, MessageCommandInvocation invocation);
  static QCoro::Task<void> applyReaction(TilePtr tile, EnginePtr engine, MessageCommandInvocation invocation,
                                         QString emoji);
  static QCoro::Task<void> forward(TilePtr tile, EnginePtr engine, MessageCommandInvocation invocation);
  static void exportAttachment(const TilePtr& tile, const EnginePtr& engine, MessageCommandInvocation invocation,
                               const MessageAttachmentPtr& attachment);
  static QCoro::Task<void> remove(TilePtr tile, EnginePtr engine, MessageCommandInvocation invocation);
  static QCoro::Task<void> retry(TilePtr tile, EnginePtr engine, MessageCommandInvocation invocation);
  static QCoro::Task<void> menu(TilePtr tile, EnginePtr engine, std::optional<QPointF> position,
                                std::optional<ConversationSelectionSnapshot> selection);
  static QCoro::Task<void> commandMenu(TilePtr tile, EnginePtr engine, QList<MessageCommand> commands,
                                       std::optional<QPointF> position);
  static void startReply(MessageActionTile& tile, MessageActionEngine& engine, const ChatMessagePtr& message,
                         const std::optional<ConversationSelectionSnapshot>& selection);
  static void copyTextTo(MessageActionTile& tile, const QString& text);
  static QString commandText(const MessageActionTile& tile, const ChatMessage& message,
                             const std::optional<ConversationSelectionSnapshot>& selection);
  static std::optional<MessageCommandInvocation> prepareFor(const MessageActionTile& tile,
                                                            const MessageActionEngine& engine, MessageCommand command,
                                                            std::optional<ConversationSelectionSnapshot> selection);

  TilePtr _tile;
  EnginePtr _engine;
};

}  // namespace velmo::chats
