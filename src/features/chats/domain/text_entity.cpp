/*
 * Implements the styled ranges of a text, along with their date value and the check for code
 * language names. An entity holds its type, range and expandable flag directly, while url,
 * language and date sit in one separate block that exists only if one of them is set. The getters,
 * the style comparison and the hash all have to cope with that block being absent.
 */
#include "features/chats/domain/text_entity.h"

#include <algorithm>
#include <limits>

namespace velmo::chats {
namespace {

// The flag keeps a missing string and an empty one apart in the hash input.
size_t hashOptional(const std::optional<QString>& value, size_t seed) noexcept {
  return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

}  // namespace

// Accepts 1 to 32 ASCII units: "c++" passes, while "c sharp" fails on its space.
bool isValidCodeLanguage(QStringView language) noexcept {
  if (language.isEmpty() || language.size() > 32) return false;
  return std::all_of(language.cbegin(), language.cend(), [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' ||
           u == u'+' || u == u'#' || u == u'.' || u == u'-';
  });
}

DateTime MessageDateTime::utc() const {
  constexpr qint64 kMicrosPerSecond = 1'000'000;
  // The largest count of seconds that still fits once multiplied, 9,223,372,036,854. Clamping to
  // it on both sides prevents signed overflow, so extreme dates land on the limit.
  constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / kMicrosPerSecond;
  const qint64 seconds = std::clamp(_unixSeconds, -kLimit, kLimit);
  return DateTime::fromMicrosecondsSinceEpoch(seconds * kMicrosPerSecond, true);
}

QString MessageDateTime::toString() const {
  return QStringLiteral("MessageDateTime(%1, %2)").arg(_unixSeconds).arg(enumName(_format));
}

size_t qHash(const MessageDateTime& date, size_t seed) noexcept {
  return qHashMulti(seed, date.unixSeconds(), int(date.format()));
}

TextEntity::TextEntity(TextEntityType type, qsizetype offset, qsizetype length, std::optional<QString> url,
                       std::optional<QString> language, bool expandable, std::optional<MessageDateTime> date)
    : _offset(offset), _length(length), _type(type), _expandable(expandable) {
  // Presence counts, not content: an empty but set language still allocates the block.
  if (url || language || date) _extras = new Extras(std::move(url), std::move(language), date);
}

const std::optional<QString>& TextEntity::url() const {
  // Static, because the getter returns a reference that must outlive the call.
  static const std::optional<QString> none;
  return _extras ? _extras->url : none;
}

const std::optional<QString>& TextEntity::language() const {
  static const std::optional<QString> none;
  return _extras ? _extras->language : none;
}

const std::optional<MessageDateTime>& TextEntity::date() const {
  static const std::optional<MessageDateTime> none;
  return _extras ? _extras->date : none;
}

TextEntity TextEntity::link(qsizetype offset, qsizetype length, QString url) {
  return TextEntity(TextEntityType::link, offset, length, std::move(url));
}

TextEntity TextEntity::codeBlock(qsizetype offset, qsizetype length, std::optional<QString> language) {
  return TextEntity(TextEntityType::codeBlock, offset, length, std::nullopt, std::move(language));
}

TextEntity TextEntity::blockquote(qsizetype offset, qsizetype length, bool expandable) {
  return TextEntity(TextEntityType::blockquote, offset, length, std::nullopt, std::nullopt, expandable);
}

TextEntity TextEntity::dateTime(qsizetype offset, qsizetype length, MessageDateTime date) {
  return TextEntity(TextEntityType::dateTime, offset, length, std::nullopt, std::nullopt, false, date);
}

// Compares everything but the range, so bold at 0 to 5 and bold at 5 to 9 have the same style.
bool TextEntity::sameStyleAs(const TextEntity& other) const {
  if (_type != other._type || _expandable != other._expandable) return false;
  // Extras exist only when something in them is set.
  if (_extras == other._extras) return true;
  // Two absent blocks were equal above, so a null here means only one side has extras; it must
  // return before the dereference below.
  if (!_extras || !other._extras) return false;
  return _extras->url == other._extras->url && _extras->language == other._extras->language &&
         _extras->date == other._extras->date;
}

// Keeps type, flag and extras. The new range is not checked here.
TextEntity TextEntity::withRange(qsizetype offset, qsizetype length) const {
  TextEntity copy = *this;
  copy._offset = offset;
  copy._length = length;
  return copy;
}

QString TextEntity::toString() const {
  return QStringLiteral("TextEntity(%1, %2, %3)").arg(enumName(_type)).arg(_offset).arg(_length);
}

size_t qHash(const TextEntity& entity, size_t seed) noexcept {
  // Unlike sameStyleAs, the hash includes the range. Each result seeds the next step, so the order
  // of the fields is part of the value.
  size_t h = qHashMulti(seed, int(entity.type()), entity.offset(), entity.length(), entity.expandable());
  h = hashOptional(entity.url(), h);
  h = hashOptional(entity.language(), h);
  return entity.date() ? qHashMulti(h, true, *entity.date()) : qHashMulti(h, false);
}

}  // namespace velmo::chats
