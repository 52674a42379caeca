#pragma once

#include "core/time/date_time.h"
#include "features/chats/domain/enum_names.h"
#include "features/chats/domain/formatted_message_text.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats {

enum class ChatMessageStatus { sending, queued, local, sent, read, failed };

template <>
struct EnumNames<ChatMessageStatus> {
  static constexpr std::array<const char*, 6> names = {"sending", "queued", "local", "sent", "read", "failed"};
};

enum class MessageAttachmentKind { image, video, audio, voice, file };

template <>
struct EnumNames<MessageAttachmentKind> {
  static constexpr std::array<const char*, 5> names = {"image", "video", "audio", "voice", "file"};
};

// One reaction on a message. `mine` says the user's own reaction is counted in.
struct MessageReaction {
  QString emoji{};
  bool mine = false;
  int count = 1;

  friend bool operator==(const MessageReaction&, const MessageReaction&) = default;
};

// The amplitude envelope of a voice note: 2 to 240 samples in [0, 1] over a positive duration.
class VoiceWaveform {
 public:
  // Throws ArgumentError naming "durationSeconds", "samples.length" or "samples".
  VoiceWaveform(QList<double> samples, double durationSeconds);

  const QList<double>& samples() const { return _samples; }
  double durationSeconds() const { return _durationSeconds; }

 private:
  QList<double> _samples;
  double _durationSeconds;
};

class MessageAttachment;
using MessageAttachmentPtr = std::shared_ptr<const MessageAttachment>;

// One attached file. Compared by identity: the very object that the attachment store returned
// owns the stored assets. Asset ids (`localId`, `thumbnailId`) are opaque strings issued by that
// store; the chat engine only carries and copies them.
class MessageAttachment {
 public:
  struct Fields {
    MessageAttachmentKind kind = MessageAttachmentKind::file;
    QString name{};
    std::optional<QString> localId{};
    std::optional<QString> mimeType{};
    std::optional<qint64> sizeBytes{};
    std::optional<double> durationSeconds{};
    std::optional<VoiceWaveform> waveform{};
    std::optional<int> width{};
    std::optional<int> height{};
    bool asFile = false;  // presented and handled as a plain file whatever the kind
    std::optional<QString> albumId{};
    std::optional<int> albumIndex{};
    std::optional<QString> thumbnailId{};
  };
  // Absent values keep the current ones; `clearAlbum` removes both album fields (given album
  // values are then ignored).
  struct Changes {
    std::optional<QString> albumId{};
    std::optional<int> albumIndex{};
    std::optional<bool> asFile{};
    bool clearAlbum = false;
  };

  explicit MessageAttachment(Fields fields);
  static MessageAttachmentPtr create(Fields fields);
  MessageAttachmentPtr copyWith(const Changes& changes) const;

  MessageAttachmentKind kind() const { return _fields.kind; }
  const QString& name() const { return _fields.name; }
  const std::optional<QString>& localId() const { return _fields.localId; }
  const std::optional<QString>& mimeType() const { return _fields.mimeType; }
  const std::optional<qint64>& sizeBytes() const { return _fields.sizeBytes; }
  const std::optional<double>& durationSeconds() const { return _fields.durationSeconds; }
  const std::optional<VoiceWaveform>& waveform() const { return _fields.waveform; }
  const std::optional<int>& width() const { return _fields.width; }
  const std::optional<int>& height() const { return _fields.height; }
  bool asFile() const { return _fields.asFile; }
  const std::optional<QString>& albumId() const { return _fields.albumId; }
  const std::optional<int>& albumIndex() const { return _fields.albumIndex; }
  const std::optional<QString>& thumbnailId() const { return _fields.thumbnailId; }
  const Fields& fields() const { return _fields; }
  // The name case-folded (text::foldCase), as message search compares it; made once with the
  // attachment.
  const QString& foldedName() const { return _foldedName; }

 private:
  Fields _fields;
  QString _foldedName;
};

// A reply quote: the whole source message (no range), a UTF-16 range of its text, or the name of
// an attachment-only message. Compared by value.
class MessageQuote {
 public:
  MessageQuote(QString sourceMessageId, QString author, QString text, std::optional<qsizetype> offset = std::nullopt,
               std::optional<qsizetype> length = std::nullopt,
               std::optional<FormattedMessageText> formatted = std::nullopt);

  const QString& sourceMessageId() const { return _sourceMessageId; }
  const QString& author() const { return _author; }
  const QString& text() const { return _text; }
  const std::optional<qsizetype>& offset() const { return _offset; }
  const std::optional<qsizetype>& length() const { return _length; }
  // The formatted slice of the source, when the quote carries one.
  const std::optional<FormattedMessageText>& formatted() const { return _formatted; }
  // `formatted`, or the plain quote text without entities.
  const FormattedMessageText& formattedText() const { return _formattedText; }

  friend bool operator==(const MessageQuote& a, const MessageQuote& b) {
    return a._sourceMessageId == b._sourceMessageId && a._author == b._author && a._text == b._text &&
           a._offset == b._offset && a._length == b._length && a._formattedText == b._formattedText;
  }

 private:
  QString _sourceMessageId;
  QString _author;
  QString _text;
  std::optional<qsizetype> _offset;
  std::optional<qsizetype> _length;
  std::optional<FormattedMessageText> _formatted;
  FormattedMessageText _formattedText;
};

size_t qHash(const MessageQuote& quote, size_t seed = 0) noexcept;

// Where a forwarded message came from.
struct MessageOrigin {
  QString chatId{};
  QString messageId{};
  QString author{};

