/*
 * Takes outgoing messages from a local copy to the one the repository stores. send, retry and
 * submitPreparedAttachment each find or build a message and hand it to attempt, which shows it as
 * sending, awaits the repository and publishes either the stored copy or a failed one. Copies pass
 * through the shared index, where an earlier receipt can override the status asked for. The state
 * is read again before it is published, since it may have changed during a wait. _inFlight holds
 * the ids being stored, _prepared the attachment messages that can still be discarded.
 */
#include "features/chats/application/timeline_sender.h"

#include "core/errors/errors.h"
#include "core/text/text.h"
#include "features/chats/domain/message_markers.h"

namespace velmo::chats {
namespace {

bool isUnconfirmed(ChatMessageStatus status) {
  return status == ChatMessageStatus::sending || status == ChatMessageStatus::failed;
}

bool isSendableText(const FormattedMessageText& text) {
  return !text::isBlank(text.text()) && text::codePointCount(text.text()) <= kMaxMessageCodePoints;
}

ChatMessagePtr withStatus(const ChatMessagePtr& message, ChatMessageStatus status) {
  if (message->status() == status) return message;
  ChatMessage::Changes changes;
  changes.status = status;
  return message->copyWith(changes);
}

}  // namespace

ChatTimelineSender::ChatTimelineSender(QString chatId, std::shared_ptr<ChatRepository> repository,
                                       TimelineCallbacks callbacks, std::shared_ptr<TimelineMessageIndex> index,
                                       std::shared_ptr<const Clock> clock)
    : _chatId(std::move(chatId)),
      _repository(std::move(repository)),
      _callbacks(std::move(callbacks)),
      _index(std::move(index)),
      _clock(std::move(clock)) {}

bool ChatTimelineSender::canSend(const QString& messageId) const {
  return _callbacks.isActive() && !_index->isTombstoned(messageId) &&
         !_callbacks.readState().busyMessageIds.contains(messageId);
}

ChatMessagePtr ChatTimelineSender::makeLocalMessage(const FormattedMessageText& text,
                                                    const std::optional<MessageQuote>& replyTo) {
  const qint64 micros = nextMicrosecondId(*_clock);
  ChatMessage::Fields fields;
  // The counter keeps the ids of this sender apart even if two messages got the same microsecond
  // value.
  fields.id = QStringLiteral("local-%1-%2").arg(micros).arg(++_localCounter);
  fields.chatId = _chatId;
  fields.text = text.text();
  fields.entities = text.entities();
  fields.createdAt = _clock->now();
  fields.outgoing = true;
  fields.status = ChatMessageStatus::sending;
  fields.replyTo = replyTo;
  return ChatMessage::create(std::move(fields));
}

ChatMessagePtr ChatTimelineSender::replace(const ChatMessagePtr& message) {
  const ChatMessagePtr recorded = _index->record(message);
  _callbacks.projectPendingMessage(recorded);
  ChatTimelineState next = _callbacks.readState();
  // merge sorts and drops duplicates, so a new message finds its place and one already shown is
  // not doubled.
  next.messages = _index->merge({recorded}, next.messages);
  next.sendFailure.reset();
  _callbacks.publish(std::move(next));
  return recorded;
}

void ChatTimelineSender::fail(const ChatMessagePtr& message, ChatFailure failure) {
  // The build may have been replaced or the message removed while the repository worked; then
  // nothing is recorded or published.
  if (!_callbacks.isActive() || _index->isTombstoned(message->id())) return;
  // record raises the copy to its receipt, so the failed status set here can come back as sent or
  // read.
  const ChatMessagePtr recorded = _index->record(withStatus(message, ChatMessageStatus::failed));
  if (recorded->status() != ChatMessageStatus::failed) {
    // A delivery status seen earlier says the repository did store it: no failure to show.
    _prepared.remove(recorded->id());
    replace(recorded);
    return;
  }
  _callbacks.projectPendingMessage(recorded);
  ChatTimelineState next = _callbacks.readState();
  next.messages = _index->merge({recorded}, next.messages);
  next.sendFailure = failure;
  _callbacks.publish(std::move(next));
}

QCoro::Task<bool> ChatTimelineSender::send(ChatComposition composition, LocalMessageCallback onLocalMessage) {
  if (!_callbacks.isActive() || !_callbacks.readState().loaded) co_return false;
  // Kept in the coroutine frame so that the sender outlives the wait in attempt, even if its owner
  // lets go of it.
  const auto self = shared_from_this();
  const FormattedMessageText normalized = normalizeMessageInput(composition.formatted);
  if (!isSendableText(normalized)) {
    ChatTimelineState next = _callbacks.readState();
    next.sendFailure = ChatFailure::invalidMessage;
    _callbacks.publish(std::move(next));
    co_return false;
  }

  // The same text with the same reply that is still on its way, or failed before.
  ChatMessagePtr twin;
  for (const ChatMessagePtr& message : _callbacks.readState().messages) {
    if (message->outgoing() && !message->attachment() && isUnconfirmed(message->status()) &&
        message->replyTo() == composition.replyTo && message->formattedText() == normalized) {
      twin = message;
      break;
    }
  }

  ChatMessagePtr message;
  if (twin) {
    // A twin still being sent means the same text was submitted twice, and the second submit is
    // refused. A failed twin is sent again under its own id, so no second message appears.
    if (twin->status() == ChatMessageStatus::sending || !canSend(twin->id())) co_return false;
    message = twin;
  } else {
    message = makeLocalMessage(normalized, composition.replyTo);
    if (onLocalMessage) {
      // This runs before the message is published. An exception from the callback is reported, and
      // the sending goes on.
      try {
        onLocalMessage(message);
      } catch (...) {
        ErrorReporter::report(std::current_exception(), QStringLiteral("timeline local message callback"));
      }
    }
  }
  co_await attempt(message, composition.revision);
  // True means the text was handed to attempt, not that it was stored; a failed store shows up in
  // the state's sendFailure.
  co_return true;
}

QCoro::Task<ChatMessagePtr> ChatTimelineSender::attempt(ChatMessagePtr message, std::optional<int> revision) {
  const auto self = shared_from_this();  // the build may be replaced while the message is stored
  const QString id = message->id();
  // The in-flight check keeps one id from being stored twice at once. A null result stands for
  // both a refused and a failed attempt.
  if (!canSend(id) || _inFlight.contains(id)) co_return ChatMessagePtr();
  _inFlight.insert(id);
  // The destructor releases the id on every way out of the coroutine, exceptions included. self is
  // declared earlier and so destroyed later, which keeps the sender pointer valid here.
  struct InFlight {
    ChatTimelineSender* sender;
    QString id;
    ~InFlight() { sender->_inFlight.remove(id); }
  };
  const InFlight inFlight{this, id};

  replace(withStatus(message, ChatMessageStatus::sending));

  ChatMessagePtr stored;
  std::optional<ChatFailure> failure;
  try {
    // A retry passes the same id as the first attempt.
    stored = co_await _repository->sendText(_chatId, id, message->text(), message->formattedText().entities(),
                                            message->attachment(), message->replyTo());
  } catch (...) {
    failure = chatFailureOf(std::current_exception());
  }
  if (failure) {
    fail(message, *failure);
    co_return ChatMessagePtr();
  }

  // A stored message can no longer be discarded, and this must hold even when the build has ended,
  // so it comes before the next check.
  _prepared.remove(id);
  if (!_callbacks.isActive() || _index->isTombstoned(id)) co_return stored;
  const ChatMessagePtr recorded = replace(stored);
  if (revision) _callbacks.clearComposition(*revision);
  // A failed catalog refresh does not undo the send: it goes into failure, not sendFailure, and
  // the stored message is still returned.
  std::optional<ChatFailure> refreshFailure;
  try {
    co_await _callbacks.refreshCatalog();
  } catch (...) {
    refreshFailure = chatFailureOf(std::current_exception());
  }
  if (refreshFailure && _callbacks.isActive()) {
    ChatTimelineState next = _callbacks.readState();
    next.failure = refreshFailure;
    _callbacks.publish(std::move(next));
  }
  co_return recorded;
}

QCoro::Task<void> ChatTimelineSender::retry(QString messageId, ChatComposition composition) {
  if (!_callbacks.isActive()) co_return;
  const auto self = shared_from_this();
  const ChatMessagePtr message = _callbacks.readState().find(messageId);
  if (!message || !MessageCapabilities::of(*message).retry) co_return;
  // The composer is cleared only when it holds exactly this message and is not editing.
  std::optional<int> revision;
  // The composer's text is normalised before comparing because send builds its messages from
  // normalised text.
  if (!composition.editingMessageId && normalizeMessageInput(composition.formatted) == message->formattedText() &&
      composition.replyTo == message->replyTo()) {
    revision = composition.revision;
  }
  co_await attempt(message, revision);
}

QCoro::Task<ChatMessagePtr> ChatTimelineSender::submitPreparedAttachment(PreparedAttachmentMessage prepared) {
  if (!_callbacks.isActive() || !_callbacks.readState().loaded) throw ChatFailureError(ChatFailure::unavailable);
  const auto self = shared_from_this();
  const QString id = prepared.staged.id;
  const ChatMessagePtr existing = _callbacks.readState().find(id);
  // A message being sent is refused, a failed one is tried again below, and one with any other
  // status is returned without another call to the repository.
  if (existing && existing->status() == ChatMessageStatus::sending) throw ChatFailureError(ChatFailure::unavailable);
  if (existing && existing->status() != ChatMessageStatus::failed) co_return existing;

  ChatMessage::Fields fields;
  fields.id = id;
  fields.chatId = _chatId;
  fields.text = prepared.caption.text();
  fields.entities = prepared.caption.entities();
  // A repeated attempt keeps the creation time of the first one.
  fields.createdAt = existing ? existing->createdAt() : _clock->now();
  fields.outgoing = true;
  fields.status = ChatMessageStatus::sending;
  fields.replyTo = prepared.replyTo;
  fields.attachment = prepared.attachment;
  const ChatMessagePtr message = ChatMessage::create(std::move(fields));
  // The id stays in the set after a failed attempt, so the message can still be discarded; a
  // repeat finds it there already.
  if (!existing) _prepared.insert(id);

  const ChatMessagePtr stored = co_await attempt(message, std::nullopt);
  if (stored) co_return stored;
  std::optional<ChatFailure> failure;
  // attempt returns only null on failure, so the reason is taken from the state it published, with
  // unavailable as the fallback.
  if (_callbacks.isActive()) failure = _callbacks.readState().sendFailure;
  throw ChatFailureError(failure.value_or(ChatFailure::unavailable));
}

void ChatTimelineSender::discardPreparedAttachments(const QList<QString>& messageIds) {
  if (!_callbacks.isActive()) return;
  for (const QString& id : messageIds) {
    // remove returns false for an id that was not prepared, so other messages are left alone. An
    // id in flight is skipped before that and stays prepared.
    if (_inFlight.contains(id) || !_prepared.remove(id)) continue;
    _index->remove(id);
    _callbacks.removePendingMessage(id);
  }
  ChatTimelineState next = _callbacks.readState();
  // The ids tombstoned above drop out of the shown list in this merge.
  next.messages = _index->merge(next.messages);
  _callbacks.publish(std::move(next));
}

}  // namespace velmo::chats
