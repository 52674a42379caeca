/*
 * Runs user actions on single messages of one chat. The public methods wrap their repository call
 * in an Operation and hand it to run(), which checks the message's capability, marks the message
 * busy, awaits the call and writes the failure or the changed message back to the timeline. The
 * state is read afresh after a co_await, since other work may have published meanwhile, and
 * isActive() is asked again before publishing. Operations hold a shared pointer to this object, so
 * it lives until they end.
 */
#include "features/chats/application/chat_message_actions.h"

#include "core/errors/errors.h"
#include "core/text/text.h"
#include "features/chats/application/timeline_sender.h"
#include "features/chats/domain/message_markers.h"

namespace velmo::chats {

ChatMessageActions::ChatMessageActions(QString chatId, std::shared_ptr<ChatRepository> repository,
                                       TimelineCallbacks callbacks, std::shared_ptr<TimelineMessageIndex> index,
                                       std::shared_ptr<const Clock> clock)
    : _chatId(std::move(chatId)),
      _repository(std::move(repository)),
      _callbacks(std::move(callbacks)),
      _index(std::move(index)),
      _clock(std::move(clock)) {}

// Clearing the busy mark lets run() accept the next action on this message. It edits a fresh copy
// of the state, so whatever was published during the action stays.
void ChatMessageActions::finish(const QString& messageId) {
  if (!_callbacks.isActive()) return;
  ChatTimelineState next = _callbacks.readState();
  next.busyMessageIds.remove(messageId);
  _callbacks.publish(std::move(next));
}

// The capability comes in as a pointer to a bool member of MessageCapabilities, so one check
// serves every action. `deleting` decides whether success removes the message from the index or
// records the operation's result. Errors of the operation go to mutationFailure, not to the
// caller, who just gets false; false also stands for an inactive timeline and for a message that
// is busy, missing or lacks the capability.
QCoro::Task<bool> ChatMessageActions::run(QString messageId, Operation operation, Capability capability,
                                          bool deleting) {
  if (!_callbacks.isActive()) co_return false;
  const auto self = shared_from_this();
  ChatTimelineState current = _callbacks.readState();
  if (current.busyMessageIds.contains(messageId)) co_return false;
  const ChatMessagePtr message = current.find(messageId);
  if (!message || !(MessageCapabilities::of(*message).*capability)) co_return false;
  // No co_await lies between the busy test above and this publish, so a second call for the same
  // message finds the mark and stops.
  current.busyMessageIds.insert(messageId);
  current.mutationFailure.reset();
  _callbacks.publish(std::move(current));

  ChatMessagePtr result;
  std::optional<ChatFailure> failure;
  try {
    result = co_await operation(message);
  } catch (...) {
    failure = chatFailureOf(std::current_exception());
  }
  // Published in two steps: the failure first, then finish() reads that state back and takes out
  // the busy mark, so the failure remains on show.
  if (failure) {
    if (_callbacks.isActive()) {
      ChatTimelineState next = _callbacks.readState();
      next.mutationFailure = failure;
      _callbacks.publish(std::move(next));
    }
    finish(messageId);
    co_return false;
  }
  // The repository has already carried out the action here, but an inactive timeline gets no
  // change to its index or state.
  if (!_callbacks.isActive()) co_return false;

  // Cancelling a send also comes with `deleting` set, so the cancelled message leaves the index
  // too. A null result without `deleting`, as a forward gives, leaves the index alone.
  if (deleting) {
    _index->remove(messageId);
    _callbacks.cancelDeletedContext(messageId);
  } else if (result) {
    _index->record(result);
  }
  {
    ChatTimelineState next = _callbacks.readState();
    next.messages = _index->merge(next.messages);
    _callbacks.publish(std::move(next));
  }
  // A refresh that fails is reported but does not fail the action, since the repository has
  // already taken the change. The message stays busy until the refresh ends.
  try {
    co_await _callbacks.refreshCatalog();
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("timeline catalog refresh"));
  }
  finish(messageId);
  co_return _callbacks.isActive();
}

// The operations are static coroutines taking `self` by value: the parameter is copied into the
// coroutine frame and keeps the object alive across the co_await. A member coroutine would hold a
// bare `this`.
QCoro::Task<ChatMessagePtr> ChatMessageActions::editOperation(std::shared_ptr<ChatMessageActions> self,
                                                              ChatMessagePtr message, FormattedMessageText text,
                                                              int revision) {
  ChatMessagePtr edited = co_await self->_repository->editMessage(self->_chatId, message->id(), text);
  // Reached only when the repository accepted the edit; if it throws, the composition is not
  // cleared. The revision is the one the edit began with.
  if (self->_callbacks.isActive()) self->_callbacks.clearComposition(revision);
  co_return edited;
}

QCoro::Task<ChatMessagePtr> ChatMessageActions::deleteOperation(std::shared_ptr<ChatMessageActions> self,
                                                                ChatMessagePtr message) {
  // A failed message was never stored: the repository not knowing it is what we want.
  const bool wasFailed = message->status() == ChatMessageStatus::failed;
  std::exception_ptr error;
  try {
    co_await self->_repository->deleteMessage(self->_chatId, message->id());
  } catch (const ChatFailureError& failure) {
    // Both conditions must hold to swallow the error: notFound for a message that had not failed
    // still reaches run() as a failure.
    if (!(wasFailed && failure.failure() == ChatFailure::notFound)) error = std::current_exception();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) std::rethrow_exception(error);
  co_return ChatMessagePtr();
}

