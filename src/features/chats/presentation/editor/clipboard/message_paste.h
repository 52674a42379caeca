#pragma once

#include "features/chats/domain/formatted_message_text.h"
#include "features/chats/presentation/editor/document/delta.h"
#include "features/chats/presentation/editor/document/editor_controller.h"

#include <optional>

namespace velmo::chats::editor {

struct MessagePasteResult {
  Delta delta;
  bool formattingRemoved = false;
  bool rejected = false;
};

struct MessageMetadataPasteResult {
  Delta delta;
  bool datesRemoved = false;
};

// Cleans a pasted delta down to the message vocabulary.
class MessageDeltaPaste {
 public:
  static MessagePasteResult sanitize(const Delta& pasted);
};

// Drops pasted date atoms that cannot stand in a message and gives the others fresh ids.
class MessagePasteMetadata {
 public:
  static MessageMetadataPasteResult normalize(const Delta& pasted);
};

// Replacements that keep date labels whole, spoilers continuous and dates out of blocks. Each
// returns true when it applied the edit itself, false when the editor should apply it with its own
// rules. `current` is the text that matches the document before the edit.
class MessageMetadataEdit {
 public:
  static bool replace(EditorController& controller, qsizetype index, qsizetype length, const QString& text,
                      const FormattedMessageText& current, std::optional<TextSelection> selection = std::nullopt);
  static bool replacePaste(EditorController& controller, qsizetype index, qsizetype length, const Delta& pasted,
                           const FormattedMessageText& current, std::optional<TextSelection> selection = std::nullopt);
};

}  // namespace velmo::chats::editor
