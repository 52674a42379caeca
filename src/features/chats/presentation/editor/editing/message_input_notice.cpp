/*
 * Reduces an input controller's four notice flags to one text key; the controller overload only
 * reads the flags and passes them on, so the precedence lives in one place.
 */
#include "features/chats/presentation/editor/editing/message_input_notice.h"

#include "features/chats/presentation/editor/editing/message_input_controller.h"

namespace velmo::chats::editor {

QString messageInputNotice(bool draftSizeExceeded, bool messageLengthExceeded, bool pasteRejected,
                           bool formattingRemoved) {
  // With draftSizeExceeded and pasteRejected both set, only "draftSize" comes out: the order of
  // these tests decides which notice wins.
  if (draftSizeExceeded) return QStringLiteral("draftSize");
  if (messageLengthExceeded) return QStringLiteral("messageLength");
  if (pasteRejected) return QStringLiteral("pasteRejected");
  if (formattingRemoved) return QStringLiteral("formattingRemoved");
  return {};
}

QString messageInputNotice(const MessageInputController& input) {
  return messageInputNotice(input.draftSizeExceeded(), input.messageLengthExceeded(), input.pasteRejected(),
                            input.formattingRemoved());
}

}  // namespace velmo::chats::editor
