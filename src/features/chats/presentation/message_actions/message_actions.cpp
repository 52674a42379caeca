/*
 * Carries out what a user can do with a message tile: open its menu, copy, reply, quote, edit,
 * react, forward, retry, cancel or delete. The QML-facing object builds a tile adapter and a
 * coordinator once its component completes, and until then its calls do nothing. The coordinator
 * freezes a command into an invocation (message id, text, selection and scope) and reaches the
 * outside through the tile and engine interfaces. Menus, dialogs and timeline operations suspend
 * these coroutines, so the invocation is checked against the live tile and timeline again before a
 * change is made, and stale work ends quietly.
 */
#include "features/chats/presentation/message_actions/message_actions.h"

#include "core/controls/popup_answer.h"
#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"
#include "core/platform/target_platform.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_catalog_controller.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_timeline_controller.h"
#include "features/chats/presentation/editor/chat_emoji_overlay.h"
#include "features/chats/presentation/editor/emoji_catalogue.h"
#include "features/chats/presentation/message_actions/forward_destination.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace velmo::chats {

namespace {

// Looks its controllers up in the scope on each call and stores none of them. The scope is only
// borrowed, while running coroutines share ownership of the engine, so the scope must outlive
// those coroutines as well as the tile.
class ProviderEngine final : public MessageActionEngine {
 public:
  explicit ProviderEngine(state::ProviderScope& scope) : _scope(scope) {}

  ClientSessionPtr session() const override { return _scope.read(sessionControllerProvider); }
  int conversationVersion(const QString& chatId) const override {
    return _scope.read(chatCatalogProvider).conversationVersion(chatId);
  }
  // Returns the state by value. Code that keeps it across a wait is looking at old data and has to
  // ask again.
  ChatTimelineState timeline(const QString& chatId) const override { return controller(chatId)->state(); }
  bool startReply(const QString& chatId, const ChatMessagePtr& message, std::optional<qsizetype> offset,
                  std::optional<QString> selectedText) override {
    return composition()->startReply(chatId, message, offset, std::move(selectedText));
  }
  bool startEdit(const QString& chatId, const ChatMessagePtr& message) override {
    return composition()->startEdit(chatId, message);
  }
  // Each operation holds its controller until it completes.
  QCoro::Task<void> retry(QString chatId, QString messageId) override {
    const auto timeline = controller(chatId);
    co_await timeline->retry(std::move(messageId));
  }
  QCoro::Task<bool> deleteMessage(QString chatId, QString messageId) override {
    const auto timeline = controller(chatId);
    const bool done = co_await timeline->deleteMessage(std::move(messageId));
    co_return done;
  }
  QCoro::Task<bool> cancelSend(QString chatId, QString messageId) override {
    const auto timeline = controller(chatId);
    const bool done = co_await timeline->cancelSend(std::move(messageId));
    co_return done;
  }
  QCoro::Task<bool> toggleReaction(QString chatId, QString messageId, QString emoji) override {
    const auto timeline = controller(chatId);
    const bool done = co_await timeline->toggleReaction(std::move(messageId), std::move(emoji));
    co_return done;
  }
  QCoro::Task<bool> forwardMessage(QString chatId, QString messageId, QString targetChatId) override {
    const auto timeline = controller(chatId);
    const bool done = co_await timeline->forwardMessage(std::move(messageId), std::move(targetChatId));
    co_return done;
  }

 private:
  std::shared_ptr<ChatTimelineController> controller(const QString& chatId) const {
    return _scope.read(chatTimelineProvider(chatId).controller());
  }
  std::shared_ptr<ChatCompositionController> composition() const {
    return _scope.read(chatCompositionProvider.controller());
  }

  state::ProviderScope& _scope;
};

// The scope is current for this tile: it is mounted, still shows a message of the scope's chat,
// and neither the session object nor the chat's conversation version changed.
bool scopeCurrentFor(const MessageActionTile& tile, const MessageActionEngine& engine,
                     const MessageActionScope& scope) {
  if (!tile.isMounted()) return false;
  const std::optional<MessageTileData> data = tile.tileData();
  // Compares the chat but not the message id, which resolve() checks. The loops over an album can
  // therefore go on when the tile has come to show another message of the same chat.
  if (!data || data->message()->chatId() != scope.chatId) return false;
  return scope.isCurrent(tile, engine);
}

// Gives the ids in the order of the tile's messages, several for an album, and an empty list once
// the tile is gone. Callers take the list before their first wait, so later changes to the tile do
// not alter it.
QStringList tileMessageIds(const MessageActionTile& tile) {
  QStringList ids;
  if (!tile.isMounted()) return ids;
  if (const std::optional<MessageTileData> data = tile.tileData()) {
    for (const ChatMessagePtr& message : data->messages()) ids << message->id();
  }
  return ids;
}

}  // namespace

