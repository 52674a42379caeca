#pragma once

// Turns the formatted text of a message into what the conversation shows: collapsed quotes cut
// short, hidden spoilers masked, date atoms replaced by their formatted text; the styles re-based
// onto the display text; the runs that map offsets between source and display; the index from
// each spoiler mask to its key; and the display blocks (text, code, quote). Pure and stateless.
// Offsets are UTF-16 units; ranges are half-open.

#include "features/chats/domain/formatted_message_text.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace velmo::chats {

// "<type name>:<offset>:<length>": identifies a spoiler or a quote among the revealed and
// expanded ones, and keys code and quote blocks.
QString messageEntityKey(const TextEntity& entity);

using MessageDateFormatter = std::function<QString(const MessageDateTime&)>;

struct MessageDisplayReplacement {
  qsizetype start = 0;
  qsizetype end = 0;
  QString text{};
  // The source text of the range is hidden from the reader (a mask, a collapsed tail).
  bool hidden = false;
  // The key of a hidden spoiler; none for the other kinds.
  std::optional<QString> key{};
  // 0 collapsed quote, 1 hidden spoiler, 2 date atom.
  int priority = 0;
};

struct MessageDisplayRun {
  qsizetype sourceStart = 0;
  qsizetype sourceEnd = 0;
  qsizetype displayStart = 0;
  qsizetype displayEnd = 0;
  // A replacement, mapped as a whole.
  bool atomic = false;
  bool hidden = false;

  friend bool operator==(const MessageDisplayRun&, const MessageDisplayRun&) = default;
};

// Ordered: a switch relies on text < code < quote.
enum class MessageContentBlockKind { text, code, quote };

struct MessageContentBlock {
  FormattedMessageText text{};
  qsizetype displayStart = 0;
  MessageContentBlockKind kind = MessageContentBlockKind::text;
  std::optional<QString> language{};
  std::optional<QString> entityKey{};
  bool expandable = false;
  bool expanded = false;
};

// A selection in the shown text: its display text and, when the source behind it can be cut out
// whole (nothing hidden inside, no date atom split), the matching formatted slice of the source.
// The editor has a remembered selection of its own; this is the conversation's.
struct ConversationSelectionSnapshot {
  QString text{};
  std::optional<FormattedMessageText> source{};
  std::optional<qsizetype> sourceOffset{};
};

class MessageContentProjection {
 public:
  MessageContentProjection() = default;
  MessageContentProjection(FormattedMessageText source, FormattedMessageText display, QList<MessageContentBlock> blocks,
                           QList<MessageDisplayRun> runs, QMap<qsizetype, QString> spoilers)
      : _source(std::move(source)),
        _display(std::move(display)),
        _blocks(std::move(blocks)),
        _runs(std::move(runs)),
        _spoilers(std::move(spoilers)) {}

  const FormattedMessageText& source() const { return _source; }
  const FormattedMessageText& display() const { return _display; }
  const QList<MessageContentBlock>& blocks() const { return _blocks; }
  const QList<MessageDisplayRun>& runs() const { return _runs; }
  // Display offset where a spoiler mask starts -> that spoiler's key.
  const QMap<qsizetype, QString>& spoilers() const { return _spoilers; }

  // The snapshot of [displayStart, displayEnd), or none for an empty range.
  std::optional<ConversationSelectionSnapshot> selection(qsizetype displayStart, qsizetype displayEnd) const;
  // The source offset of a display offset (the source length past the last run).
  qsizetype sourceOffset(qsizetype displayOffset, bool preferEnd) const;

 private:
  FormattedMessageText _source;
  FormattedMessageText _display;
  QList<MessageContentBlock> _blocks;
  QList<MessageDisplayRun> _runs;
  QMap<qsizetype, QString> _spoilers;
};

MessageContentProjection projectMessageContent(const FormattedMessageText& source, const QSet<QString>& expandedQuotes,
                                               const MessageDateFormatter& formatDate,
                                               const QSet<QString>& revealedSpoilers);

// The steps of the projection, open for tests.
QList<MessageDisplayReplacement> createMessageReplacements(const FormattedMessageText& source,
                                                           const MessageDateFormatter& formatDate,
                                                           const QSet<QString>& revealedSpoilers,
                                                           const QSet<QString>& expandedQuotes);
void appendMessageDisplayRun(QString& buffer, QList<MessageDisplayRun>& runs, QStringView text, qsizetype sourceStart,
                             qsizetype sourceEnd, bool atomic = false, bool hidden = false);
qsizetype displayOffsetForSource(const QList<MessageDisplayRun>& runs, qsizetype sourceOffset, bool preferEnd);
QList<TextEntity> projectMessageEntities(const FormattedMessageText& source, const QList<MessageDisplayRun>& runs,
                                         const QList<MessageDisplayReplacement>& replacements);
QList<MessageContentBlock> createMessageContentBlocks(const FormattedMessageText& source,
                                                      const FormattedMessageText& display,
                                                      const QList<MessageDisplayRun>& runs,
                                                      const QSet<QString>& expandedQuotes);

// A collapsed quote shows at most this many lines and characters (a surrogate pair counts once).
inline constexpr int kCollapsedQuoteLines = 3;
inline constexpr int kCollapsedQuoteCharacters = 160;
// What a hidden spoiler shows: six U+2022 bullets.
inline const QString kSpoilerMask = QString(6, QChar(0x2022));

}  // namespace velmo::chats
