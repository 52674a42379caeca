/*
 * Gives editor tests a controller to drive and readable values in failure messages. EditorFixture
 * puts a message or a raw Delta into a document, the test edits through the controller, and read()
 * turns the document back into a message. Its clock stands still until pause() moves it, so the
 * test decides when edits are too far apart to join in one undo step.
 */
#pragma once

#include "features/chats/presentation/editor/document/delta.h"
#include "features/chats/presentation/editor/document/editor_controller.h"
#include "features/chats/presentation/editor/document/message_document_codec.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmo::chats::editor {

// GoogleTest finds PrintTo by argument-dependent lookup, so each overload sits in the namespace of
// its type.
inline void PrintTo(const Delta& delta, std::ostream* os) { *os << debugString(delta).toStdString(); }
inline void PrintTo(const TextSelection& s, std::ostream* os) { *os << "[" << s.base << ", " << s.extent << "]"; }

}  // namespace velmo::chats::editor

namespace velmo::chats {
inline void PrintTo(const TextEntity& entity, std::ostream* os) { *os << entity.toString().toStdString(); }
inline void PrintTo(const FormattedMessageText& text, std::ostream* os) {
  *os << '"' << text.text().toStdString() << '"';
  for (const TextEntity& e : text.entities()) *os << ' ' << e.toString().toStdString();
}
}  // namespace velmo::chats

namespace velmo::chats::editor::test {

using A = Attributes;

inline const QVariant null;

// A controller over the document written from `text`, with a clock the test moves.
struct EditorFixture {
  explicit EditorFixture(const FormattedMessageText& text, TextSelection selection = {})
      : controller(MessageDeltaWriter::write(text), selection) {
    // The clock reads `now` through `this`, so a fixture must not be copied or moved.
    controller.setClock([this] { return now; });
  }
  explicit EditorFixture(const Delta& document, TextSelection selection = {})
      : controller(std::make_shared<EditorDocument>(document), selection) {
    controller.setClock([this] { return now; });
  }
  FormattedMessageText read() const { return MessageDeltaReader::read(*controller.document()); }
  void select(qsizetype base, qsizetype extent) { controller.updateSelection({base, extent}); }
  void select(qsizetype caret) { controller.updateSelection(TextSelection::collapsed(caret)); }
  // Moves time past the undo joining window.
  void pause() { now += EditorController::kUndoJoinWindowMs * 2; }

  qint64 now = 1'000'000;
  EditorController controller;
};

inline FormattedMessageText plain(const QString& text) { return FormattedMessageText(text); }

}  // namespace velmo::chats::editor::test
