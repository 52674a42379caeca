/*
 * Builds the values a chat history consists of and keeps each message small: repeated strings live
 * in a process-wide pool, rarer fields sit behind one pointer, and a folded copy of the text is
 * stored only when it is not ASCII and folding changes it. The constructor fills a message and
 * fold classifies it for search; copyWith clones a message, changes the clone and refolds only for
 * new text. The functions at the end derive permissions, order and a group's status from finished
 * messages.
 */
#include "features/chats/domain/chat_message.h"

#include "core/errors/errors.h"
#include "core/text/case_fold.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace velmo::chats {
namespace {

const QString kInvalidMessageArgument = QStringLiteral("Invalid argument");

QString renderSamples(const QList<double>& samples) {
  QStringList parts;
  parts.reserve(samples.size());
  for (double sample : samples) parts.append(QString::number(sample));
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A decoded string may keep the room its UTF-8 took; a stored message keeps only its characters.
QString squeezed(QString value) {
  // Squeezing may copy a shared buffer, so a string without spare room is left alone.
  if (value.capacity() > value.size()) value.squeeze();
  return value;
}

// Chat ids and sender names repeat in every message of a chat: each distinct one is kept once,
// for the life of the process (a user has few chats and correspondents), and messages point at
// it. Never destroyed, so that a message outliving static destruction still reads a valid value.
// `last` is the caller's per-thread memory of its previous answer: restores build a chat's
// messages one after another, so most lookups ask for the same value again.
const std::optional<QString>* kept(const QString& value, const std::optional<QString>*& last) {
  // The pool holds optionals, although only engaged ones go in, so that senderName() can return a
  // reference to an entry directly. The hash relies on this: it dereferences without a check.
  struct Hash {
    size_t operator()(const std::optional<QString>& s) const noexcept { return qHash(*s); }
  };
  struct Pool {
    std::mutex mutex;
    std::unordered_set<std::optional<QString>, Hash> values;  // nodes never move: pointers stay valid
  };
  static Pool* const pool = new Pool;
  // Needs no lock: `last` belongs to the calling thread, and entries are never changed or removed
  // once inserted.
  if (last && **last == value) return last;
  const std::lock_guard lock(pool->mutex);
  auto known = pool->values.find(std::optional<QString>(value));
  // Its own copy of the characters: the given string may share a larger buffer or raw data.
  if (known == pool->values.end()) {
    known = pool->values.insert(std::optional<QString>(QString(value.constData(), value.size()))).first;
  }
  last = &*known;
  return last;
}

const QString* keptChatId(const QString& chatId) {
  // Ids and names share the pool but remember their last answer separately. Each message looks up
  // its id and then its name, so a common memory would miss nearly every time.
  thread_local const std::optional<QString>* last = nullptr;
  return &kept(chatId, last)->value();
}

const std::optional<QString>* keptSenderName(const std::optional<QString>& name) {
  // An absent name never reaches the pool, whose hash needs a value; all nameless messages point
  // at this one object.
  static const auto* const none = new std::optional<QString>();
  if (!name) return none;
  thread_local const std::optional<QString>* last = nullptr;
  return kept(*name, last);
}

}  // namespace

VoiceWaveform::VoiceWaveform(QList<double> samples, double durationSeconds)
    : _samples(std::move(samples)), _durationSeconds(durationSeconds) {
  // The finiteness test is needed for NaN, which compares false with everything and would pass the
  // range check. The same holds for the samples below.
  if (!std::isfinite(_durationSeconds) || _durationSeconds <= 0) {
    throw ArgumentError(kInvalidMessageArgument, QStringLiteral("durationSeconds"), QString::number(_durationSeconds));
  }
  if (_samples.size() < 2 || _samples.size() > 240) {
    throw ArgumentError(kInvalidMessageArgument, QStringLiteral("samples.length"), QString::number(_samples.size()));
  }
  for (double sample : std::as_const(_samples)) {
    if (!std::isfinite(sample) || sample < 0 || sample > 1) {
      throw ArgumentError(kInvalidMessageArgument, QStringLiteral("samples"), renderSamples(_samples));
    }
  }
}

// The name is folded from `_fields`, not from the parameter, which has been moved from by then.
// This depends on `_fields` being declared before `_foldedName`.
MessageAttachment::MessageAttachment(Fields fields)
    : _fields(std::move(fields)), _foldedName(text::foldCase(_fields.name)) {}

MessageAttachmentPtr MessageAttachment::create(Fields fields) {
  return std::make_shared<const MessageAttachment>(std::move(fields));
}

// Even without changes the result is a new object with its own identity, so it does not count as
// the attachment it was copied from.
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

// `_formattedText` is built from the members `_formatted` and `_text`, because the parameters are
// already moved from; the declaration order of the members makes this valid.
MessageQuote::MessageQuote(QString sourceMessageId, QString author, QString text, std::optional<qsizetype> offset,
                           std::optional<qsizetype> length, std::optional<FormattedMessageText> formatted)
    : _sourceMessageId(std::move(sourceMessageId)),
      _author(std::move(author)),
      _text(std::move(text)),
      _offset(offset),
      _length(length),
      _formatted(std::move(formatted)),
      _formattedText(_formatted ? *_formatted : FormattedMessageText(_text)) {
  // The plain quote's text keeps one copy of its characters, not two.
  if (!_formatted && !_text.isEmpty()) _text = _formattedText.text();
}

// Must agree with operator==, which compares formattedText() and ignores whether `formatted` was
// given: a plain "Hi" and a formatted "Hi" without entities are equal and hash alike. The flags
// keep an absent offset apart from offset 0.
size_t qHash(const MessageQuote& quote, size_t seed) noexcept {
  size_t h = qHashMulti(seed, quote.sourceMessageId(), quote.author(), quote.text());
  h = quote.offset() ? qHashMulti(h, true, *quote.offset()) : qHashMulti(h, false);
  h = quote.length() ? qHashMulti(h, true, *quote.length()) : qHashMulti(h, false);
  return qHash(quote.formattedText(), h);
}

ChatMessage::ChatMessage(Fields fields)
    : _id(squeezed(std::move(fields.id))),
      _chatId(keptChatId(fields.chatId)),
      _senderName(keptSenderName(fields.senderName)),
      _formattedText(squeezed(std::move(fields.text)), std::move(fields.entities)),
      _createdAt(fields.createdAt.microsecondsSinceEpoch()),
      _status(fields.status),
      _outgoing(fields.outgoing) {
  std::shared_ptr<const Sources> sources;
  if (fields.replyTo || fields.forwardedFrom) {
    sources = std::make_shared<const Sources>(Sources{std::move(fields.replyTo), std::move(fields.forwardedFrom)});
  }
  setExtras(Extras{std::move(sources), fields.editedAt ? std::optional<DateTime>(fields.editedAt->toUtc()) : std::nullopt,
                   std::move(fields.reactions), std::move(fields.attachment)});
  fold();
}

// Written out because a unique_ptr member cannot be copied. A new member has to be added here too,
// or copyWith silently loses its value. The pool pointers can be copied as they are, since the
// pool is never freed.
ChatMessage::ChatMessage(const ChatMessage& other)
    : _id(other._id),
      _chatId(other._chatId),
      _senderName(other._senderName),
      _formattedText(other._formattedText),
      _foldedText(other._foldedText),
      _extras(other._extras ? std::make_unique<const Extras>(*other._extras) : nullptr),
      _createdAt(other._createdAt),
      _status(other._status),
      _outgoing(other._outgoing),
      _folding(other._folding) {}

const ChatMessage::Extras& ChatMessage::extras() const {
  // A shared empty value lets the accessors return references even for a message without extras.
  static const Extras none;
  return _extras ? *_extras : none;
}

const ChatMessage::Sources& ChatMessage::sources() const {
  static const Sources none;
  return _extras && _extras->sources ? *_extras->sources : none;
}

void ChatMessage::setExtras(Extras extras) {
  // Going back to null matters after copyWith: when the last reaction goes and nothing else is
  // set, the copy carries no block at all.
  _extras = extras.isEmpty() ? nullptr : std::make_unique<const Extras>(std::move(extras));
}

void ChatMessage::fold() {
  const QString& text = _formattedText.text();
  // copyWith calls this on a clone that may still hold the folded copy of its former text.
  _foldedText = QString();
  if (QtPrivate::isAscii(QStringView(text))) {
    // "hello" gives same, "Hello" gives ascii, and an empty text counts as ASCII without capitals,
    // hence same.
    const bool upper = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
    _folding = upper ? Folding::ascii : Folding::same;
    return;
  }
  QString folded = text::foldCase(text);
  if (folded == text) {
    _folding = Folding::same;
  } else {
    _foldedText = std::move(folded);
    _folding = Folding::copy;
  }
}

QString ChatMessage::foldedText() const {
  switch (_folding) {
    case Folding::same:
      return text();
    case Folding::ascii:
      // Folded anew on each call, so a search over many messages is cheaper through
      // foldedTextContains.
      return text::foldCase(text());
    case Folding::copy:
      break;
  }
  return _foldedText;
}

bool ChatMessage::foldedTextContains(const QString& needle) const {
  switch (_folding) {
    case Folding::same:
      return text().contains(needle);
    case Folding::ascii:
      // The folded text is ASCII, so no other needle can occur in it. Between ASCII characters,
      // ignoring case is folding both, and Qt does that without a copy.
      return QtPrivate::isAscii(QStringView(needle)) && text().contains(needle, Qt::CaseInsensitive);
    case Folding::copy:
      break;
  }
  return _foldedText.contains(needle);
}

ChatMessagePtr ChatMessage::create(Fields fields) { return std::make_shared<const ChatMessage>(std::move(fields)); }

ChatMessagePtr ChatMessage::copyWith(Changes changes) const {
  // Created non-const so that it can be changed here; it becomes const on return. Id and creation
  // time cannot change, so a copy keeps its place in the message order.
  auto copy = std::make_shared<ChatMessage>(*this);
  if (changes.formattedText) {
    copy->_formattedText = std::move(*changes.formattedText);
    copy->fold();
  }
  if (changes.status) copy->_status = *changes.status;
  if (changes.editedAt || changes.reactions) {
    // The stored extras are const, so a change copies them, alters the copy and replaces the
    // block. The attachment pointer goes along, which preserves the attachment's identity.
    Extras extras = this->extras();
    if (changes.editedAt) extras.editedAt = changes.editedAt->toUtc();
    if (changes.reactions) extras.reactions = std::move(*changes.reactions);
    copy->setExtras(std::move(extras));
  }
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
  // Overlaps with the other rights: a queued outgoing message can be both cancelled and deleted, a
  // failed one both retried and deleted.
  c.delete_ = status != ChatMessageStatus::sending;
  c.cancel = message.outgoing() && status == ChatMessageStatus::queued;
  return c;
}

int compareMessageOrder(DateTime createdAtA, const QString& idA, DateTime createdAtB, const QString& idB) {
  // The operands are swapped to get descending order: for 10:00 against 10:05 the result is 1, so
  // the later message sorts first. At equal times, id "a" against "b" also gives 1. Zero needs
  // both time and id to be equal.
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
  // The order of this list is the priority, and it differs from the order of the enum. One failed
  // member among sent ones gives failed; read, sent, read gives sent. Read is not listed because
  // it is what remains when no member has another status.
  for (ChatMessageStatus status : {ChatMessageStatus::failed, ChatMessageStatus::sending, ChatMessageStatus::queued,
                                   ChatMessageStatus::local, ChatMessageStatus::sent}) {
    for (const ChatMessagePtr& message : messages) {
      if (message->status() == status) return status;
    }
  }
  return ChatMessageStatus::read;
}

}  // namespace velmo::chats
