/*
 * Reduces the editor's flags and the chat's last send failure to the single notice the composer
 * shows. The editor's flags are tested first, so a send failure shows only when none of them is
 * set.
 */
#include "features/chats/presentation/composer/composer_notice.h"

#include "features/chats/presentation/editor/editing/message_input_controller.h"

namespace velmo::chats {

ComposerInputNotice ComposerInputNotice::of(const editor::MessageInputController& input) {
  return {input.draftSizeExceeded(), input.messageLengthExceeded(), input.pasteRejected(), input.formattingRemoved()};
}

ComposerNotice composerNotice(const ComposerInputNotice& input, const std::optional<ChatFailure>& sendFailure) {
  if (input.draftSizeExceeded) return ComposerNotice::draftSizeExceeded;
  if (input.messageLengthExceeded) return ComposerNotice::messageLengthExceeded;
  if (input.pasteRejected) return ComposerNotice::pasteRejected;
  if (input.formattingRemoved) return ComposerNotice::formattingRemoved;
  if (!sendFailure) return ComposerNotice::none;
  switch (*sendFailure) {
    // A message refused at sending shares the editor's length notice; a failure without its own
    // case falls back to saveFailed.
    case ChatFailure::invalidMessage: return ComposerNotice::messageLengthExceeded;
    case ChatFailure::offline: return ComposerNotice::offline;
    default: return ComposerNotice::saveFailed;
  }
}

}  // namespace velmo::chats
