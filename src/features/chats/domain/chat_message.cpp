#include "features/chats/domain/chat_message.h"

#include "core/errors/errors.h"

#include <QStringList>

#include <cmath>

namespace velmo::chats {
namespace {

const QString kInvalidArgument = QStringLiteral("Invalid argument");

QString renderSamples(const QList<double>& samples) {
  QStringList parts;
  parts.reserve(samples.size());
  for (double sample : samples) parts.append(QString::number(sample));
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

VoiceWaveform::VoiceWaveform(QList<double> samples, double durationSeconds)
    : _samples(std::move(samples)), _durationSeconds(durationSeconds) {
  if (!std::isfinite(_durationSeconds) || _durationSeconds <= 0) {
    throw ArgumentError(kInvalidArgument, QStringLiteral("durationSeconds"), QString::number(_durationSeconds));
  }
  if (_samples.size() < 2 || _samples.size() > 240) {
    throw ArgumentError(kInvalidArgument, QStringLiteral("samples.length"), QString::number(_samples.size()));
  }
  for (double sample : std::as_const(_samples)) {
    if (!std::isfinite(sample) || sample < 0 || sample > 1) {
      throw ArgumentError(kInvalidArgument, QStringLiteral("samples"), renderSamples(_samples));
    }
  }
}

MessageAttachmentPtr MessageAttachment::create(Fields fields) {
  return std::make_shared<const MessageAttachment>(std::move(fields));
}

MessageAttachmentPtr MessageAttachment::copyWith(const Changes& changes) const {
  Fields fields = _fields;
  if (changes.asFile) fields.asFile = *changes.asFile;
  if (changes.clearAlbum) {
    fields.albumId.reset();
    fields.albumIndex.reset();
  } else {
    if (changes.albumId) fields.albumId = changes.albumId;
    if (changes.albumIndex) fields.albumIndex = changes.albumIndex;
  }
  return create(std::move(fields));
}

MessageQuote::MessageQuote(QString sourceMessageId, QString author, QString text, std::optional<qsizetype> offset,
                           std::optional<qsizetype> length, std::optional<FormattedMessageText> formatted)
    : _sourceMessageId(std::move(sourceMessageId)),
      _author(std::move(author)),
      _text(std::move(text)),
      _offset(offset),
      _length(length),
      _formatted(std::move(formatted)),
      _formattedText(_formatted ? *_formatted : FormattedMessageText(_text)) {}

size_t qHash(const MessageQuote& quote, size_t seed) noexcept {
  size_t h = qHashMulti(seed, quote.sourceMessageId(), quote.author(), quote.text());
  h = quote.offset() ? qHashMulti(h, true, *quote.offset()) : qHashMulti(h, false);
  h = quote.length() ? qHashMulti(h, true, *quote.length()) : qHashMulti(h, false);
  return qHash(quote.formattedText(), h);
}

ChatMessage::ChatMessage(Fields fields)
    : _id(std::move(fields.id)),
      _chatId(std::move(fields.chatId)),
      _createdAt(fields.createdAt.toUtc()),
      _outgoing(fields.outgoing),
      _status(fields.status),
      _senderName(std::move(fields.senderName)),
      _formattedText(std::move(fields.text), std::move(fields.entities)),
      _foldedText(_formattedText.text().toLower()),
      _sources(fields.replyTo || fields.forwardedFrom
                   ? std::make_shared<const Sources>(Sources{std::move(fields.replyTo), std::move(fields.forwardedFrom)})
                   : nullptr),
      _editedAt(fields.editedAt ? std::optional<DateTime>(fields.editedAt->toUtc()) : std::nullopt),
      _reactions(std::move(fields.reactions)),
      _attachment(std::move(fields.attachment)) {}

const ChatMessage::Sources& ChatMessage::sources() const {
  static const Sources none;
  return _sources ? *_sources : none;
}

ChatMessagePtr ChatMessage::create(Fields fields) { return std::make_shared<const ChatMessage>(std::move(fields)); }

ChatMessagePtr ChatMessage::copyWith(Changes changes) const {
  auto copy = std::make_shared<ChatMessage>(*this);
  if (changes.formattedText) {
    copy->_formattedText = std::move(*changes.formattedText);
    copy->_foldedText = copy->_formattedText.text().toLower();
  }
  if (changes.status) copy->_status = *changes.status;
  if (changes.editedAt) copy->_editedAt = changes.editedAt->toUtc();
  if (changes.reactions) copy->_reactions = std::move(*changes.reactions);
  return copy;
}

MessageCapabilities MessageCapabilities::of(const ChatMessage& message) {
  const ChatMessageStatus status = message.status();
  const bool delivered =
      status == ChatMessageStatus::local || status == ChatMessageStatus::sent || status == ChatMessageStatus::read;
  MessageCapabilities c;
  c.copy = !message.text().isEmpty();
  c.reply = delivered;
  c.edit = message.outgoing() && delivered;
  c.forward = delivered;
  c.react = delivered;
  c.retry = message.outgoing() && status == ChatMessageStatus::failed;
  c.delete_ = status != ChatMessageStatus::sending;
  c.cancel = message.outgoing() && status == ChatMessageStatus::queued;
  return c;
}

int compareMessageOrder(DateTime createdAtA, const QString& idA, DateTime createdAtB, const QString& idB) {
  if (createdAtA != createdAtB) return createdAtB < createdAtA ? -1 : 1;
  // QString compares UTF-16 code units.
  const int byId = idB.compare(idA);
  return byId < 0 ? -1 : (byId > 0 ? 1 : 0);
}

int compareLatestMessages(const ChatMessage& a, const ChatMessage& b) {
  return compareMessageOrder(a.createdAt(), a.id(), b.createdAt(), b.id());
}

ChatMessageStatus aggregateMessageStatus(const QList<ChatMessagePtr>& messages) {
  if (messages.isEmpty()) return ChatMessageStatus::local;
  for (ChatMessageStatus status : {ChatMessageStatus::failed, ChatMessageStatus::sending, ChatMessageStatus::queued,
                                   ChatMessageStatus::local, ChatMessageStatus::sent}) {
    for (const ChatMessagePtr& message : messages) {
      if (message->status() == status) return status;
    }
  }
  return ChatMessageStatus::read;
}

}  // namespace velmo::chats
