#pragma once

#include "core/async/lifetime.h"
#include "core/state/state_controller.h"
#include "features/chats/application/chat_timeline_loader.h"
#include "features/chats/application/chat_timeline_state.h"
#include "features/chats/application/timeline_message_index.h"
#include "features/chats/application/chat_message_actions.h"
#include "features/chats/application/timeline_sender.h"
#include "features/chats/domain/prepared_attachment.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats {

// One open chat's window of messages with paging, sending and message actions. One controller
// per chat id (chatTimelineProvider), kept while the application runs; the session, the
// repository or the chat's conversation version changing starts it over with a new index,
// loader, sender and actions. Results of an earlier build are dropped.
class ChatTimelineController : public state::StateController<ChatTimelineState> {
 public:
  explicit ChatTimelineController(QString chatId) : _chatId(std::move(chatId)) {}
  const QString& chatId() const { return _chatId; }

  QCoro::Task<void> refresh();
  QCoro::Task<void> loadOlder();
  QCoro::Task<void> loadNewer();
  // Jumps to the messages around a message; false when it is not there (failure notFound).
  QCoro::Task<bool> loadAround(QString messageId);
  std::optional<ChatTimelineWindow> captureWindow() const;
  // False for a window captured by another build.
  bool restoreWindow(const ChatTimelineWindow& window);

  // Sends the chat's composition, or saves the edit it holds. `onLocalMessage` receives a new
  // local message the moment it exists.
  QCoro::Task<bool> sendDraft(ChatTimelineSender::LocalMessageCallback onLocalMessage = nullptr);
  QCoro::Task<void> retry(QString messageId);
  QCoro::Task<bool> deleteMessage(QString messageId);
  QCoro::Task<bool> cancelSend(QString messageId);
  QCoro::Task<bool> toggleReaction(QString messageId, QString emoji);
  QCoro::Task<bool> forwardMessage(QString messageId, QString targetChatId);
  QCoro::Task<ChatMessagePtr> submitPreparedAttachment(PreparedAttachmentMessage prepared);
  void discardPreparedAttachments(QList<QString> messageIds);
  void clearSendFailure();

 protected:
  ChatTimelineState build(state::Ref& ref) override;

 private:
  TimelineCallbacks makeCallbacks(std::function<bool()> isActive, std::shared_ptr<TimelineMessageIndex> index);
  void projectPendingMessage(const std::shared_ptr<TimelineMessageIndex>& index, const ChatMessagePtr& message);
  void cancelDeletedContext(const QString& messageId);
  void onMessageChange(const std::shared_ptr<TimelineMessageIndex>& index, const ChatMessageChange& change);
  static QCoro::Task<void> refreshCatalog(ChatTimelineController* self, async::LifetimeToken alive);
  static QCoro::Task<void> refreshSharedMedia(ChatTimelineController* self, async::LifetimeToken alive,
                                              QString chatId);
  static QCoro::Task<void> showForwardedMessage(ChatTimelineController* self, async::LifetimeToken alive,
                                                std::function<bool()> isActive,
                                                std::shared_ptr<TimelineMessageIndex> index, ChatMessagePtr copy);

  QString _chatId;
  int _sessionGeneration = 0;
  std::shared_ptr<TimelineMessageIndex> _index;
  std::shared_ptr<ChatTimelineLoader> _loader;
  std::shared_ptr<ChatTimelineSender> _sender;
  std::shared_ptr<ChatMessageActions> _actions;
  async::LifetimeGuard _lifetime;  // last, so it goes stale first
};

}  // namespace velmo::chats
