#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

#include "core/async/timers.h"
#include "core/storage/storage_providers.h"
#include "features/chats/data/draft_store.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/stored_workspace.h"
#include "features/chats/domain/chat_repository.h"
#include "features/chats/domain/draft_repository.h"
#include "features/chats/domain/workspace_flush_repository.h"

namespace velmo::chats {

// The chat and directory repository of a signed-in session. It owns no chat logic: each operation
// runs the in-memory engine inside a read or a write of the stored workspace, so reads see the
// restored workspace and every change is committed to the journal or rolled back. On top of the
// engine it adds idempotent sends and forwards by client message id (status queued), the pending
// operations of edits, deletions and reactions, the change stream, the walk over referenced
// assets, the shutdown flush and the composer drafts.
//
// Call it on the thread that made it. Reads and writes run one at a time in call order; contacts,
// messageChanges, loadDrafts, saveDrafts and close do not wait for them.
class StoredChatRepository final : public ChatRepository,
                                   public DirectoryRepository,
                                   public ChatRepositoryUpdates,
                                   public DraftRepository,
                                   public WorkspaceFlushRepository {
 public:
  StoredChatRepository(std::shared_ptr<MockChatRepository> engine, storage::PendingVault vault,
                       std::shared_ptr<async::TimerService> timers = nullptr,
                       const Clock& clock = SystemClock::instance());
  ~StoredChatRepository() override;

  // ChatRepository
  QCoro::Task<QList<ChatSummaryPtr>> loadChats() override;
  QCoro::Task<MessagePage> loadMessages(QString chatId, std::optional<QString> beforeId = std::nullopt,
                                        int limit = 20) override;
  QCoro::Task<std::optional<MessageContextPage>> loadMessagesAround(QString chatId, QString messageId, int before = 20,
                                                                    int after = 20) override;
  QCoro::Task<MessageContextPage> loadMessagesAfter(QString chatId, QString messageId, int count = 20) override;
  QCoro::Task<MessageSearchPage> searchMessages(QString chatId, QString query,
                                                std::optional<QString> beforeId = std::nullopt,
                                                int limit = 50) override;
  // A stored message with this id that has not failed comes back unchanged and nothing is
  // committed; otherwise the engine sends and the message is stored as queued.
  QCoro::Task<ChatMessagePtr> sendText(QString chatId, QString id, QString text, QList<TextEntity> entities,
                                       MessageAttachmentPtr attachment = nullptr,
                                       std::optional<MessageQuote> quote = std::nullopt) override;
  // Idempotent by target chat and new id, like sendText.
  QCoro::Task<ChatMessagePtr> forwardMessage(QString targetChatId, QString newMessageId, QString messageId,
                                             QString sourceChatId) override;
  QCoro::Task<ChatMessagePtr> editMessage(QString chatId, QString messageId, FormattedMessageText text) override;
  QCoro::Task<void> deleteMessage(QString chatId, QString messageId) override;
  QCoro::Task<bool> cancelQueuedMessage(QString chatId, QString messageId) override;
  QCoro::Task<ChatMessagePtr> toggleReaction(QString chatId, QString messageId, QString emoji) override;
  QCoro::Task<void> markRead(QString chatId) override;
  QCoro::Task<ChatReadPosition> markReadThrough(QString chatId, QString messageId) override;
  QCoro::Task<ChatReadPosition> loadReadPosition(QString chatId) override;
  QCoro::Task<void> setPinned(QString chatId, bool value) override;
  QCoro::Task<void> setMuted(QString chatId, bool value) override;
  QCoro::Task<void> setArchived(QString chatId, bool value) override;
  QCoro::Task<void> setMarkedUnread(QString chatId, bool value) override;
  QCoro::Task<void> deleteChat(QString chatId) override;
  QCoro::Task<ChatSummaryPtr> openContact(QString contactId) override;
  // The engine's contacts at once, without waiting for the chain (before the first restore: the
  // engine's initial contacts).
  QList<ChatSummaryPtr> contacts() const override;

  // DirectoryRepository
  QCoro::Task<QList<ContactProfilePtr>> loadContacts() override;
  QCoro::Task<void> saveContact(ContactProfilePtr contact) override;
  QCoro::Task<void> removeContact(QString contactId) override;
  QCoro::Task<ChatGroupPtr> loadGroup(QString chatId) override;
  QCoro::Task<ChatSummaryPtr> createGroup(QString title, QList<QString> memberIds) override;
  QCoro::Task<void> updateGroup(ChatGroupPtr group) override;
  QCoro::Task<void> leaveGroup(QString chatId) override;

  // ChatRepositoryUpdates
  MessageChangeStream& messageChanges() override;

  // WorkspaceFlushRepository. The walk over the references runs on the chain, so no write adds a
  // reference while it runs.
  QCoro::Task<void> withAssetReferences(AssetReferencesAction action) override;
  QCoro::Task<void> flush() override;

  // DraftRepository
  QCoro::Task<DraftMap> loadDrafts() override;
  QCoro::Task<void> saveDrafts(DraftMap drafts) override;
  // Later reads and writes fail with ChatFailure::unavailable.
  void close();

  // The workspace and pending operations behind the repository (tests).
  const StoredWorkspace& workspace() const { return *_workspace; }
  const StoredMessageOperations& operations() const { return *_operations; }

 private:
  LocalDraftStore& drafts();

  std::shared_ptr<MockChatRepository> _engine;
  storage::PendingVault _vault;
  std::shared_ptr<StoredMessageOperations> _operations;
  std::shared_ptr<StoredWorkspace> _workspace;
  std::shared_ptr<LocalDraftStore> _drafts;  // made on first use
};

}  // namespace velmo::chats