std::shared_ptr<MessageActionEngine> messageActionEngine(state::ProviderScope& scope) {
  return std::make_shared<ProviderEngine>(scope);
}

// Shown when the composition controller refuses a reply or a quote. Both languages travel
// together, English first, and the tile passes the pair on to QML.
l10n::LocalizedText MessageActionTexts::fragmentGone() {
  return {QStringLiteral("This fragment is no longer available. Select it again."),
          QStringLiteral("Этот фрагмент больше недоступен. Выделите его снова.")};
}
l10n::LocalizedText MessageActionTexts::copied() {
  return {QStringLiteral("Message copied"), QStringLiteral("Сообщение скопировано")};
}
l10n::LocalizedText MessageActionTexts::forwarded() {
  return {QStringLiteral("Message forwarded"), QStringLiteral("Сообщение переслано")};
}
l10n::LocalizedText MessageActionTexts::updateFailed() {
  return {QStringLiteral("Couldn't update the message. Try again."),
          QStringLiteral("Не удалось изменить сообщение. Попробуйте ещё раз.")};
}

// Records the state a command starts from. If the conversation version was 4 here and reads 5
// after a dialog, isCurrent() is false and the command is dropped, even if the same message is
// still on screen.
MessageActionScope MessageActionScope::capture(const MessageActionEngine& engine, const QString& chatId) {
  return {chatId, engine.session(), engine.conversationVersion(chatId)};
}

bool MessageActionScope::isCurrent(const MessageActionTile& tile, const MessageActionEngine& engine) const {
  return tile.isMounted() && engine.session() == session && engine.conversationVersion(chatId) == conversationVersion;
}

// Both sides are held by shared pointers because the static coroutines below take their own copies
// and may still be waiting when the coordinator is destroyed.
MessageActionCoordinator::MessageActionCoordinator(std::shared_ptr<MessageActionTile> tile,
                                                   std::shared_ptr<MessageActionEngine> engine)
    : _tile(std::move(tile)), _engine(std::move(engine)) {}

// Gives the message as the timeline holds it now, not the copy the tile was drawn from. The result
// is null when the tile is gone, shows a message other than the expected one, shows one the
// timeline no longer has, or holds a busy message.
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
  // One busy member blocks the whole tile: in an album of three where one is being deleted, no
  // command can be prepared for the other two until that operation ends.
  if (!found || data->hasBusyMessage(state.busyMessageIds)) return nullptr;
  if (data->messages().size() < 2) return found;
  QList<ChatMessagePtr> members;
  for (const ChatMessagePtr& member : data->messages()) {
    // Members that have left the timeline are passed over, so the combined status describes only
    // those that remain.
    if (ChatMessagePtr current = state.find(member->id())) members << current;
  }
  // An album acts as one message, so its commands are chosen by the combined status of its members
  // rather than by that of the one shown. The status is set on a copy, because the timeline's own
  // message must keep its real one.
  return found->copyWith({.status = aggregateMessageStatus(members)});
}

// The gate a command passes before it acts, repeated after a dialog has been answered. It needs
// the same scope, the same message on the tile, nothing busy and a command that is still
// available. A null result means the caller must stop without a word to the user.
ChatMessagePtr MessageActionCoordinator::resolve(const MessageActionTile& tile, const MessageActionEngine& engine,
                                                 const MessageCommandInvocation& invocation) {
  if (!scopeCurrentFor(tile, engine, invocation.scope)) return nullptr;
  ChatMessagePtr message = currentMessage(tile, engine, invocation.messageId);
  if (!message) return nullptr;
  // Availability is asked again although prepareFor() has asked already, because the message may
  // have changed state while a dialog or the menu was open.
  if (!MessageCommandAvailability::isAvailableFor(invocation.command, *message, holdsSourceSlice(invocation.selection)))
    return nullptr;
  return message;
}

