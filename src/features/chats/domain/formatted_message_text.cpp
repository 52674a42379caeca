#include "features/chats/domain/formatted_message_text.h"

#include "core/errors/errors.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <vector>

namespace velmo::chats {
namespace {

const QString kInvalidArgument = QStringLiteral("Invalid argument");

QString render(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }

// Offset in range, length positive, both ends on code-point boundaries; written so that huge
// values from persisted records cannot overflow.
bool hasValidRange(const QString& text, const TextEntity& entity) {
  const qsizetype offset = entity.offset();
  const qsizetype length = entity.length();
  if (length <= 0 || offset < 0 || offset > text.size() || length > text.size() - offset) return false;
  return isUtf16Boundary(text, offset) && isUtf16Boundary(text, offset + length);
}

void checkEntity(const QString& text, const TextEntity& entity) {
  const TextEntityType type = entity.type();

  if (!hasValidRange(text, entity)) {
    throw ArgumentError(QStringLiteral("Invalid UTF-16 range"), QStringLiteral("entities"), entity.toString());
  }
  if (type == TextEntityType::dateTime) {
    const QString label = text.mid(entity.offset(), entity.length());
    if (label.contains(QLatin1Char('\n')) || label.contains(QLatin1Char('\r')) || text::isBlank(label)) {
      throw ArgumentError(QStringLiteral("Date labels must occupy one nonempty line"), QStringLiteral("date"),
                          label);
    }
  }

  if (type == TextEntityType::link) {
    if (!entity.url() || text::isBlank(*entity.url())) {
      throw ArgumentError(QStringLiteral("Link target is required"), QStringLiteral("url"), render(entity.url()));
    }
  } else if (entity.url()) {
    throw ArgumentError(kInvalidArgument, QStringLiteral("url"), *entity.url());
  }
  if (const auto& language = entity.language()) {
    if (type != TextEntityType::codeBlock || !isValidCodeLanguage(*language)) {
      throw ArgumentError(kInvalidArgument, QStringLiteral("language"), *language);
    }
  }
  if (entity.expandable() && type != TextEntityType::blockquote) {
    throw ArgumentError(kInvalidArgument, QStringLiteral("expandable"), QStringLiteral("true"));
  }
  if (entity.date().has_value() != (type == TextEntityType::dateTime)) {
    throw ArgumentError(kInvalidArgument, QStringLiteral("date"),
                        entity.date() ? entity.date()->toString() : QStringLiteral("null"));
  }
  if (const auto& date = entity.date()) {
    if (date->unixSeconds() > MessageDateTime::kMaxUnixSeconds || date->unixSeconds() < -MessageDateTime::kMaxUnixSeconds) {
      throw ArgumentError(kInvalidArgument, QStringLiteral("unixSeconds"), QString::number(date->unixSeconds()));
    }
  }

  if (isBlockEntityType(type)) {
    const qsizetype start = entity.offset();
    const qsizetype end = entity.end();
    const bool startsLine = start == 0 || text.at(start - 1) == QLatin1Char('\n');
    const bool endsLine = end == text.size() || text.at(end) == QLatin1Char('\n');
    if (!startsLine || !endsLine) {
      throw ArgumentError(QStringLiteral("Block must span complete lines"), QStringLiteral("entities"),
                          entity.toString());
    }
  }
}


bool mergesInto(const QString& text, const TextEntity& current, const TextEntity& next) {
  if (current.type() == TextEntityType::dateTime) return false;
  if (current.end() >= next.offset() && next.end() >= current.offset()) return true;
  // Consecutive lines of one block style form one block.
  return isBlockEntityType(current.type()) && next.offset() == current.end() + 1 &&
         text.at(current.end()) == QLatin1Char('\n');
}

void checkOverlap(const TextEntity& a, const TextEntity& b) {
  if (a.type() == b.type() && !a.sameStyleAs(b)) {
    throw ArgumentError(QStringLiteral("Overlapping entities have conflicting metadata"));
  }
  const bool codeAndQuote = (a.type() == TextEntityType::codeBlock && b.type() == TextEntityType::blockquote) ||
                            (a.type() == TextEntityType::blockquote && b.type() == TextEntityType::codeBlock);
  if (codeAndQuote) throw ArgumentError(QStringLiteral("Code block and blockquote cannot overlap"));
  if (a.type() == TextEntityType::dateTime || b.type() == TextEntityType::dateTime) {
    throw ArgumentError(QStringLiteral("Date entities cannot overlap other formatting"));
  }
}

// Whether the list is already what grouping, merging and sorting would make of it: in order with
// no two entries tied, no two entities of one type overlapping, and none that would merge with the
// previous one of its type (touching it, or continuing its block on the next line, in the same
// style). Within a type the ends then grow with the offsets, so comparing each entity with the
// previous one of its type is enough.
bool isAlreadyMerged(const QString& text, const QList<TextEntity>& entities) {
  std::array<const TextEntity*, EnumNames<TextEntityType>::names.size()> lastOfType{};
  const TextEntity* previous = nullptr;
  for (const TextEntity& entity : entities) {
    if (previous && !isOrderedBefore(*previous, entity)) return false;
    previous = &entity;
    const TextEntity*& last = lastOfType[size_t(entity.type())];
    if (last) {
      if (last->end() > entity.offset()) return false;
      if (mergesInto(text, *last, entity) && last->sameStyleAs(entity)) return false;
    }
    last = &entity;
  }
  return true;
}

// Grouped by style, each group merged, all of them sorted.
QList<TextEntity> mergedTextEntities(const QString& text, const QList<TextEntity>& entities) {
  // Exact duplicates collapse to their first occurrence; the rest is grouped by style in order of
  // first appearance (an entity with an empty range stands for its style).
  QSet<TextEntity> seen;
  QHash<TextEntity, qsizetype> groupOfStyle;
  std::vector<std::vector<TextEntity>> groups;
  seen.reserve(entities.size());
  for (const TextEntity& entity : entities) {
    if (seen.contains(entity)) continue;
    seen.insert(entity);
    const TextEntity style = entity.withRange(0, 0);
    auto it = groupOfStyle.constFind(style);
    if (it == groupOfStyle.cend()) {
      it = groupOfStyle.insert(style, qsizetype(groups.size()));
      groups.emplace_back();
    }
    groups[*it].push_back(entity);
  }

  QList<TextEntity> merged;
  merged.reserve(entities.size());
  for (auto& group : groups) {
    std::stable_sort(group.begin(), group.end(), isOrderedBefore);
    TextEntity current = group.front();
    for (size_t i = 1; i < group.size(); ++i) {
      const TextEntity& next = group[i];
      if (mergesInto(text, current, next)) {
        current = current.withRange(current.offset(), std::max(current.end(), next.end()) - current.offset());
      } else {
        merged.append(current);
        current = next;
      }
    }
    merged.append(current);
  }
  std::stable_sort(merged.begin(), merged.end(), isOrderedBefore);
  return merged;
}

}  // namespace

bool isOrderedBefore(const TextEntity& a, const TextEntity& b) {
  if (a.offset() != b.offset()) return a.offset() < b.offset();
  if (a.length() != b.length()) return a.length() > b.length();
  return int(a.type()) < int(b.type());
}

QList<TextEntity> validatedTextEntities(const QString& text, const QList<TextEntity>& entities) {
  for (const TextEntity& entity : entities) checkEntity(text, entity);
  if (entities.isEmpty()) return {};

  // Texts read back from the editor or parsed from markers mostly come in order already.
  const QList<TextEntity> merged = isAlreadyMerged(text, entities) ? entities : mergedTextEntities(text, entities);

  // Sweep in sorted order; every entity still active overlaps the next one.
  std::vector<const TextEntity*> active;
  for (const TextEntity& entity : merged) {
    std::erase_if(active, [&](const TextEntity* a) { return a->end() <= entity.offset(); });
    for (const TextEntity* other : active) checkOverlap(*other, entity);
    active.push_back(&entity);
  }
  return merged;
}

FormattedMessageText::FormattedMessageText(QString text, QList<TextEntity> entities) {
  QList<TextEntity> valid = validatedTextEntities(text, entities);
  // An empty text is the empty instance (validation left it no entity).
  if (text.isEmpty()) return;
  // The characters are the identity, so they must be this construction's own: a string shared
  // with anyone else, or literal data, is copied once here.
  text.detach();
  _text = std::move(text);
  if (!valid.isEmpty()) _entities = QExplicitlySharedDataPointer<const Entities>(new Entities(std::move(valid)));
}

const FormattedMessageText& FormattedMessageText::empty() {
  static const FormattedMessageText instance;
  return instance;
}

const QList<TextEntity>& FormattedMessageText::entities() const {
  static const QList<TextEntity> none;
  return _entities ? _entities->list : none;
}

FormattedMessageText FormattedMessageText::sliced(qsizetype start, qsizetype end) const {
  const QString& source = text();
  if (end < start || !isUtf16Boundary(source, start) || !isUtf16Boundary(source, end)) {
    throw ArgumentError(QStringLiteral("Slice must use valid UTF-16 boundaries"));
  }
  if (start == 0 && end == source.size()) return *this;
  QList<TextEntity> kept = cutEntities(start, end);
  return FormattedMessageText(Cut{}, source.mid(start, end - start), std::move(kept));
}

QList<TextEntity> FormattedMessageText::cutEntities(qsizetype start, qsizetype end) const {
  const QString& source = text();
  // Cut at the end only, past every entity (a trailing line break trimmed): the list stays as it
  // is, shared rather than copied.
  const QList<TextEntity>& all = entities();
  if (start == 0 && std::all_of(all.cbegin(), all.cend(), [end](const TextEntity& e) { return e.end() <= end; })) {
    return all;
  }
  QList<TextEntity> kept;
  kept.reserve(entities().size());
  for (const TextEntity& entity : entities()) {
    const qsizetype from = std::max(entity.offset(), start);
    const qsizetype to = std::min(entity.end(), end);
    if (from >= to) continue;
    if (entity.type() == TextEntityType::dateTime && (from != entity.offset() || to != entity.end())) {
      throw ArgumentError(QStringLiteral("A date entity cannot be partially selected"));
    }
    if (isBlockEntityType(entity.type())) {
      const bool startsLine = from == 0 || source.at(from - 1) == QLatin1Char('\n');
      const bool endsLine = to == source.size() || source.at(to) == QLatin1Char('\n');
      if (!startsLine || !endsLine) continue;
    }
    kept.append(entity.withRange(from - start, to - from));
  }
  // The cut entities are what validation would make of them, but for their order: each still has
  // a valid range on code-point bounds and its own metadata, a kept block still spans whole lines,
  // entities of one type neither overlap nor touch where they did not before, and any two that
  // overlap now overlapped before. Only the entities cut at `start` move, all to offset 0, where
  // the longer goes first; no two compare equal, so any sort gives validation's order.
  if (!std::is_sorted(kept.cbegin(), kept.cend(), isOrderedBefore)) std::sort(kept.begin(), kept.end(), isOrderedBefore);
  return kept;
}

FormattedMessageText::FormattedMessageText(Cut, QString text, QList<TextEntity> entities) {
  if (text.isEmpty()) return;
  text.detach();
  _text = std::move(text);
  if (!entities.isEmpty()) _entities = QExplicitlySharedDataPointer<const Entities>(new Entities(std::move(entities)));
}

std::pair<qsizetype, qsizetype> FormattedMessageText::trimmedRange() const {
  const QString& source = text();
  qsizetype start = text::leadingWhitespace(source);
  qsizetype end = text::endWithoutTrailingWhitespace(source);
  for (const TextEntity& entity : entities()) {
    switch (entity.type()) {
      case TextEntityType::code:
      case TextEntityType::codeBlock:
      case TextEntityType::blockquote:
      case TextEntityType::dateTime:
        start = std::min(start, entity.offset());
        end = std::max(end, entity.end());
        break;
      default:
        break;
    }
  }
  return {start, end};
}

FormattedMessageText FormattedMessageText::trimmed() const& {
  const auto [start, end] = trimmedRange();
  if (start >= end) return empty();
  if (start == 0 && end == _text.size()) return *this;
  return sliced(start, end);
}

FormattedMessageText FormattedMessageText::trimmed() && {
  const auto [start, end] = trimmedRange();
  if (start >= end) return empty();
  if (start == 0 && end == _text.size()) return std::move(*this);
  // Characters nobody else holds are cut where they are rather than copied.
  if (!_text.isDetached()) return sliced(start, end);
  QList<TextEntity> kept = cutEntities(start, end);
  QString cut = std::move(_text);
  _entities.reset();
  cut.truncate(end);
  cut.remove(0, start);
  return FormattedMessageText(Cut{}, std::move(cut), std::move(kept));
}

size_t qHash(const FormattedMessageText& text, size_t seed) noexcept {
  size_t h = qHash(text.text(), seed);
  for (const TextEntity& entity : text.entities()) h = qHash(entity, h);
  return h;
}

QString maskSpoilers(const FormattedMessageText& text) {
  QString masked = text.text();
  for (const TextEntity& entity : text.entities()) {
    if (entity.type() != TextEntityType::spoiler) continue;
    for (qsizetype i = entity.offset(); i < entity.end(); ++i) masked[i] = QChar(0x2022);
  }
  return masked;
}

}  // namespace velmo::chats