  friend bool operator==(const MessageOrigin&, const MessageOrigin&) = default;
};

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<const ChatMessage>;

// One message. Compared by identity (hold it as ChatMessagePtr). The formatted text is built from
// the text and entities given at construction, so invalid entities throw ArgumentError; the times
// are converted to UTC.
class ChatMessage {
 public:
  struct Fields {
    QString id{};
    QString chatId{};
    QString text{};
    DateTime createdAt{};
    bool outgoing = false;
    std::optional<QString> senderName{};
    ChatMessageStatus status = ChatMessageStatus::local;
    QList<TextEntity> entities{};
    std::optional<MessageQuote> replyTo{};
    std::optional<MessageOrigin> forwardedFrom{};
    std::optional<DateTime> editedAt{};
    QList<MessageReaction> reactions{};
    MessageAttachmentPtr attachment{};
  };
  // Absent values keep the current ones (so the edit time cannot be cleared).
  struct Changes {
    std::optional<FormattedMessageText> formattedText{};
    std::optional<ChatMessageStatus> status{};
    std::optional<DateTime> editedAt{};
    std::optional<QList<MessageReaction>> reactions{};
  };

  explicit ChatMessage(Fields fields);
  ChatMessage(const ChatMessage& other);
  ChatMessage& operator=(const ChatMessage&) = delete;
  static ChatMessagePtr create(Fields fields);
  ChatMessagePtr copyWith(Changes changes) const;

  const QString& id() const { return _id; }
  const QString& chatId() const { return *_chatId; }
  // Always the text of formattedText().
  const QString& text() const { return _formattedText.text(); }
  DateTime createdAt() const { return DateTime::fromMicrosecondsSinceEpoch(_createdAt); }
  bool outgoing() const { return _outgoing; }
  const std::optional<QString>& senderName() const { return *_senderName; }
  ChatMessageStatus status() const { return _status; }
  const FormattedMessageText& formattedText() const { return _formattedText; }
  // The text case-folded (text::foldCase), as message search compares it.
  QString foldedText() const;
  // Whether the folded text contains `needle` (folded already): the answer of
  // foldedText().contains, without a folded copy of every text. Offsets in the folded text are
  // not offsets in the text, so where the needle is is for text::findIgnoringCase to say.
  bool foldedTextContains(const QString& needle) const;
  const std::optional<MessageQuote>& replyTo() const { return sources().replyTo; }
  const std::optional<MessageOrigin>& forwardedFrom() const { return sources().forwardedFrom; }
  const std::optional<DateTime>& editedAt() const { return extras().editedAt; }
  const QList<MessageReaction>& reactions() const { return extras().reactions; }
  const MessageAttachmentPtr& attachment() const { return extras().attachment; }

 private:
  // What most messages do not have is kept out of line, so that an ordinary message carries one
  // null pointer for all of it (a history holds 100,000 messages and more). Replies and forwards
  // sit one step further out, shared by the copies.
  struct Sources {
    std::optional<MessageQuote> replyTo;
    std::optional<MessageOrigin> forwardedFrom;
  };
  struct Extras {
    std::shared_ptr<const Sources> sources;  // null for neither
    std::optional<DateTime> editedAt;
    QList<MessageReaction> reactions;
    MessageAttachmentPtr attachment;

    bool isEmpty() const { return !sources && !editedAt && reactions.isEmpty() && !attachment; }
  };
  const Sources& sources() const;
  const Extras& extras() const;
  void setExtras(Extras extras);
  // How search finds the folded text: the text itself when folding changes nothing, the text
  // compared ASCII-case-blind when it is all ASCII, else a folded copy.
  enum class Folding : quint8 { same, ascii, copy };
  void fold();

  QString _id;
  const QString* _chatId;  // one kept copy per distinct chat id, shared by all its messages
  const std::optional<QString>* _senderName;  // likewise per distinct name, or a shared none
  FormattedMessageText _formattedText;
  QString _foldedText;  // only for Folding::copy
  std::unique_ptr<const Extras> _extras;  // null for none
  qint64 _createdAt;  // microseconds since the epoch; always UTC, so the time's zone flag is not kept
  ChatMessageStatus _status;
  bool _outgoing;
  Folding _folding = Folding::same;
};

// What the user may do with a message.
struct MessageCapabilities {
  bool copy = false;     // the text is not empty
  bool reply = false;    // local, sent or read
  bool edit = false;     // outgoing and reply
  bool forward = false;  // as reply
  bool react = false;    // as reply
  bool retry = false;    // outgoing and failed
  bool delete_ = false;  // anything but sending ("delete" is a keyword)
  bool cancel = false;   // outgoing and queued

  static MessageCapabilities of(const ChatMessage& message);

  friend bool operator==(const MessageCapabilities&, const MessageCapabilities&) = default;
};

// Negative when a is newer: later time first, and at equal times the larger id (by UTF-16 code
// units) first. Sorting by it puts the newest message first.
int compareMessageOrder(DateTime createdAtA, const QString& idA, DateTime createdAtB, const QString& idB);
int compareLatestMessages(const ChatMessage& a, const ChatMessage& b);
// For sorting lists of messages newest first.
inline bool newerThan(const ChatMessagePtr& a, const ChatMessagePtr& b) { return compareLatestMessages(*a, *b) < 0; }

// The status shown for a group of messages (an album): the first of failed, sending, queued,
// local and sent that any member has, else read; local for an empty group.
ChatMessageStatus aggregateMessageStatus(const QList<ChatMessagePtr>& messages);

}  // namespace velmo::chats