// Picks the text in a fixed order: the selection, then the text as displayed, then the message's
// own text. With "world" selected in "hello world" the result is "world"; without a selection it
// is the whole displayed text. A selection that is present wins even if its text is empty.
QString MessageActionCoordinator::commandText(const MessageActionTile& tile, const ChatMessage& message,
                                              const std::optional<ConversationSelectionSnapshot>& selection) {
  if (selection) return selection->text;
  if (std::optional<QString> shown = tile.displayText()) return *shown;
  return message.text();
}

// Builds the invocation without suspending, so its text, selection and scope all belong to the
// same moment. Gives none when the message is missing or busy, or when the command does not apply
// to it.
std::optional<MessageCommandInvocation> MessageActionCoordinator::prepareFor(
    const MessageActionTile& tile, const MessageActionEngine& engine, MessageCommand command,
    std::optional<ConversationSelectionSnapshot> selection) {
  const ChatMessagePtr message = currentMessage(tile, engine);
  if (!message || !MessageCommandAvailability::isAvailableFor(command, *message, holdsSourceSlice(selection)))
    return std::nullopt;
  MessageCommandInvocation invocation;
  invocation.command = command;
  invocation.scope = MessageActionScope::capture(engine, message->chatId());
  invocation.messageId = message->id();
  invocation.text = commandText(tile, *message, selection);
  // Moved only here, since the availability check and commandText() above still read the
  // selection.
  invocation.selection = std::move(selection);
  return invocation;
}

std::optional<MessageCommandInvocation> MessageActionCoordinator::prepare(
    MessageCommand command, std::optional<ConversationSelectionSnapshot> selection) const {
  return prepareFor(*_tile, *_engine, command, std::move(selection));
}

// Not a coroutine itself: it hands shared pointers to a static one, so the returned task does not
// depend on this object staying alive.
QCoro::Task<void> MessageActionCoordinator::execute(MessageCommandInvocation invocation) const {
  return executeWith(_tile, _engine, std::move(invocation));
}

QCoro::Task<void> MessageActionCoordinator::run(MessageCommand command,
                                                std::optional<ConversationSelectionSnapshot> selection) const {
  std::optional<MessageCommandInvocation> invocation = prepare(command, std::move(selection));
  // An unavailable command gives a task that has already completed, so callers can await the
  // result without a special case.
  if (!invocation) return []() -> QCoro::Task<void> { co_return; }();
  return executeWith(_tile, _engine, std::move(*invocation));
}

QCoro::Task<void> MessageActionCoordinator::showMenu(std::optional<QPointF> position,
                                                     std::optional<ConversationSelectionSnapshot> selection) const {
  return menu(_tile, _engine, position, std::move(selection));
}

QCoro::Task<void> MessageActionCoordinator::toggleReaction(QString emoji) const {
  // Prepared without a selection, since a reaction concerns the message as a whole.
  std::optional<MessageCommandInvocation> invocation = prepare(MessageCommand::react);
  if (!invocation) return []() -> QCoro::Task<void> { co_return; }();
  return applyReaction(_tile, _engine, std::move(*invocation), std::move(emoji));
}

// Works from the tile's data and does not go through prepare(), so there is no busy check here: a
// message can be copied while an operation on it is running, provided its copy capability is set.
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

// Serves both replies and quotes. Offset and slice are set together or not at all: a selection
// with source offset 6 and source text "world" passes 6 and "world", while a plain reply, or a
// selection without a source slice, passes none for both.
void MessageActionCoordinator::startReply(MessageActionTile& tile, MessageActionEngine& engine,
                                          const ChatMessagePtr& message,
                                          const std::optional<ConversationSelectionSnapshot>& selection) {
  std::optional<qsizetype> offset;
  std::optional<QString> slice;
  if (holdsSourceSlice(selection)) {
    offset = selection->sourceOffset;
    slice = selection->source->text();
  }
  if (!engine.startReply(message->chatId(), message, offset, std::move(slice)))
    tile.showSnackBar(MessageActionTexts::fragmentGone());
}