QCoro::Task<ChatMessagePtr> ChatMessageActions::cancelOperation(std::shared_ptr<ChatMessageActions> self,
                                                                ChatMessagePtr message) {
  const bool cancelled = co_await self->_repository->cancelQueuedMessage(self->_chatId, message->id());
  // Thrown so that run() takes its failure path; a normal return would remove a message from the
  // index that was not cancelled.
  if (!cancelled) throw ChatFailureError(ChatFailure::forbidden);
  co_return ChatMessagePtr();
}

QCoro::Task<ChatMessagePtr> ChatMessageActions::forwardOperation(std::shared_ptr<ChatMessageActions> self,
                                                                 ChatMessagePtr message, QString targetChatId,
                                                                 QString clientId) {
  const ChatMessagePtr copy =
      co_await self->_repository->forwardMessage(targetChatId, clientId, message->id(), self->_chatId);
  // Part of the operation, so an error thrown here makes the forward count as failed, and
  // forward() keeps the client id for the next try.
  if (self->_callbacks.isActive()) co_await self->_callbacks.showForwardedMessage(copy);
  // The copy lives in its own chat: nothing to record here.
  co_return ChatMessagePtr();
}

QCoro::Task<bool> ChatMessageActions::edit(ChatComposition composition) {
  if (!composition.editingMessageId) co_return false;
  const auto self = shared_from_this();
  const QString messageId = *composition.editingMessageId;
  const FormattedMessageText normalized = normalizeMessageInput(composition.formatted);
  // Null when the timeline is inactive or the message is gone, and then blank text is refused. The
  // limit applies to captions as well and counts code points, not the UTF-16 units of QString: an
  // emoji outside the basic plane counts as 1, not 2.
  const ChatMessagePtr edited = _callbacks.isActive() ? _callbacks.readState().find(messageId) : nullptr;
  // An attachment's caption may be emptied; a text message needs text.
  const bool allowed = (!text::isBlank(normalized.text()) || (edited && edited->attachment())) &&
                       text::codePointCount(normalized.text()) <= kMaxMessageCodePoints;
  if (!allowed) {
    if (_callbacks.isActive()) {
      ChatTimelineState next = _callbacks.readState();
      // Refused text goes to sendFailure and never reaches run(), so mutationFailure and the busy
      // marks stay as they are.
      next.sendFailure = ChatFailure::invalidMessage;
      _callbacks.publish(std::move(next));
    }
    co_return false;
  }
  const int revision = composition.revision;
  Operation operation = [self, normalized, revision](ChatMessagePtr message) {
    return editOperation(self, std::move(message), normalized, revision);
  };
  const bool done = co_await run(messageId, std::move(operation), &MessageCapabilities::edit, false);
  co_return done;
}

// A queued message takes the cancel path, where run() tests `cancel` instead of `delete_`; if that
// fails, no deletion is tried. The lookup here just picks the path, as run() finds the message
// again by id.
QCoro::Task<bool> ChatMessageActions::delete_(QString messageId) {
  const auto self = shared_from_this();
  if (_callbacks.isActive()) {
    const ChatMessagePtr message = _callbacks.readState().find(messageId);
    if (message && message->status() == ChatMessageStatus::queued) {
      const bool cancelled = co_await cancelSend(messageId);
      co_return cancelled;
    }
  }
  Operation operation = [self](ChatMessagePtr message) { return deleteOperation(self, std::move(message)); };
  const bool done = co_await run(messageId, std::move(operation), &MessageCapabilities::delete_, true);
  co_return done;
}

QCoro::Task<bool> ChatMessageActions::cancelSend(QString messageId) {
  const auto self = shared_from_this();
  Operation operation = [self](ChatMessagePtr message) { return cancelOperation(self, std::move(message)); };
  const bool done = co_await run(messageId, std::move(operation), &MessageCapabilities::cancel, true);
  co_return done;
}

QCoro::Task<bool> ChatMessageActions::toggleReaction(QString messageId, QString emoji) {
  const auto self = shared_from_this();
  // The message the repository returns goes through run() into the index, which is how the changed
  // reactions reach the timeline.
  Operation operation = [self, emoji](ChatMessagePtr message) {
    return self->_repository->toggleReaction(self->_chatId, message->id(), emoji);
  };
  const bool done = co_await run(messageId, std::move(operation), &MessageCapabilities::react, false);
  co_return done;
}

QCoro::Task<bool> ChatMessageActions::forward(QString messageId, QString targetChatId) {
  const auto self = shared_from_this();
  // A failed forward tried again to the same chat reuses its id, so the repository stores one copy.
  const QString key = messageId + QChar(u'\0') + targetChatId;
  // The zero character in the key keeps the two ids apart: "a" with "bc" and "ab" with "c" would
  // otherwise share one entry.
  QString clientId = _forwardClientIds.value(key);
  if (clientId.isEmpty()) {
    // The counter keeps the ids of this object distinct even if the clock part should repeat.
    clientId = QStringLiteral("forward-%1-%2").arg(nextMicrosecondId(*_clock)).arg(++_forwardCounter);
    _forwardClientIds.insert(key, clientId);
  }
  Operation operation = [self, targetChatId, clientId](ChatMessagePtr message) {
    return forwardOperation(self, std::move(message), targetChatId, clientId);
  };
  const bool done = co_await run(messageId, std::move(operation), &MessageCapabilities::forward, false);
  // Forgotten after success, so forwarding the same message to the same chat again makes a new
  // copy under a new id.
  if (done) _forwardClientIds.remove(key);
  co_return done;
}

}  // namespace velmo::chats
