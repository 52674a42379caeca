/*
 * Turns a command on a message tile into engine or tile calls. A command is first captured as an
 * invocation (scope, message id, text, selection), by prepareFor or by menu, and executeWith
 * resolves it against the live tile and timeline before dispatching. Helpers that wait for a
 * dialog or picker resolve the same invocation again before they start an operation. The
 * coroutines are static and take the shared tile and engine by value, so a suspended command does
 * not depend on the coordinator object.
 */
#include "features/chats/presentation/message_actions/message_action_coordinator.h"

#include "core/platform/target_platform.h"
#include "features/chats/presentation/message_actions/message_action_texts.h"

namespace velmo::chats {

namespace {

// The scope is current for this tile: it is mounted, still shows a message of the scope's chat,
// and neither the session object nor the chat's conversation version changed.
bool scopeCurrentFor(const MessageActionTile& tile, const MessageActionEngine& engine,
                     const MessageActionScope& scope) {
  // Mounted comes first: the application's engine reads a provider scope it does not own, so for a
  // tile that is gone neither the tile data nor the engine is touched.
  if (!tile.isMounted()) return false;
  const std::optional<MessageTileData> data = tile.tileData();
  if (!data || data->message()->chatId() != scope.chatId) return false;
  return scope.isCurrent(tile, engine);
}

// Ids in the tile's order, one per message it shows. The list is empty when the tile is gone or
// has no data, which leaves remove and retry without targets.
QStringList tileMessageIds(const MessageActionTile& tile) {
  QStringList ids;
  if (!tile.isMounted()) return ids;
  if (const std::optional<MessageTileData> data = tile.tileData()) {
    for (const ChatMessagePtr& message : data->messages()) ids << message->id();
  }
  return ids;
}

}  // namespace

MessageActionCoordinator::MessageActionCoordinator(std::shared_ptr<MessageActionTile> tile,
                                                   std::shared_ptr<MessageActionEngine> engine)
    : _tile(std::move(tile)), _engine(std::move(engine)) {}

// The tile supplies only the ids; the returned message comes from the engine's timeline, so it is
// current even if the tile was built from older data. resolve passes expectedId to pin the
// message, while capturing a new command leaves it out.
ChatMessagePtr MessageActionCoordinator::currentMessage(const MessageActionTile& tile,
                                                        const MessageActionEngine& engine,
                                                        const std::optional<QString>& expectedId) {
  if (!tile.isMounted()) return nullptr;
  const std::optional<MessageTileData> data = tile.tileData();
  if (!data) return nullptr;
  const ChatMessagePtr& shown = data->message();
  if (expectedId && shown->id() != *expectedId) return nullptr;
  const ChatTimelineState state = engine.timeline(shown->chatId());
  ChatMessagePtr found = state.find(shown->id());
  if (!found || data->hasBusyMessage(state.busyMessageIds)) return nullptr;
  if (data->messages().size() < 2) return found;
  QList<ChatMessagePtr> members;
  // Members missing from the timeline are left out of the aggregate: with a, b and c shown and b
  // already gone, the status comes from a and c.
  for (const ChatMessagePtr& member : data->messages()) {
    if (ChatMessagePtr current = state.find(member->id())) members << current;
  }
  return found->copyWith({.status = aggregateMessageStatus(members)});
}

// Used when a command starts and again after a dialog or picker closes. The scope alone is not
// enough: the chat may be unchanged while the message was replaced, became busy or no longer
// allows the command.
ChatMessagePtr MessageActionCoordinator::resolve(const MessageActionTile& tile, const MessageActionEngine& engine,
                                                 const MessageCommandInvocation& invocation) {
  if (!scopeCurrentFor(tile, engine, invocation.scope)) return nullptr;
  ChatMessagePtr message = currentMessage(tile, engine, invocation.messageId);
  if (!message) return nullptr;
  // Availability is judged with the selection captured in the invocation, not with what the tile
  // has selected by now.
  if (!MessageCommandAvailability::isAvailableFor(invocation.command, *message, holdsSourceSlice(invocation.selection)))
    return nullptr;
  return message;
}

// A selection wins here even when it holds no source slice, although availability is judged by the
// slice. A shown text that is present but empty is still used; the message text is the fallback
// for a missing one.
QString MessageActionCoordinator::commandText(const MessageActionTile& tile, const ChatMessage& message,
                                              const std::optional<ConversationSelectionSnapshot>& selection) {
  if (selection) return selection->text;
  if (std::optional<QString> shown = tile.displayText()) return *shown;
  return message.text();
}

std::optional<MessageCommandInvocation> MessageActionCoordinator::prepareFor(
    const MessageActionTile& tile, const MessageActionEngine& engine, MessageCommand command,
    std::optional<ConversationSelectionSnapshot> selection) {
  const ChatMessagePtr message = currentMessage(tile, engine);
  if (!message || !MessageCommandAvailability::isAvailableFor(command, *message, holdsSourceSlice(selection)))
    return std::nullopt;
  MessageCommandInvocation invocation;
  invocation.command = command;
  // Scope, id and text are taken without a wait between them, so they describe the same moment.
  invocation.scope = MessageActionScope::capture(engine, message->chatId());
  invocation.messageId = message->id();
  // Must come before the selection is moved below, since the text may be read from it.
  invocation.text = commandText(tile, *message, selection);
  invocation.selection = std::move(selection);
  return invocation;
}

std::optional<MessageCommandInvocation> MessageActionCoordinator::prepare(
    MessageCommand command, std::optional<ConversationSelectionSnapshot> selection) const {
  return prepareFor(*_tile, *_engine, command, std::move(selection));
}

// The invocation may have been prepared well before this call; executeWith checks it again, and a
// stale one ends without effect.
QCoro::Task<void> MessageActionCoordinator::execute(MessageCommandInvocation invocation) const {
  return executeWith(_tile, _engine, std::move(invocation));
}

QCoro::Task<void> MessageActionCoordinator::run(MessageCommand command,
                                                std::optional<ConversationSelectionSnapshot> selection) const {
  // Prepared during the call itself, so the invocation describes the tile as it was when the
  // command was requested.
  std::optional<MessageCommandInvocation> invocation = prepare(command, std::move(selection));
  // An already finished task, so the caller can await the result either way. The lambda captures
  // nothing, so its coroutine does not refer to the closure destroyed at the end of this
  // statement.
  if (!invocation) return []() -> QCoro::Task<void> { co_return; }();
  return executeWith(_tile, _engine, std::move(*invocation));
}

QCoro::Task<void> MessageActionCoordinator::showMenu(std::optional<QPointF> position,
                                                     std::optional<ConversationSelectionSnapshot> selection) const {
  return menu(_tile, _engine, position, std::move(selection));
}

QCoro::Task<void> MessageActionCoordinator::showCommandMenu(QList<MessageCommand> commands,
                                                            std::optional<QPointF> position) const {
  return commandMenu(_tile, _engine, std::move(commands), position);
}

// The emoji is already known, so this goes straight to applyReaction; executeWith would open the
// picker for the react command.
QCoro::Task<void> MessageActionCoordinator::toggleReaction(QString emoji) const {
  std::optional<MessageCommandInvocation> invocation = prepare(MessageCommand::react);
  if (!invocation) return []() -> QCoro::Task<void> { co_return; }();
  return applyReaction(_tile, _engine, std::move(*invocation), std::move(emoji));
}

// Reads the tile alone. Nothing here waits, so no scope is captured, and the timeline is not
// consulted, so a busy message does not prevent copying.
void MessageActionCoordinator::copyMessage() const {
  if (!_tile->isMounted()) return;
  const std::optional<MessageTileData> data = _tile->tileData();
  if (!data) return;
  const ChatMessagePtr& message = data->actionMessage();
  if (!MessageCapabilities::of(*message).copy) return;
  const std::optional<ConversationSelectionSnapshot> selection = _tile->selection();
  copyTextTo(*_tile, commandText(*_tile, *message, selection));
}

void MessageActionCoordinator::copyText(const QString& text) const { copyTextTo(*_tile, text); }

void MessageActionCoordinator::copyTextTo(MessageActionTile& tile, const QString& text) {
  tile.copyToClipboard(text);
  // Desktop platforms need no confirmation of a copy; phones show one.
  if (tile.isMounted() && !platform::isDesktop()) tile.showSnackBar(MessageActionTexts::copied());
}

void MessageActionCoordinator::startReply(MessageActionTile& tile, MessageActionEngine& engine,
                                          const ChatMessagePtr& message,
                                          const std::optional<ConversationSelectionSnapshot>& selection) {
  // Offset and slice are set together or not at all: both missing means a reply to the whole
  // message, both present a reply to a fragment.
  std::optional<qsizetype> offset;
  std::optional<QString> slice;
  if (holdsSourceSlice(selection)) {
    offset = selection->sourceOffset;
    slice = selection->source->text();
  }
  if (!engine.startReply(message->chatId(), message, offset, std::move(slice)))
    tile.showSnackBar(MessageActionTexts::fragmentGone());
}

void MessageActionCoordinator::exportAttachment(const TilePtr& tile, const EnginePtr& engine,
                                                MessageCommandInvocation invocation,
                                                const MessageAttachmentPtr& attachment) {
  // The local id identifies the stored asset in the check below; without one the command ends
  // silently.
  if (!attachment || !attachment->localId()) return;
  // The request stands while the tile still shows this message with the same stored asset.
  std::function<bool()> stillWanted = [weakTile = std::weak_ptr<MessageActionTile>(tile),
                                       weakEngine = std::weak_ptr<MessageActionEngine>(engine), invocation,
                                       localId = attachment->localId()] {
    // The callback holds weak pointers, so keeping it does not keep the tile or the engine alive.
    // If either is gone, the request is no longer wanted.
    const TilePtr currentTile = weakTile.lock();
    const EnginePtr currentEngine = weakEngine.lock();
    if (!currentTile || !currentEngine) return false;
    // A full resolve, so a changed session or conversation version, or a command no longer
    // available, also withdraws the request. The id comparison then catches an attachment replaced
    // within the same message.
    const ChatMessagePtr current = resolve(*currentTile, *currentEngine, invocation);
    return current && current->attachment() && current->attachment()->localId() == localId;
  };
  tile->exportAttachment(attachment, std::move(stillWanted));
}

// The resolved message serves the branches that act at once. Those that wait receive the
// invocation instead, because this message can be outdated by the time they continue.
QCoro::Task<void> MessageActionCoordinator::executeWith(TilePtr tile, EnginePtr engine,
                                                        MessageCommandInvocation invocation) {
  const ChatMessagePtr message = resolve(*tile, *engine, invocation);
  if (!message) co_return;
  switch (invocation.command) {
    case MessageCommand::select:
      if (tile->canSelect()) tile->select(message);
      break;
    case MessageCommand::copy:
      // The text was captured with the invocation, so the copy matches what was shown or selected
      // then, even if the message has changed since.
      copyTextTo(*tile, invocation.text);
      break;
    case MessageCommand::reply:
      // A selection in the invocation is deliberately not passed on: reply addresses the whole
      // message, quote the selected fragment.
      startReply(*tile, *engine, message, std::nullopt);
      break;
    case MessageCommand::quote:
      startReply(*tile, *engine, message, invocation.selection);
      break;
    case MessageCommand::edit:
      engine->startEdit(message->chatId(), message);
      break;
    case MessageCommand::forward:
      co_await forward(tile, engine, std::move(invocation));
      break;
    case MessageCommand::exportAttachment:
      exportAttachment(tile, engine, std::move(invocation), message->attachment());
      break;
    case MessageCommand::react: {
      const std::optional<QString> emoji = co_await tile->pickEmoji();
      if (!emoji) co_return;
      co_await applyReaction(tile, engine, std::move(invocation), *emoji);
      break;
    }
    case MessageCommand::retry:
      co_await retry(tile, engine, std::move(invocation));
      break;
    case MessageCommand::cancelSend:
    // Both removals share one path; remove tells them apart by the invocation's command.
    case MessageCommand::delete_:
      co_await remove(tile, engine, std::move(invocation));
      break;
  }
}

QCoro::Task<void> MessageActionCoordinator::applyReaction(TilePtr tile, EnginePtr engine,
                                                          MessageCommandInvocation invocation, QString emoji) {
  // An invocation from menu still carries the default command, copy. Without this line resolve
  // would check whether the message can be copied instead of whether it can take a reaction.
  invocation.command = MessageCommand::react;
  const ChatMessagePtr message = resolve(*tile, *engine, invocation);
  if (!message) co_return;
  const bool done = co_await engine->toggleReaction(message->chatId(), message->id(), std::move(emoji));
  if (!done && scopeCurrentFor(*tile, *engine, invocation.scope))
    tile->showSnackBar(MessageActionTexts::updateFailed());
}

QCoro::Task<void> MessageActionCoordinator::forward(TilePtr tile, EnginePtr engine,
                                                    MessageCommandInvocation invocation) {
  const std::optional<QString> target = co_await tile->chooseForwardDestination();
  if (!target) co_return;
  const ChatMessagePtr message = resolve(*tile, *engine, invocation);
  if (!message) co_return;
  const bool done = co_await engine->forwardMessage(message->chatId(), message->id(), *target);
  // Success is announced here as well as failure, so the scope is checked before either text is
  // shown.
  if (!scopeCurrentFor(*tile, *engine, invocation.scope)) co_return;
  tile->showSnackBar(done ? MessageActionTexts::forwarded() : MessageActionTexts::updateFailed());
}

QCoro::Task<void> MessageActionCoordinator::remove(TilePtr tile, EnginePtr engine,
                                                   MessageCommandInvocation invocation) {
  const bool cancel = invocation.command == MessageCommand::cancelSend;
  // The album as it is before asking: the confirmation covers what the user saw.
  const QStringList ids = tileMessageIds(*tile);
  const bool confirmed =
      co_await tile->confirmRemoval(cancel ? MessageRemovalKind::cancelSend : MessageRemovalKind::delete_);
  if (!confirmed) co_return;
  // The confirmation covers only the ids; the session, the message and the command's availability
  // may have changed while the dialog was open.
  const ChatMessagePtr message = resolve(*tile, *engine, invocation);
  if (!message) co_return;
  const QString chatId = message->chatId();

  QStringList targets;
  if (cancel) {
    // Only the members still queued; the others have left the queue meanwhile.
    const ChatTimelineState state = engine->timeline(chatId);
    // With a, b and c shown and b sent while the dialog was open, the targets are a and c.
    for (const QString& id : ids) {
      const ChatMessagePtr member = state.find(id);
      if (member && MessageCapabilities::of(*member).cancel) targets << id;
    }
  } else {
    // Deletion is not filtered: each id the user saw goes to the engine, whose result decides
    // whether it counts as done.
    targets = ids;
  }

  // An empty target list counts as failure, so the user gets a message instead of silence.
  bool outcome = !targets.isEmpty();
  // Last to first, so that the album keeps its first member (the one the tile shows) longest; a
  // failure does not stop the others.
  for (auto it = targets.crbegin(); it != targets.crend(); ++it) {
    // Checked before each target because the previous operation waited. For a, b and c the calls
    // run c, b, a; if the scope goes stale after c, then b and a are left alone.
    if (!scopeCurrentFor(*tile, *engine, invocation.scope)) {
      outcome = false;
      break;
    }
    QCoro::Task<bool> operation = cancel ? engine->cancelSend(chatId, *it) : engine->deleteMessage(chatId, *it);
    const bool done = co_await std::move(operation);
    if (!done) outcome = false;
  }
  // Stopping on a stale scope also clears the outcome; this second check keeps that case silent.
  if (!outcome && scopeCurrentFor(*tile, *engine, invocation.scope))
    tile->showSnackBar(MessageActionTexts::updateFailed());
}

QCoro::Task<void> MessageActionCoordinator::retry(TilePtr tile, EnginePtr engine, MessageCommandInvocation invocation) {
  // The ids are fixed before the first wait, as the tile may change while retries run. They are
  // taken first to last, one at a time, so each retry completes before the next begins.
  const QStringList ids = tileMessageIds(*tile);
  for (const QString& id : ids) {
    if (!scopeCurrentFor(*tile, *engine, invocation.scope)) co_return;
    // Read anew on each turn: a member that has gone or no longer allows a retry is skipped, and
    // the rest continue.
    const ChatMessagePtr member = engine->timeline(invocation.scope.chatId).find(id);
    if (!member || !MessageCapabilities::of(*member).retry) continue;
    co_await engine->retry(invocation.scope.chatId, id);
  }
}

QCoro::Task<void> MessageActionCoordinator::menu(TilePtr tile, EnginePtr engine, std::optional<QPointF> position,
                                                 std::optional<ConversationSelectionSnapshot> selection) {
  const ChatMessagePtr message = currentMessage(*tile, *engine);
  if (!message) co_return;
  // A selection given by the caller takes precedence over the tile's own. It is stored before the
  // menu opens, so losing it on screen meanwhile does not change what the command works on.
  if (!selection) selection = tile->selection();
  const bool hasSelection = holdsSourceSlice(selection);
  const QList<MessageCommand> offered = offeredMessageCommands(*message, hasSelection, tile->canSelect());
  // Nothing to offer: the menu does not open.
  if (offered.isEmpty()) co_return;

  // Filled in here and not by prepareFor, because the command is unknown until the user chooses;
  // availability is checked once it is set.
  MessageCommandInvocation invocation;
  invocation.scope = MessageActionScope::capture(*engine, message->chatId());
  invocation.messageId = message->id();
  invocation.text = commandText(*tile, *message, selection);
  invocation.selection = selection;

  const std::optional<MessageMenuChoice> choice = co_await tile->openMenu(offered, position);
  if (!choice) co_return;
  if (const QString* emoji = std::get_if<QString>(&*choice)) {
    // A quick reaction concerns the whole message, so its availability is judged without the
    // selection.
    invocation.selection.reset();
    co_await applyReaction(tile, engine, std::move(invocation), *emoji);
    co_return;
  }
  if (!scopeCurrentFor(*tile, *engine, invocation.scope)) co_return;
  invocation.command = std::get<MessageCommand>(*choice);
  co_await executeWith(tile, engine, std::move(invocation));
}

QCoro::Task<void> MessageActionCoordinator::commandMenu(TilePtr tile, EnginePtr engine, QList<MessageCommand> commands,
                                                        std::optional<QPointF> position) {
  // The two lists run in parallel. If copy, edit and reply are asked for and edit is unavailable,
  // both hold copy and reply, and choosing reply gives index 1 in each.
  QList<MessageCommandInvocation> invocations;
  QList<MessageCommand> offered;
  for (MessageCommand command : commands) {
    std::optional<MessageCommandInvocation> invocation = prepareFor(*tile, *engine, command, std::nullopt);
    if (!invocation) continue;
    offered << command;
    invocations << std::move(*invocation);
  }
  if (offered.isEmpty()) co_return;
  const std::optional<MessageMenuChoice> choice = co_await tile->openMenu(offered, position);
  // An emoji choice gives a null pointer here and ends the menu like no choice at all.
  const MessageCommand* chosen = choice ? std::get_if<MessageCommand>(&*choice) : nullptr;
  if (!chosen) co_return;
  const qsizetype index = offered.indexOf(*chosen);
  if (index < 0) co_return;
  // This invocation dates from before the menu opened; executeWith resolves it again, so no scope
  // check is needed here.
  co_await executeWith(tile, engine, invocations.at(index));
}

}  // namespace velmo::chats