// Resolves once before any branch. Branches that act at once use that message; those that first
// open a dialog get the invocation instead and resolve it again after the answer, since the
// message found here may be out of date by then.
QCoro::Task<void> MessageActionCoordinator::executeWith(TilePtr tile, EnginePtr engine,
                                                        MessageCommandInvocation invocation) {
  const ChatMessagePtr message = resolve(*tile, *engine, invocation);
  if (!message) co_return;
  switch (invocation.command) {
    case MessageCommand::select:
      if (tile->canSelect()) tile->select(message);
      break;
    case MessageCommand::copy:
      copyTextTo(*tile, invocation.text);
      break;
    case MessageCommand::reply:
      // The selection is left out on purpose, so a reply refers to the whole message even if text
      // was selected; only a quote passes the selection on.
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
      // Saving a copy belongs to the attachment views; the menu does not offer it until they
      // bring its action.
      break;
    case MessageCommand::react: {
      // The message may change while the picker is open, so applyReaction() receives the
      // invocation and finds the message anew.
      const std::optional<QString> emoji = co_await tile->pickEmoji();
      if (!emoji) co_return;
      co_await applyReaction(tile, engine, std::move(invocation), *emoji);
      break;
    }
    case MessageCommand::retry:
      co_await retry(tile, engine, std::move(invocation));
      break;
    // Both commands share one path. remove() tells them apart by the command in the invocation,
    // which therefore has to arrive unchanged.
    case MessageCommand::cancelSend:
    case MessageCommand::delete_:
      co_await remove(tile, engine, std::move(invocation));
      break;
  }
}

QCoro::Task<void> MessageActionCoordinator::applyReaction(TilePtr tile, EnginePtr engine,
                                                          MessageCommandInvocation invocation, QString emoji) {
  // A quick reaction tapped in the menu arrives before any command has been set in its invocation.
  // Setting it here makes resolve() check the right capability.
  invocation.command = MessageCommand::react;
  const ChatMessagePtr message = resolve(*tile, *engine, invocation);
  if (!message) co_return;
  const bool done = co_await engine->toggleReaction(message->chatId(), message->id(), std::move(emoji));
  // A failure is told only to the tile and scope it belongs to. If the session or the chat changed
  // during the wait, nothing is shown.
  if (!done && scopeCurrentFor(*tile, *engine, invocation.scope))
    tile->showSnackBar(MessageActionTexts::updateFailed());
}

QCoro::Task<void> MessageActionCoordinator::forward(TilePtr tile, EnginePtr engine,
                                                    MessageCommandInvocation invocation) {
  // The destination is chosen first and the message resolved afterwards, so a message that
  // vanished or became busy while the chooser was open is not forwarded.
  const std::optional<QString> target = co_await tile->chooseForwardDestination();
  if (!target) co_return;
  const ChatMessagePtr message = resolve(*tile, *engine, invocation);
  if (!message) co_return;
  const bool done = co_await engine->forwardMessage(message->chatId(), message->id(), *target);
  // Leaving here does not undo the forward: the operation has run, and only its snack bar is
  // dropped.
  if (!scopeCurrentFor(*tile, *engine, invocation.scope)) co_return;
  tile->showSnackBar(done ? MessageActionTexts::forwarded() : MessageActionTexts::updateFailed());
}

// Removes or cancels every message of the tile one at a time and shows at most one failure text at
// the end, however many members failed.
QCoro::Task<void> MessageActionCoordinator::remove(TilePtr tile, EnginePtr engine,
                                                   MessageCommandInvocation invocation) {
  const bool cancel = invocation.command == MessageCommand::cancelSend;
  // The album as it is before asking: the confirmation covers what the user saw.
  const QStringList ids = tileMessageIds(*tile);
  const bool confirmed =
      co_await tile->confirmRemoval(cancel ? MessageRemovalKind::cancelSend : MessageRemovalKind::delete_);
  if (!confirmed) co_return;
  // The dialog may have been open for long, so the answer counts only if the message can still be
  // removed in the scope the user saw.
  const ChatMessagePtr message = resolve(*tile, *engine, invocation);
  if (!message) co_return;
  const QString chatId = message->chatId();

  QStringList targets;
  if (cancel) {
    // Only the members still queued; the others have left the queue meanwhile.
    const ChatTimelineState state = engine->timeline(chatId);
    for (const QString& id : ids) {
      const ChatMessagePtr member = state.find(id);
      if (member && MessageCapabilities::of(*member).cancel) targets << id;
    }
  } else {
    targets = ids;
  }

  // Starts as false when no target is left. If all members left the queue before the cancel was
  // confirmed, the loop has nothing to do and the failure text is shown.
  bool outcome = !targets.isEmpty();
  // Last to first, so that the album keeps its first member (the one the tile shows) longest; a
  // failure does not stop the others.
  for (auto it = targets.crbegin(); it != targets.crend(); ++it) {
    // Checked before each member because the previous operation suspended. After a change of
    // session or conversation version the remaining members are left alone.
    if (!scopeCurrentFor(*tile, *engine, invocation.scope)) {
      outcome = false;
      break;
    }
    // Each operation is awaited before the next begins, so two members of an album are not removed
    // at the same time.
    QCoro::Task<bool> operation = cancel ? engine->cancelSend(chatId, *it) : engine->deleteMessage(chatId, *it);
    const bool done = co_await std::move(operation);
    if (!done) outcome = false;
  }
  if (!outcome && scopeCurrentFor(*tile, *engine, invocation.scope))
    tile->showSnackBar(MessageActionTexts::updateFailed());
}

