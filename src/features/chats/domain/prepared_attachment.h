#pragma once

#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/formatted_message_text.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmo::chats {

// An attachment before it is stored: what the media description or the voice recorder made of a
// file. Immutable; `withWaveform` returns a copy with only the waveform replaced.
struct AttachmentDraft {
  QString name{};
  QByteArray bytes{};
  MessageAttachmentKind kind = MessageAttachmentKind::file;
  std::optional<double> durationSeconds{};
  std::optional<VoiceWaveform> waveform{};
  std::optional<QByteArray> thumbnail{};  // PNG
  std::optional<int> width{};
  std::optional<int> height{};
  std::optional<QString> mimeType{};

  AttachmentDraft withWaveform(VoiceWaveform value) const {
    AttachmentDraft copy = *this;
    copy.waveform = std::move(value);
    return copy;
  }
};

// One staged item of an attachment run: its id (which also becomes its message's id), the very
// attachment object the attachment store returned, and whether it goes as a plain file.
struct StagedAttachment {
  QString id{};
  MessageAttachmentPtr attachment{};
  bool asFile = false;
};

// One message of an attachment send plan, handed to the chat timeline, which only reads it: the
// staged item (whose id is the message id), the attachment to send (with album id and index for
// album members), the caption (possibly empty) and the reply quote.
struct PreparedAttachmentMessage {
  StagedAttachment staged{};
  MessageAttachmentPtr attachment{};
  FormattedMessageText caption{};
  std::optional<MessageQuote> replyTo{};
};

}  // namespace velmo::chats
