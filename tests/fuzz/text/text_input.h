#pragma once

// The layout of a text fuzz input, shared by the target and the seed writer:
//   byte 0                 number of entities (taken modulo kMaxEntities + 1)
//   6 bytes per entity     type, offset, length, metadata, date low, date high
//   the rest               the text as UTF-16 little-endian units (an odd last byte is dropped),
//                          so lone surrogates and any other unit can occur.
// Metadata bits: 0 expandable; 1-2 url (none, a web link, a script link, empty); 3-4 language
// (none, "cpp", empty, "a b"); 5-6 date format.

#include "features/chats/domain/formatted_message_text.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmo::fuzz {

inline constexpr int kMaxEntities = 7;

struct TextInput {
  QString text;
  QList<chats::TextEntity> entities;
};

inline TextInput readTextInput(const std::uint8_t* data, std::size_t size) {
  TextInput input;
  std::size_t at = 0;
  const int count = size > 0 ? data[at++] % (kMaxEntities + 1) : 0;
  for (int i = 0; i < count && at + 6 <= size; ++i, at += 6) {
    const std::uint8_t* e = data + at;
    const auto type = static_cast<chats::TextEntityType>(e[0] % 10);
    static const std::optional<QString> urls[] = {std::nullopt, QStringLiteral("https://velmo.example/a?b=1"),
                                                  QStringLiteral("javascript:alert(1)"), QString()};
    static const std::optional<QString> languages[] = {std::nullopt, QStringLiteral("cpp"), QString(),
                                                       QStringLiteral("a b")};
    std::optional<chats::MessageDateTime> date;
    if (type == chats::TextEntityType::dateTime) {
      const qint64 days = qint16(quint16(e[4] | (e[5] << 8)));
      date = chats::MessageDateTime(days * 86'400 * 1'000, static_cast<chats::MessageDateFormat>((e[3] >> 5) % 4));
    }
    input.entities.append(chats::TextEntity(type, e[1], e[2], urls[(e[3] >> 1) % 4], languages[(e[3] >> 3) % 4],
                                            (e[3] & 1) != 0, date));
  }
  for (; at + 2 <= size; at += 2) input.text.append(QChar(char16_t(data[at] | (data[at + 1] << 8))));
  return input;
}

// The inverse, for seeds: entities must use the fields above (offsets and lengths below 256).
inline QByteArray writeTextInput(const QString& text, const QList<QByteArray>& entities) {
  QByteArray bytes(1, char(entities.size()));
  for (const QByteArray& entity : entities) bytes += entity;
  for (const QChar c : text) {
    bytes += char(c.unicode() & 0xFF);
    bytes += char(c.unicode() >> 8);
  }
  return bytes;
}

}  // namespace velmo::fuzz
