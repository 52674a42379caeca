/*
 * Runs one chat's timeline by joining three helpers, for loading, sending and message actions, to
 * one shared message index and one set of callbacks. The public methods mostly pass their work to
 * these helpers, which read and publish the controller's state through the callbacks and reach the
 * chat list, the composition and other timelines the same way. Changes streamed by the repository
 * go through the same index. Each build makes a new index and new helpers, and the lifetime token
 * and build generation let work begun under an earlier build be recognised as stale.
 */
#include "features/chats/application/chat_timeline_controller.h"

#include "core/async/event_loop.h"
#include "features/chats/application/chat_build_guard.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_services.h"

namespace velmo::chats {

ChatTimelineState ChatTimelineController::build(state::Ref& ref) {
  const ClientSessionPtr session = ref.watch(sessionControllerProvider);
  const QString chatId = _chatId;
  // Only the version is selected from the chat list state, so other changes there, such as a
  // pending message projected by this controller, do not start the timeline over.
  const int version =
      ref.watch(chatCatalogProvider, [chatId](const ChatCatalogState& s) { return s.conversationVersion(chatId); });
  const std::shared_ptr<ChatRepository> repository = ref.watch(chatRepositoryProvider);
  // Read rather than watched, so a change of the clock alone does not rebuild the timeline.
  const std::shared_ptr<const Clock> clock = ref.read(chatClockProvider);

  const int generation = ++_sessionGeneration;
  const ChatBuildGuard guard(ref, _chatId, session, version);
  const async::LifetimeToken alive = _lifetime.token();
  std::function<bool()> isActive = [this, alive, guard, generation] {
    // The token must come first: once the controller is gone, the && stops there and
    // _sessionGeneration is not read through a dangling pointer.
    return alive && guard.holds() && _sessionGeneration == generation;
  };

  auto index = std::make_shared<TimelineMessageIndex>();
  const TimelineCallbacks callbacks = makeCallbacks(isActive, index);
  _index = index;
  _loader = std::make_shared<ChatTimelineLoader>(_chatId, repository, callbacks, index);
  _sender = std::make_shared<ChatTimelineSender>(_chatId, repository, callbacks, index, clock);
  _actions = std::make_shared<ChatMessageActions>(_chatId, repository, callbacks, index, clock);

  if (auto* updates = dynamic_cast<ChatRepositoryUpdates*>(repository.get())) {
    // The listener captures its own build's index instead of reading _index, which a later build
    // replaces. The subscription sits in a shared pointer so that the dispose callback can hold
    // and cancel it.
    auto subscription = std::make_shared<MessageChangeStream::Subscription>(
        updates->messageChanges().listen([this, isActive, index](const ChatMessageChange& change) {
          if (isActive()) onMessageChange(index, change);
        }));
    ref.onDispose([subscription] { subscription->cancel(); });
  }
  // Disposal may come without a new build to raise the number, so it raises the number itself and
  // isActive turns false.
  ref.onDispose([this] { ++_sessionGeneration; });

  // The first refresh, unless a refresh, jump or restore came first.
  const std::shared_ptr<ChatTimelineLoader> loader = _loader;
  // The posted call keeps its own loader, because _loader may already belong to the next build
  // when it runs.
  async::postToCurrentThread([isActive, loader] {
    if (isActive() && loader->generation() == 0) loader->refresh();
  });
  return ChatTimelineState{};
}

TimelineCallbacks ChatTimelineController::makeCallbacks(std::function<bool()> isActive,
                                                        std::shared_ptr<TimelineMessageIndex> index) {
  // Every callback first checks that this controller still lives: the components of a build may
  // outlive it while their operations finish.
  const async::LifetimeToken alive = _lifetime.token();
  TimelineCallbacks callbacks;
  callbacks.isActive = isActive;
  // Gives an empty state instead of throwing when the controller is gone, unmounted or has no
  // readable state, so a helper can call it after any wait.
  callbacks.readState = [this, alive]() -> ChatTimelineState {
    if (!alive || !mounted()) return ChatTimelineState{};
    try {
      return state();
    } catch (...) {
      return ChatTimelineState{};
    }
  };
  callbacks.publish = [this, alive](ChatTimelineState next) {
    if (alive) setState(std::move(next));
  };
  callbacks.projectPendingMessage = [this, alive, index](ChatMessagePtr message) {
    if (alive && mounted()) projectPendingMessage(index, message);
  };
  callbacks.removePendingMessage = [this, alive](QString messageId) {
    if (!alive || !mounted()) return;
    ref().read(chatCatalogProvider.controller())->removePendingMessage(_chatId, messageId);
  };
  // The lambda is not a coroutine itself. The static function copies the pointer and token into
  // its own frame, so they stay available after a suspension even if this callback object has been
  // destroyed.
  callbacks.refreshCatalog = [this, alive] { return refreshCatalog(this, alive); };
  callbacks.clearComposition = [this, alive](int revision) {
    if (!alive || !mounted()) return;
    ref().read(chatCompositionProvider.controller())->clearIfUnchanged(_chatId, revision);
  };
  callbacks.showForwardedMessage = [this, alive, isActive, index](ChatMessagePtr copy) {
    return showForwardedMessage(this, alive, isActive, index, std::move(copy));
  };
  callbacks.cancelDeletedContext = [this, alive](QString messageId) {
    if (alive && mounted()) cancelDeletedContext(messageId);
  };
  return callbacks;
}

void ChatTimelineController::projectPendingMessage(const std::shared_ptr<TimelineMessageIndex>& index,
                                                   const ChatMessagePtr& message) {
  const ChatMessagePtr recorded = index->record(message);
  QList<ChatMessagePtr> group;
  const MessageAttachmentPtr& attachment = recorded->attachment();
  // If two photos of an album are in the window and a third is projected, the group holds all
  // three, and the third's id goes along to name the message that caused the call. A message
  // without an album forms a group of one.
  if (attachment && attachment->albumId()) {
    // The chat list previews a whole album: hand over its members from the window too.
    for (const ChatMessagePtr& member : index->merge({recorded}, state().messages)) {
      if (member->attachment() && member->attachment()->albumId() == attachment->albumId()) group.append(member);
    }
  } else {
    group.append(recorded);
  }
  ref().read(chatCatalogProvider.controller())->projectPendingMessages(group, recorded->id());
}

// Clears what a deleted message leaves outside the window: its pending entry in the chat list, and
// a composition that edits or replies to it. A composition about another message is left as it is.
void ChatTimelineController::cancelDeletedContext(const QString& messageId) {
  ref().read(chatCatalogProvider.controller())->removePendingMessage(_chatId, messageId);
  const auto compositions = ref().read(chatCompositionProvider.controller());
  const ChatComposition composition = compositions->read(_chatId);
  if (composition.editingMessageId == messageId ||
      (composition.replyTo && composition.replyTo->sourceMessageId() == messageId)) {
    compositions->cancelContext(_chatId);
  }
}

void ChatTimelineController::onMessageChange(const std::shared_ptr<TimelineMessageIndex>& index,
                                             const ChatMessageChange& change) {
  if (change.chatId != _chatId) return;
  // A change without a message reports a deletion.
  if (!change.message) {
    // Removal has to come before the merge below: the list passed to merge() still contains the
    // message, and the index is what leaves it out.
    index->remove(change.messageId);
    cancelDeletedContext(change.messageId);
    ChatTimelineState next = state();
    next.messages = index->merge(next.messages);
    setState(std::move(next));
    return;
  }
  const ChatMessagePtr& message = change.message;
  ChatTimelineState next = state();
  bool shown = next.find(message->id()) != nullptr;
  // While nextAfterId is set, newer pages are still unloaded, and putting an arrival on top would
  // hide the gap between them.
  if (!shown && !next.nextAfterId) {
    // A message that belongs on top of a window reaching the newest end.
    const ChatMessagePtr newest = next.messages.isEmpty() ? nullptr : next.messages.front();
    // An empty window accepts any message. Equal times are settled by id: if the newest shown
    // message is from 10:00 with id "b", an arrival from 10:00 with id "c" is shown, but one with
    // id "a" is not.
    shown = !newest || message->createdAt() > newest->createdAt() ||
            (message->createdAt() == newest->createdAt() && !(message->id() < newest->id()));
  }
  if (!shown) {
    // Kept for the pages that will show it later.
    index->record(message, false);
    return;
  }
  index->record(message);
  next.messages = index->merge(next.messages);
  setState(std::move(next));
}

QCoro::Task<void> ChatTimelineController::refreshCatalog(ChatTimelineController* self, async::LifetimeToken alive) {
  if (!alive || !self->mounted()) co_return;
  // Remembers which build asked. If the controller is rebuilt while the chat list loads, the
  // shared media step is skipped.
  const int generation = self->_sessionGeneration;
  const auto catalog = self->ref().read(chatCatalogProvider.controller());
  co_await catalog->refresh();
  if (!alive || self->_sessionGeneration != generation) co_return;
  const QString chatId = self->_chatId;
  co_await refreshSharedMedia(self, alive, chatId);
}

// The chat id is a parameter because a forward refreshes the media of the target chat, not of this
// one. It is taken by value so the coroutine frame owns it.
QCoro::Task<void> ChatTimelineController::refreshSharedMedia(ChatTimelineController* self,
                                                             async::LifetimeToken alive, QString chatId) {
  // Only an existing instance: nobody shows the shared media of this chat otherwise.
  if (!alive || !self->mounted()) co_return;
  const state::Ref ref = self->ref();
  // Must be asked before read(), since reading would create the instance.
  if (!ref.exists(sharedMediaProvider(chatId))) co_return;
  const auto media = ref.read(sharedMediaProvider(chatId).controller());
  co_await media->refresh();
}

QCoro::Task<void> ChatTimelineController::showForwardedMessage(ChatTimelineController* self,
                                                               async::LifetimeToken alive,
                                                               std::function<bool()> isActive,
                                                               std::shared_ptr<TimelineMessageIndex> index,
                                                               ChatMessagePtr copy) {
  if (!alive || !isActive()) co_return;
  // A copy forwarded into this same chat is merged into the window without a load. For another
  // chat, that chat's timeline refreshes itself, and reading its provider creates the controller
  // if it does not exist yet.
  if (copy->chatId() == self->_chatId) {
    const ChatMessagePtr recorded = index->record(copy);
    ChatTimelineState next = self->state();
    next.messages = index->merge({recorded}, next.messages);
    self->setState(std::move(next));
    co_return;
  }
  const QString target = copy->chatId();
  const auto timeline = self->ref().read(chatTimelineProvider(target).controller());
  co_await timeline->refresh();
  // This controller may have gone during the other timeline's load; refreshSharedMedia() tests the
  // token before it touches self.
  co_await refreshSharedMedia(self, alive, target);
}

// These methods return the helper's task instead of awaiting it, so no coroutine frame of the
// controller is involved. The loader keeps itself alive while a page loads.
QCoro::Task<void> ChatTimelineController::refresh() { return _loader->refresh(); }
QCoro::Task<void> ChatTimelineController::loadOlder() { return _loader->loadOlder(); }
QCoro::Task<void> ChatTimelineController::loadNewer() { return _loader->loadNewer(); }
QCoro::Task<bool> ChatTimelineController::loadAround(QString messageId) {
  return _loader->loadAround(std::move(messageId));
}
std::optional<ChatTimelineWindow> ChatTimelineController::captureWindow() const { return _loader->captureWindow(); }
bool ChatTimelineController::restoreWindow(const ChatTimelineWindow& window) { return _loader->restoreWindow(window); }

// Reads the composition once and passes that copy on. When it holds an editingMessageId the call
// becomes an edit of that message, and onLocalMessage is not used, as no new message is made.
QCoro::Task<bool> ChatTimelineController::sendDraft(ChatTimelineSender::LocalMessageCallback onLocalMessage) {
  const ChatComposition composition = ref().read(chatCompositionProvider.controller())->read(_chatId);
  if (composition.editingMessageId) return _actions->edit(composition);
  return _sender->send(composition, std::move(onLocalMessage));
}

// Hands over the composition as it is at the time of the retry, not as it was when the message was
// first sent.
QCoro::Task<void> ChatTimelineController::retry(QString messageId) {
  const ChatComposition composition = ref().read(chatCompositionProvider.controller())->read(_chatId);
  return _sender->retry(std::move(messageId), composition);
}

QCoro::Task<bool> ChatTimelineController::deleteMessage(QString messageId) {
  return _actions->delete_(std::move(messageId));
}
QCoro::Task<bool> ChatTimelineController::cancelSend(QString messageId) {
  return _actions->cancelSend(std::move(messageId));
}
QCoro::Task<bool> ChatTimelineController::toggleReaction(QString messageId, QString emoji) {
  return _actions->toggleReaction(std::move(messageId), std::move(emoji));
}
QCoro::Task<bool> ChatTimelineController::forwardMessage(QString messageId, QString targetChatId) {
  return _actions->forward(std::move(messageId), std::move(targetChatId));
}
QCoro::Task<ChatMessagePtr> ChatTimelineController::submitPreparedAttachment(PreparedAttachmentMessage prepared) {
  return _sender->submitPreparedAttachment(std::move(prepared));
}
void ChatTimelineController::discardPreparedAttachments(QList<QString> messageIds) {
  _sender->discardPreparedAttachments(messageIds);
}

void ChatTimelineController::clearSendFailure() {
  // Without a send failure nothing is published, which spares listeners a needless update. The
  // separate failure field, set by loading, is not cleared here.
  if (!state().sendFailure) return;
  ChatTimelineState next = state();
  next.sendFailure.reset();
  setState(std::move(next));
}

}  // namespace velmo::chats
