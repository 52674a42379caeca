#pragma once

#include "core/time/date_time.h"
#include "features/chats/domain/enum_names.h"

#include <QExplicitlySharedDataPointer>
#include <QHashFunctions>
#include <QSharedData>
#include <QString>

#include <optional>

namespace velmo::chats {

// The styled range types of a message text. The declaration order is the last sort key of a
// validated entity list, so it must not change.
enum class TextEntityType {
  bold,
  italic,
  underline,
  strikethrough,
  code,
  codeBlock,
  blockquote,
  link,
  spoiler,
  dateTime,
};

template <>
struct EnumNames<TextEntityType> {
  static constexpr std::array<const char*, 10> names = {
      "bold", "italic", "underline", "strikethrough", "code",
      "codeBlock", "blockquote", "link", "spoiler", "dateTime"};
};

// Block types must cover whole lines.
constexpr bool isBlockEntityType(TextEntityType type) {
  return type == TextEntityType::codeBlock || type == TextEntityType::blockquote;
}

// The language id of a code block: the whole text is 1 to 32 characters from the ASCII letters,
// digits and "_", "+", "#", ".", "-". The entity rule, the fence markers and the editor share it.
bool isValidCodeLanguage(QStringView language) noexcept;

// How a date entity is shown.
enum class MessageDateFormat { dateTime, date, time, relative };

template <>
struct EnumNames<MessageDateFormat> {
  static constexpr std::array<const char*, 4> names = {"dateTime", "date", "time", "relative"};
};

// The value of a date entity: whole seconds since the Unix epoch and the way it is shown.
class MessageDateTime {
 public:
  // The largest distance from the epoch, in seconds, that a valid date entity may hold.
  static constexpr qint64 kMaxUnixSeconds = 8'640'000'000'000LL;

  constexpr MessageDateTime(qint64 unixSeconds, MessageDateFormat format)
      : _unixSeconds(unixSeconds), _format(format) {}

  constexpr qint64 unixSeconds() const { return _unixSeconds; }
  constexpr MessageDateFormat format() const { return _format; }
  // The instant as a UTC date-time. Values beyond the valid range saturate instead of overflowing.
  DateTime utc() const;

  // A short rendering for error values and test output.
  QString toString() const;

  friend constexpr bool operator==(const MessageDateTime&, const MessageDateTime&) = default;

 private:
  qint64 _unixSeconds;
  MessageDateFormat _format;
};

size_t qHash(const MessageDateTime& date, size_t seed = 0) noexcept;

// One styled range of a message text. Offsets and lengths count UTF-16 code units. An entity on
// its own is not checked; it becomes trustworthy only inside a FormattedMessageText, whose every
// constructor validates its entities.
class TextEntity {
 public:
  TextEntity(TextEntityType type, qsizetype offset, qsizetype length, std::optional<QString> url = std::nullopt,
             std::optional<QString> language = std::nullopt, bool expandable = false,
             std::optional<MessageDateTime> date = std::nullopt);

  static TextEntity link(qsizetype offset, qsizetype length, QString url);
  static TextEntity codeBlock(qsizetype offset, qsizetype length, std::optional<QString> language = std::nullopt);
  static TextEntity blockquote(qsizetype offset, qsizetype length, bool expandable = false);
  static TextEntity dateTime(qsizetype offset, qsizetype length, MessageDateTime date);

  TextEntityType type() const { return _type; }
  qsizetype offset() const { return _offset; }
  qsizetype length() const { return _length; }
  // offset + length; meaningful for validated entities (which never overflow).
  qsizetype end() const { return _offset + _length; }
  const std::optional<QString>& url() const;
  const std::optional<QString>& language() const;
  bool expandable() const { return _expandable; }
  const std::optional<MessageDateTime>& date() const;

  // Same type, url, language, expandable flag and date; the range does not matter.
  bool sameStyleAs(const TextEntity& other) const;
  TextEntity withRange(qsizetype offset, qsizetype length) const;

  // A short rendering for error values and test output. It names the type and the range only,
  // never the link target or the text.
  QString toString() const;

  friend bool operator==(const TextEntity& a, const TextEntity& b) {
    return a._offset == b._offset && a._length == b._length && a.sameStyleAs(b);
  }

 private:
  // What only links, code blocks with a language and dates carry. A text holds many entities and
  // copies them often, so the rest keep it behind one pointer, null when none is set.
  struct Extras : QSharedData {
    Extras(std::optional<QString> url, std::optional<QString> language, std::optional<MessageDateTime> date)
        : url(std::move(url)), language(std::move(language)), date(date) {}
    const std::optional<QString> url;
    const std::optional<QString> language;
    const std::optional<MessageDateTime> date;
  };

  qsizetype _offset;
  qsizetype _length;
  QExplicitlySharedDataPointer<const Extras> _extras;
  TextEntityType _type;
  bool _expandable;
};

size_t qHash(const TextEntity& entity, size_t seed = 0) noexcept;

}  // namespace velmo::chats
