#pragma once

#include "core/text/text.h"
#include "features/chats/domain/text_entity.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>

#include <utility>

namespace velmo::chats {

using velmo::text::isUtf16Boundary;

// The one validation every formatted text passes through: checks each entity (range, metadata,
// whole lines for blocks), merges ranges of the same style that touch or overlap, sorts the result
// (offset ascending, longer first, then type order) and refuses conflicting overlaps. Throws
// ArgumentError with a fixed message and, where it applies, the offending argument's name and value.
QList<TextEntity> validatedTextEntities(const QString& text, const QList<TextEntity>& entities);

// The order of a validated entity list: offset ascending, the longer range first, then type order.
// A list built in this order, with nothing to merge, passes validation in one pass.
bool isOrderedBefore(const TextEntity& a, const TextEntity& b);

// A message text with its styled ranges. Every instance holds a validated, merged and sorted
// entity list: there is no way to build one that skips validatedTextEntities, but for a slice of
// an instance, whose cut entities stay valid and unmerged and only need sorting again.
//
// It is a value (operator== compares text and entities), but "the very same object" stays
// observable: isSameObject() is true for copies of one construction and for the results of
// operations that return their input unchanged (a whole-text slice, a trim with nothing to trim, a
// marker parse that found nothing). Every empty text is the shared empty instance, whatever made it.
//
// A history holds one of these per message, so it carries no body of its own: the text sits inline
// and is the identity (each construction owns its characters, copies share them), and the entities
// sit behind one pointer that is null for the many texts without any.
class FormattedMessageText {
 public:
  FormattedMessageText() = default;
  explicit FormattedMessageText(QString text, QList<TextEntity> entities = {});

  // The shared instance with the empty text and no entities.
  static const FormattedMessageText& empty();

  const QString& text() const { return _text; }
  const QList<TextEntity>& entities() const;
  // An empty text has no room for an entity.
  bool isEmpty() const { return _text.isEmpty(); }

  // True when both come from one construction, that is, neither was rebuilt from the other.
  bool isSameObject(const FormattedMessageText& other) const { return _text.constData() == other._text.constData(); }

  // The formatted sub-text of [start, end). A date entity cut by the bounds fails; a block entity
  // that no longer spans whole lines of the source is dropped; the whole text returns this object.
  FormattedMessageText sliced(qsizetype start, qsizetype end) const;

  // Without surrounding whitespace; code, code block, blockquote and date ranges are kept whole.
  // Returns this object when nothing is trimmed and empty() when nothing remains.
  FormattedMessageText trimmed() const&;
  FormattedMessageText trimmed() &&;

  friend bool operator==(const FormattedMessageText& a, const FormattedMessageText& b) {
    return a.isSameObject(b) || (a._text == b._text && a.entities() == b.entities());
  }

 private:
  struct Cut {};
  // `entities` cut from a validated list, in the order of validatedTextEntities.
  FormattedMessageText(Cut, QString text, QList<TextEntity> entities);
  // The entities of [start, end), shifted to start at 0; see sliced().
  QList<TextEntity> cutEntities(qsizetype start, qsizetype end) const;
  // Where trimmed() cuts.
  std::pair<qsizetype, qsizetype> trimmedRange() const;

  struct Entities : QSharedData {
    explicit Entities(QList<TextEntity> list) : list(std::move(list)) {}
    const QList<TextEntity> list;
  };

  QString _text;  // empty, or characters no other construction shares
  QExplicitlySharedDataPointer<const Entities> _entities;  // null for none
};

size_t qHash(const FormattedMessageText& text, size_t seed = 0) noexcept;

// The plain text with every code unit inside a spoiler replaced by U+2022 (one bullet per unit).
// Feeds previews, search snippets, quote headers and copied text.
QString maskSpoilers(const FormattedMessageText& text);

}  // namespace velmo::chats
