/*
 * Makes failed comparisons of entities and formatted texts readable and gives the tests short ways
 * to build both. GoogleTest finds a PrintTo by argument-dependent lookup, so the printers are in
 * velmo::chats, and the one for a text calls the one for an entity. The builders are in a nested
 * namespace that a test has to import.
 */
#pragma once

#include "features/chats/domain/formatted_message_text.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/test_support.h"

namespace velmo::chats {

// Readable entities and texts in failure messages.
inline void PrintTo(const TextEntity& entity, std::ostream* os) {
  *os << entity.toString().toStdString();
  // Optional parts are added when set, so two links over one range with different targets print
  // differently.
  if (entity.url()) *os << " url=" << entity.url()->toStdString();
  if (entity.language()) *os << " language=" << entity.language()->toStdString();
  if (entity.expandable()) *os << " expandable";
  if (entity.date()) *os << " " << entity.date()->toString().toStdString();
}

inline void PrintTo(const FormattedMessageText& text, std::ostream* os) {
  *os << '"' << text.text().toStdString() << "\" [";
  for (const TextEntity& entity : text.entities()) {
    PrintTo(entity, os);
    *os << "; ";
  }
  *os << ']';
}

}  // namespace velmo::chats

namespace velmo::chats::test {

// Stops at the first zero unit, so a literal with U+0000 inside is cut there.
inline QString u(const char16_t* text) { return QString::fromUtf16(text); }

inline TextEntity entity(TextEntityType type, qsizetype offset, qsizetype length) {
  return TextEntity(type, offset, length);
}
inline TextEntity bold(qsizetype offset, qsizetype length) { return entity(TextEntityType::bold, offset, length); }
inline TextEntity italic(qsizetype offset, qsizetype length) { return entity(TextEntityType::italic, offset, length); }
inline TextEntity code(qsizetype offset, qsizetype length) { return entity(TextEntityType::code, offset, length); }
inline TextEntity spoiler(qsizetype offset, qsizetype length) { return entity(TextEntityType::spoiler, offset, length); }

}  // namespace velmo::chats::test
