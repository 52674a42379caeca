#pragma once

#include "core/text/text.h"
#include "features/chats/domain/text_entity.h"

#include <QList>
#include <QString>

#include <memory>

namespace velmo::chats {

using velmo::text::isUtf16Boundary;

// The one validation every formatted text passes through: checks each entity (range, metadata,
// whole lines for blocks), merges ranges of the same style that touch or overlap, sorts the result
// (offset ascending, longer first, then type order) and refuses conflicting overlaps. Throws
// ArgumentError with a fixed message and, where it applies, the offending argument's name and value.
QList<TextEntity> validatedTextEntities(const QString& text, const QList<TextEntity>& entities);

// A message text with its styled ranges. Every instance holds a validated, merged and sorted
// entity list: there is no way to build one that skips validatedTextEntities.
//
// It is a value (operator== compares text and entities), but copies share one immutable body, so
// "the very same object" stays observable: isSameObject() is true for copies of one construction
// and for the results of operations that return their input unchanged (a whole-text slice, a
// trim with nothing to trim, a marker parse that found nothing). A default-constructed text is the
// shared empty instance.
class FormattedMessageText {
 public:
  FormattedMessageText();
  explicit FormattedMessageText(QString text, QList<TextEntity> entities = {});

  // The shared instance with the empty text and no entities.
  static const FormattedMessageText& empty();

  const QString& text() const { return _body->text; }
  const QList<TextEntity>& entities() const { return _body->entities; }
  bool isEmpty() const { return _body->text.isEmpty() && _body->entities.isEmpty(); }

  // True when both hold the same body, that is, neither was rebuilt from the other.
  bool isSameObject(const FormattedMessageText& other) const { return _body == other._body; }

  // The formatted sub-text of [start, end). A date entity cut by the bounds fails; a block entity
  // that no longer spans whole lines of the source is dropped; the whole text returns this object.
  FormattedMessageText sliced(qsizetype start, qsizetype end) const;

  // Without surrounding whitespace; code, code block, blockquote and date ranges are kept whole.
  // Returns this object when nothing is trimmed and empty() when nothing remains.
  FormattedMessageText trimmed() const;

  friend bool operator==(const FormattedMessageText& a, const FormattedMessageText& b) {
    return a._body == b._body || (a._body->text == b._body->text && a._body->entities == b._body->entities);
  }

 private:
  struct Body {
    QString text{};
    QList<TextEntity> entities{};
  };
  explicit FormattedMessageText(std::shared_ptr<const Body> body) : _body(std::move(body)) {}

  std::shared_ptr<const Body> _body;
};

size_t qHash(const FormattedMessageText& text, size_t seed = 0) noexcept;

// The plain text with every code unit inside a spoiler replaced by U+2022 (one bullet per unit).
// Feeds previews, search snippets, quote headers and copied text.
QString maskSpoilers(const FormattedMessageText& text);

}  // namespace velmo::chats