// Needs no resolve() of its own: executeWith() has just done that and nothing was awaited in
// between. Unlike a removal, it goes from first to last.
QCoro::Task<void> MessageActionCoordinator::retry(TilePtr tile, EnginePtr engine, MessageCommandInvocation invocation) {
  const QStringList ids = tileMessageIds(*tile);
  for (const QString& id : ids) {
    if (!scopeCurrentFor(*tile, *engine, invocation.scope)) co_return;
    // Read anew for each member, since the wait for the previous retry gave the timeline time to
    // change.
    const ChatMessagePtr member = engine->timeline(invocation.scope.chatId).find(id);
    // Members that cannot be retried are skipped. In an album of three where only the second can
    // be, exactly one retry is started.
    if (!member || !MessageCapabilities::of(*member).retry) continue;
    co_await engine->retry(invocation.scope.chatId, id);
  }
}

// Takes the snapshot before the menu opens and completes it with the user's choice afterwards, so
// a copy yields the text that was there when the menu was asked for.
QCoro::Task<void> MessageActionCoordinator::menu(TilePtr tile, EnginePtr engine, std::optional<QPointF> position,
                                                 std::optional<ConversationSelectionSnapshot> selection) {
  const ChatMessagePtr message = currentMessage(*tile, *engine);
  if (!message) co_return;
  // A selection handed in by the caller wins; the tile's own is only the fallback.
  if (!selection) selection = tile->selection();
  // Counts only a selection that has a source slice. One without it does not affect which commands
  // are offered, yet its text is still what a copy takes.
  const bool hasSelection = holdsSourceSlice(selection);
  const QList<MessageCommand> offered = offeredMessageCommands(*message, hasSelection, tile->canSelect());
  // Nothing to offer: the menu does not open.
  if (offered.isEmpty()) co_return;

  // The command stays unset until the menu answers; the two branches below fill it in.
  MessageCommandInvocation invocation;
  invocation.scope = MessageActionScope::capture(*engine, message->chatId());
  invocation.messageId = message->id();
  invocation.text = commandText(*tile, *message, selection);
  invocation.selection = selection;

  const std::optional<MessageMenuChoice> choice = co_await tile->openMenu(offered, position);
  if (!choice) co_return;
  if (const QString* emoji = std::get_if<QString>(&*choice)) {
    // The reaction goes to the whole message, so the selection taken for the other commands is
    // dropped before the check.
    invocation.selection.reset();
    co_await applyReaction(tile, engine, std::move(invocation), *emoji);
    co_return;
  }
  if (!scopeCurrentFor(*tile, *engine, invocation.scope)) co_return;
  // The string alternative has been handled above, so the variant must hold a command here and
  // std::get cannot throw.
  invocation.command = std::get<MessageCommand>(*choice);
  co_await executeWith(tile, engine, std::move(invocation));
}


// ---- The QML tile ---------------------------------------------------------------------------

