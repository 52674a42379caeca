#pragma once

#include "features/chats/application/timeline_message_index.h"
#include "features/chats/domain/chat_failure.h"
#include "features/chats/domain/chat_message.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// What the conversation view of one chat shows. A value: every change publishes a new one.
struct ChatTimelineState {
  QList<ChatMessagePtr> messages{};  // the window, newest first
  bool loading = true;               // a refresh or jump runs, or the first load has not ended
  bool loaded = false;               // a window was loaded at least once
  bool loadingOlder = false;
  bool loadingNewer = false;
  std::optional<QString> nextBeforeId{};     // none: the window reaches the oldest message
  std::optional<QString> nextAfterId{};      // none: the window reaches the newest message
  std::optional<QString> contextMessageId{};  // the message a jump went to
  std::optional<ChatFailure> failure{};         // loading, or the chat list refresh after a send
  std::optional<ChatFailure> sendFailure{};     // the last send or edit
  std::optional<ChatFailure> mutationFailure{};  // the last message action
  QSet<QString> busyMessageIds{};                // messages under an action

  ChatMessagePtr find(const QString& messageId) const {
    for (const ChatMessagePtr& message : messages) {
      if (message->id() == messageId) return message;
    }
    return nullptr;
  }
  bool atLatest() const { return loaded && !nextAfterId; }
};

// A captured window, to be put back later by the same build of the same timeline. Opaque.
class ChatTimelineWindow {
 public:
  const QList<ChatMessagePtr>& messages() const { return _messages; }
  const std::optional<QString>& nextBeforeId() const { return _nextBeforeId; }
  const std::optional<QString>& nextAfterId() const { return _nextAfterId; }
  const std::optional<QString>& contextMessageId() const { return _contextMessageId; }

 private:
  friend class ChatTimelineLoader;
  std::shared_ptr<const void> _token;
  QList<ChatMessagePtr> _messages;
  std::optional<QString> _nextBeforeId;
  std::optional<QString> _nextAfterId;
  std::optional<QString> _contextMessageId;
};

// How the loader, the sender and the message actions of one build reach their timeline. Every
// callback is safe to call after the timeline went away (it then does nothing); callers still
// check isActive() before they publish.
struct TimelineCallbacks {
  std::function<ChatTimelineState()> readState;
  std::function<void(ChatTimelineState)> publish;
  // Mounted with the same build, the same session object and the same conversation version.
  std::function<bool()> isActive;
  // Hands an optimistic message (with its album) to the chat list.
  std::function<void(ChatMessagePtr)> projectPendingMessage;
  std::function<void(QString)> removePendingMessage;
  // The chat list, then this chat's shared media.
  std::function<QCoro::Task<void>()> refreshCatalog;
  // Clears the composer when its revision is still the given one.
  std::function<void(int)> clearComposition;
  std::function<QCoro::Task<void>(ChatMessagePtr)> showForwardedMessage;
  std::function<void(QString)> cancelDeletedContext;
};

}  // namespace velmo::chats
