#pragma once

// The inline notice an input controller's flags call for, shared by every editor that shows one
// (the composer and an attachment caption): the first that applies, as the key the notice texts
// are looked up by ("draftSize", "messageLength", "pasteRejected", "formattingRemoved"), or empty.

#include <QString>

namespace velmo::chats::editor {

class MessageInputController;

QString messageInputNotice(bool draftSizeExceeded, bool messageLengthExceeded, bool pasteRejected,
                           bool formattingRemoved);
QString messageInputNotice(const MessageInputController& input);

}  // namespace velmo::chats::editor