namespace {

const QUrl menuQml(QStringLiteral("qrc:/Velmo/Chats/MessageActions/MessageMenu.qml"));
const QUrl removalQml(QStringLiteral("qrc:/Velmo/Chats/MessageActions/MessageRemovalDialog.qml"));

// Uses the enum value as an index, so the name table must keep the order of the enumerators. These
// names are also what the menu sends back.
QString commandName(MessageCommand command) { return QString::fromLatin1(EnumNames<MessageCommand>::names[int(command)]); }

// The reverse of commandName(), by comparing with each known command. An unknown name gives none,
// which callers treat as no command.
std::optional<MessageCommand> commandFromName(const QString& name) {
  for (MessageCommand command : allMessageCommands()) {
    if (commandName(command) == name) return command;
  }
  return std::nullopt;
}

// Takes its arguments by value because it outlives the call that starts it. Nobody awaits the
// task, so a failed write has to be caught and reported here.
QCoro::Task<void> writeText(std::shared_ptr<platform::Clipboard> clipboard, QString text) {
  try {
    co_await clipboard->setText(std::move(text));
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message copy"));
  }
}

// Creates a popup of the Velmo.Chats module owned by `context` (it goes with the tile), placed in
// `context` or, `overWindow`, over the whole window, and completes with what its `finished`
// signal gives, or with none when it is destroyed first or cannot be made.
QCoro::Task<std::optional<QVariant>> openPopup(QPointer<QQuickItem> context, QUrl url, QVariantMap properties,
                                               bool overWindow, QString what) {
  // An item that is destroyed, has no QML engine or is not in a window cannot host a popup. That
  // counts as no answer rather than as an error.
  QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
  if (!engine || !context->window()) co_return std::nullopt;
  QQmlComponent component(engine, url);
  QQuickItem* visualParent = overWindow ? context->window()->contentItem() : context.data();
  // Passed as an initial property so that the visual parent is set while the popup is being
  // created, before its bindings first need it.
  properties.insert(QStringLiteral("parent"), QVariant::fromValue<QObject*>(visualParent));
  QObject* created = component.createWithInitialProperties(properties, qmlContext(context));
  if (!created) {
    ErrorReporter::report(StateError(component.errorString()), what);
    co_return std::nullopt;
  }
  // Ownership is separate from the visual parent. A dialog laid over the whole window still
  // belongs to the tile's item and is destroyed with it.
  created->setParent(context);
  // A menu answers with an object, the alert dialog with its boolean.
  std::optional<QVariant> result = co_await controls::awaitPopupAnswer(created, "show");
  co_return result;
}

}  // namespace

// The tile's side of the coordinator over the QML tile. The coordinator holds it beyond the QML
// objects, so it reaches them only through guarded pointers.
class QmlMessageActionTile final : public MessageActionTile {
 public:
  QPointer<MessageTileActions> owner;
  QPointer<QQuickItem> item;
  QPointer<MessageTileModel> model;
  QPointer<MessageContentModel> content;
  // A plain pointer, unlike the guarded ones above: it does not turn null by itself, so the scope
  // has to outlive this object.
  state::ProviderScope* scope = nullptr;

  // Living objects are not enough: an item taken out of its window, or a model without data, also
  // counts as unmounted.
  bool isMounted() const override { return owner && item && item->window() && model && model->data(); }
  std::optional<MessageTileData> tileData() const override {
    if (!isMounted()) return std::nullopt;
    return model->data();
  }
  std::optional<ConversationSelectionSnapshot> selection() const override {
    if (!content) return std::nullopt;
    return content->selection();
  }
  std::optional<QString> displayText() const override {
    // Empty display text is reported as none, so that commandText() falls back to the message's
    // own text instead of copying an empty string.
    if (!content || content->plainText().isEmpty()) return std::nullopt;
    return content->plainText();
  }
  bool canSelect() const override { return owner && owner->selectable(); }
  void select(const ChatMessagePtr& message) override {
    Q_UNUSED(message);
    if (owner) emit owner->selectRequested();
  }

