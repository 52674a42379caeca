#pragma once

// Cuts the text of one display block into styled segments: runs over which the styles, the link,
// the user tag, the spoiler and the date atom stay the same. Links come from link entities and
// from automatic detection (web addresses, e-mail addresses, phone numbers, user tags) in the
// parts of the text that no protecting entity (code, code block, link, spoiler, date) covers.
// Offsets are UTF-16 units relative to the given text; ranges are half-open.

#include "features/chats/domain/formatted_message_text.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <bitset>
#include <optional>

namespace velmo::chats {

// The set of entity types that cover a segment.
class TextEntityTypeSet {
 public:
  bool contains(TextEntityType type) const { return _bits.test(std::size_t(type)); }
  void insert(TextEntityType type) { _bits.set(std::size_t(type)); }
  bool isEmpty() const { return _bits.none(); }
  friend bool operator==(const TextEntityTypeSet&, const TextEntityTypeSet&) = default;

 private:
  std::bitset<10> _bits;
};

struct MessageTextSegment {
  QString text{};
  qsizetype start = 0;
  TextEntityTypeSet entityTypes{};
  std::optional<QUrl> link{};
  // "@" and the name.
  std::optional<QString> userTag{};
  // Offset of the first spoiler entity (stored order) that covers the segment.
  std::optional<qsizetype> spoilerOffset{};
  std::optional<MessageDateTime> dateTime{};

  qsizetype end() const { return start + text.size(); }
  // A tap does something here: open a link, copy a tag, reveal a spoiler, show a date.
  bool isInteractive() const { return link || userTag || spoilerOffset || dateTime; }
};

// Segments in text order that cover the text without gaps; none for an empty text. The entities
// must be validated (a FormattedMessageText always holds validated ones).
QList<MessageTextSegment> buildMessageTextSegments(const FormattedMessageText& text);

// One detected link: a target address or a user tag over [start, end).
struct MessageLink {
  qsizetype start = 0;
  qsizetype end = 0;
  std::optional<QUrl> target{};
  std::optional<QString> userTag{};
};

// The links of a text (link entities and automatic ones), ordered by start.
QList<MessageLink> detectMessageLinks(const FormattedMessageText& text);

namespace detail {

// A piece of text as the detectors hand it on: plain, or a match with a target or a tag.
struct LinkPiece {
  enum class Kind { plain, web, email, phone, userTag };
  Kind kind = Kind::plain;
  QString matched{};
  // The target text of web, e-mail and phone pieces; the tag of a user-tag piece.
  QString target{};

  friend bool operator==(const LinkPiece&, const LinkPiece&) = default;
};

// The detector chain over one piece of text: web addresses, e-mail addresses, phone numbers,
// user tags, each applied to the plain pieces the previous ones left.
QList<LinkPiece> runLinkDetectors(const QString& text);
// The e-mail detector of the chain on one plain text.
QList<LinkPiece> scanEmails(QStringView text);
// The end of an e-mail domain that starts at `start`: behind its last dot group of two or more
// ASCII letters, or `start` when there is none.
qsizetype emailDomainEnd(QStringView text, qsizetype start);

}  // namespace detail
}  // namespace velmo::chats
