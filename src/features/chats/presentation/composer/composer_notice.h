#pragma once

#include "features/chats/domain/chat_failure.h"

#include <optional>

namespace velmo::chats {

namespace editor {
class MessageInputController;
}

// The inline notice under (or above) the input row: the first that applies.
enum class ComposerNotice { none, draftSizeExceeded, messageLengthExceeded, pasteRejected, formattingRemoved, offline, saveFailed };

// The four notice flags of the input controller, compared as one value.
struct ComposerInputNotice {
  bool draftSizeExceeded = false;
  bool messageLengthExceeded = false;
  bool pasteRejected = false;
  bool formattingRemoved = false;
  static ComposerInputNotice of(const editor::MessageInputController& input);
  bool operator==(const ComposerInputNotice&) const = default;
};

ComposerNotice composerNotice(const ComposerInputNotice& input, const std::optional<ChatFailure>& sendFailure);

}  // namespace velmo::chats