  QCoro::Task<bool> confirmRemoval(MessageRemovalKind kind) override { return confirmMessageRemoval(item, kind); }
  QCoro::Task<std::optional<QString>> chooseForwardDestination() override {
    // The namespace is needed: unqualified, the name would find this member function, which takes
    // no arguments, and hide the free function.
    return velmo::chats::chooseForwardDestination(item);
  }
  QCoro::Task<std::optional<QString>> pickEmoji() override { return showChatEmojiPicker(item); }
  QCoro::Task<std::optional<MessageMenuChoice>> openMenu(QList<MessageCommand> commands,
                                                         std::optional<QPointF> position) override {
    // A guarded copy, since a coroutine may be resumed after the item has been destroyed.
    const QPointer<QQuickItem> host = item;
    if (!host || host->width() <= 0 || host->height() <= 0) co_return std::nullopt;
    // Without a position the menu opens at the middle of the tile: for an item 200 wide and 40
    // high, the point (100, 20) mapped to the scene.
    const QPointF at = position.value_or(host->mapToScene(QPointF(host->width() / 2, host->height() / 2)));
    QVariantMap properties{
        {QStringLiteral("entries"), messageMenuEntries(commands)},
        {QStringLiteral("reactions"),
         commands.contains(MessageCommand::react) ? messageMenuReactions() : QVariantList()},
        {QStringLiteral("sceneX"), at.x()},
        {QStringLiteral("sceneY"), at.y()},
    };
    const std::optional<QVariant> answer =
        co_await openPopup(host, menuQml, std::move(properties), false, QStringLiteral("message menu"));
    if (!answer) co_return std::nullopt;
    const QVariantMap choice = answer->toMap();
    // The popup's answer holds either a reaction or a command. The reaction is tried first; an
    // answer with neither, or with an unknown command, counts as a dismissal.
    if (const QString emoji = choice.value(QStringLiteral("reaction")).toString(); !emoji.isEmpty())
      co_return MessageMenuChoice(emoji);
    if (const std::optional<MessageCommand> command = commandFromName(choice.value(QStringLiteral("command")).toString()))
      co_return MessageMenuChoice(*command);
    co_return std::nullopt;
  }
  void copyToClipboard(const QString& text) override {
    if (scope) writeClipboardText(*scope, text);
  }
  void showSnackBar(const l10n::LocalizedText& text) override {
    if (owner) emit owner->snackBarRequested(text.en, text.ru);
  }
};

void writeClipboardText(state::ProviderScope& scope, const QString& text) {
  // The task is dropped on purpose. A QCoro task starts running at once and finishes without being
  // awaited, so the caller does not wait for the clipboard.
  writeText(scope.read(platform::clipboardProvider), text);
}

QCoro::Task<bool> confirmMessageRemoval(QQuickItem* context, MessageRemovalKind kind) {
  QVariantMap properties{
      {QStringLiteral("kind"),
       kind == MessageRemovalKind::cancelSend ? QStringLiteral("cancelSend") : QStringLiteral("delete")}};
  const std::optional<QVariant> answer = co_await openPopup(QPointer<QQuickItem>(context), removalQml,
                                                            std::move(properties), true,
                                                            QStringLiteral("message removal dialog"));
  // Only an explicit true confirms. A dialog that was dismissed, destroyed with the tile or could
  // not be created counts as a refusal, so nothing is removed.
  co_return answer && answer->toBool();
}

QVariantList messageMenuEntries(const QList<MessageCommand>& commands) {
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsRu ru;
  QVariantList entries;
  for (MessageCommand command : commands) {
    // Carries both languages, so QML can choose the label itself. The command field has to come
    // from commandName(), or commandFromName() would not recognise the choice.
    entries << QVariantMap{
        {QStringLiteral("command"), commandName(command)},
        {QStringLiteral("en"), MessageCommandPresentation::label(command, en)},
        {QStringLiteral("ru"), MessageCommandPresentation::label(command, ru)},
        {QStringLiteral("icon"), icons::valueName(MessageCommandPresentation::icon(command))},
        {QStringLiteral("shortcut"), MessageCommandPresentation::shortcutLabel(command)},
        {QStringLiteral("destructive"), command == MessageCommand::delete_},
    };
  }
  return entries;
}

QVariantList messageMenuReactions() {
  const std::shared_ptr<const EmojiCatalogue> catalogue = EmojiCatalogue::bundled();
  QVariantList reactions;
  for (const QString& emoji : quickReactions()) {
    // The quick heart is U+2764 alone; the set names it with its presentation selector.
    const auto name = [&](bool russian) {
      // Looks the emoji up as given and adds the selector only if that finds no name. An emoji
      // found neither way, or a missing catalogue, leaves the name empty but keeps the reaction in
      // the list.
      QString found = catalogue ? catalogue->nameOf(emoji, russian) : QString();
      if (found.isEmpty() && catalogue) found = catalogue->nameOf(emoji + QChar(0xFE0F), russian);
      return found;
    };
    reactions << QVariantMap{{QStringLiteral("emoji"), emoji},
                             {QStringLiteral("en"), name(false)},
                             {QStringLiteral("ru"), name(true)}};
  }
  return reactions;
}

MessageTileActions::MessageTileActions(QObject* parent) : QObject(parent) {}

MessageTileActions::~MessageTileActions() = default;

