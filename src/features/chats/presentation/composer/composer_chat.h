#pragma once

#include "features/chats/application/chat_composition.h"
#include "features/chats/application/chat_timeline_state.h"
#include "features/chats/application/timeline_sender.h"
#include "features/chats/domain/prepared_attachment.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace velmo::state {
class ProviderScope;
}

namespace velmo::chats {

// What a composer needs of its chat: the composition and the timeline of one chat id.
class ComposerChat {
 public:
  virtual ~ComposerChat() = default;
  virtual ChatComposition composition() const = 0;
  virtual ChatTimelineState timeline() const = 0;
  virtual void updateFormatted(const FormattedMessageText& text) = 0;
  virtual void cancelContext() = 0;
  virtual void clearSendFailure() = 0;
  virtual QCoro::Task<bool> sendDraft(ChatTimelineSender::LocalMessageCallback onLocalMessage) = 0;
  // Stores and sends a voice note with `replyTo`; the same draft object sent again after a failure
  // is the same message (its client id is kept). Raises the failure.
  virtual QCoro::Task<void> sendVoiceDraft(std::shared_ptr<const AttachmentDraft> draft,
                                           std::optional<MessageQuote> replyTo) = 0;
  // After a voice send: empties the composition when its revision is still `revision`.
  virtual void clearIfUnchanged(int revision) = 0;
  // The session the chat belongs to; a send compares it before starting a flight.
  virtual const void* session() const = 0;
};

// The chat of the running application: the providers of one chat id in `scope`, which outlives it.
std::unique_ptr<ComposerChat> providerComposerChat(state::ProviderScope& scope, QString chatId);

}  // namespace velmo::chats