// Before the component completes the model is only stored, and componentComplete() hands it over.
// Afterwards the shared tile is updated at once, so a command waiting on a dialog sees the new
// model. That is why resolve() compares message ids.
void MessageTileActions::setTile(MessageTileModel* tile) {
  if (_tileModel == tile) return;
  _tileModel = tile;
  if (_tile) _tile->model = tile;
  emit tileChanged();
}

void MessageTileActions::setItem(QQuickItem* item) {
  if (_item == item) return;
  _item = item;
  if (_tile) _tile->item = item;
  emit itemChanged();
}

void MessageTileActions::setContent(MessageContentModel* content) {
  if (_content == content) return;
  _content = content;
  if (_tile) _tile->content = content;
  emit contentChanged();
}

// Not copied into the shared tile, which reads this value through its owner when asked.
void MessageTileActions::setSelectable(bool selectable) {
  if (_selectable == selectable) return;
  _selectable = selectable;
  emit selectableChanged();
}

// Runs after QML has set the initial properties and passes them to the shared tile before the
// coordinator is built on it. Without a provider scope no coordinator exists, and the slots below
// do nothing.
void MessageTileActions::componentComplete() {
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "MessageTileActions");
  if (!scope) return;
  _tile = std::make_shared<QmlMessageActionTile>();
  _tile->owner = this;
  _tile->item = _item;
  _tile->model = _tileModel;
  _tile->content = _content;
  _tile->scope = scope;
  _coordinator = std::make_unique<MessageActionCoordinator>(_tile, messageActionEngine(*scope));
}

// Lets a slot start a task without waiting for it, and reports exceptions that would otherwise go
// unseen.
void MessageTileActions::launch(QCoro::Task<void> task, const char* what) {
  // The lambda captures nothing and takes everything as parameters. Parameters are kept in the
  // coroutine's frame, while captures would be lost with the temporary lambda at the first
  // suspension.
  [](QCoro::Task<void> running, QString where) -> QCoro::Task<void> {
    try {
      co_await std::move(running);
    } catch (const std::exception& error) {
      ErrorReporter::report(error, where);
    }
  }(std::move(task), QString::fromLatin1(what));
}

void MessageTileActions::showMenu() {
  if (_coordinator) launch(_coordinator->showMenu(), "message menu");
}

void MessageTileActions::showMenuAt(double sceneX, double sceneY) {
  if (_coordinator) launch(_coordinator->showMenu(QPointF(sceneX, sceneY)), "message menu");
}

namespace {

// Requires the exact type, so null, undefined or any other value from QML becomes none and not a
// default-built snapshot that would pass for a selection.
std::optional<ConversationSelectionSnapshot> snapshotOf(const QVariant& value) {
  if (value.metaType() != QMetaType::fromType<ConversationSelectionSnapshot>()) return std::nullopt;
  return value.value<ConversationSelectionSnapshot>();
}

}  // namespace

// Either argument may be absent. Without a point the menu opens at the centre of the tile; without
// a snapshot menu() takes the tile's current selection.
void MessageTileActions::showMenuForSelection(const QVariant& selection, const QVariant& scenePosition) {
  if (!_coordinator) return;
  std::optional<QPointF> position;
  if (scenePosition.metaType() == QMetaType::fromType<QPointF>()) position = scenePosition.toPointF();
  launch(_coordinator->showMenu(position, snapshotOf(selection)), "message menu");
}

void MessageTileActions::copyText(const QString& text) {
  if (_coordinator) _coordinator->copyText(text);
}

void MessageTileActions::quoteSelection(const QVariant& selection) {
  if (_coordinator) launch(_coordinator->run(MessageCommand::quote, snapshotOf(selection)), "message command");
}

void MessageTileActions::copyMessage() {
  if (_coordinator) _coordinator->copyMessage();
}

void MessageTileActions::run(const QString& command) {
  const std::optional<MessageCommand> parsed = commandFromName(command);
  if (!_coordinator || !parsed) return;
  // Only a quote takes the current selection here. Run by name, "copy" therefore gets the whole
  // displayed text even while part of it is selected, unlike copyMessage(), which prefers the
  // selection.
  const std::optional<ConversationSelectionSnapshot> selection =
      *parsed == MessageCommand::quote && _content ? _content->selection() : std::nullopt;
  launch(_coordinator->run(*parsed, selection), "message command");
}

void MessageTileActions::toggleReaction(const QString& emoji) {
  if (_coordinator) launch(_coordinator->toggleReaction(emoji), "message reaction");
}

}  // namespace velmo::chats
