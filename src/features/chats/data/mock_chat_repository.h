#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "core/async/lifetime.h"
#include "core/collections/ordered_map.h"
#include "core/time/date_time.h"
#include "features/chats/data/demo_chats.h"
#include "features/chats/data/engine_archive.h"
#include "features/chats/data/local_chat_read_state.h"
#include "features/chats/data/local_directory_store.h"
#include "features/chats/data/local_message_store.h"
#include "features/chats/domain/chat_repository.h"
#include "features/chats/domain/workspace_transaction.h"

namespace velmo::chats {

// The chat engine: chats, messages, read state, contacts and groups, entirely in memory. Used
// alone when nobody is signed in; for a signed-in account the stored repository runs each of its
// operations inside a workspace transaction (the hooks at the end) and persists the changes.
//
// Every asynchronous operation yields once to the event loop, so it completes in a later turn
// even when nothing waits, then fails with ChatFailure::unavailable when the engine is closed (or
// gone), and then runs to completion without awaiting again. Operations therefore never
// interleave, and each one checks everything before it changes anything.
class MockChatRepository final : public ChatRepository, public DirectoryRepository {
 public:
  // The author name of the user's own messages when nobody is signed in.
  static inline const QString kAnonymousAuthorName = QStringLiteral("Вы");
  static inline const QString kSavedChatId = QStringLiteral("saved");
  static inline const QString kSavedChatName = QStringLiteral("Избранное");

  // The three demonstration contacts are always there; the demonstration chats and histories
  // only `withExamples`. Every time the engine sets is the clock's current time.
  explicit MockChatRepository(QString ownAuthorName = kAnonymousAuthorName, bool withExamples = false,
                              const Clock& clock = SystemClock::instance());
  MockChatRepository(const MockChatRepository&) = delete;
  MockChatRepository& operator=(const MockChatRepository&) = delete;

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
  QCoro::Task<ChatMessagePtr> sendText(QString chatId, QString id, QString text, QList<TextEntity> entities,
                                       MessageAttachmentPtr attachment = nullptr,
                                       std::optional<MessageQuote> quote = std::nullopt) override;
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
  QList<ChatSummaryPtr> contacts() const override;

  // DirectoryRepository
  QCoro::Task<QList<ContactProfilePtr>> loadContacts() override;
  QCoro::Task<void> saveContact(ContactProfilePtr contact) override;
  QCoro::Task<void> removeContact(QString contactId) override;
  QCoro::Task<ChatGroupPtr> loadGroup(QString chatId) override;
  QCoro::Task<ChatSummaryPtr> createGroup(QString title, QList<QString> memberIds) override;
  QCoro::Task<void> updateGroup(ChatGroupPtr group) override;
  QCoro::Task<void> leaveGroup(QString chatId) override;

  // Workspace hooks, synchronous, for the stored workspace.
  // Starts recording a write: copies of the chats, contacts, groups and read cursors; the store
  // remembers the histories and tombstones it touches. Throws StateError when one is active.
  std::shared_ptr<LocalWorkspaceTransaction> beginTransaction();
  void finishTransaction();
  // Everything goes back to how it was when the transaction began.
  void rollbackTransaction(const std::shared_ptr<LocalWorkspaceTransaction>& transaction);
  // Exactly the records the transaction changed (by identity), with no pending operations.
  WorkspaceDelta transactionChanges(const LocalWorkspaceTransaction& transaction) const;
  WorkspaceArchive exportArchive(QList<PendingMessageOperationPtr> operations = {}) const;
  // Replaces the whole state; the archive's pending operations are not the engine's to keep.
  void restoreArchive(const WorkspaceArchive& archive);
  // An engine holding exactly what restoreArchive would put in place. It shares nothing with any
  // other engine and reads no clock, so a restore builds it in its worker, where the per-chat and
  // per-message work of a restore then runs; `adoptRestored` takes its state over.
  static std::unique_ptr<MockChatRepository> restoredFrom(const WorkspaceArchive& archive);
  // Replaces the whole state by that of an engine made by restoredFrom, which is left empty: moves,
  // and copies of the read cursors, contacts and groups; nothing per message.
  void adoptRestored(MockChatRepository&& restored);
  ChatMessagePtr findStoredMessage(const QString& chatId, const QString& messageId) const;
  // The message with the status queued; the chat keeps its place and preview text.
  ChatMessagePtr setMessageStatus(const QString& chatId, const QString& messageId);
  QList<ChatMessagePtr> storedMessages() const { return _store.storedMessages(); }
  const MessageHistories& histories() const { return _store.histories(); }
  void close() { _closed = true; }
  bool isClosed() const { return _closed; }

 private:
  MockChatRepository(QString ownAuthorName, bool withExamples, const Clock& clock, const ChatFixtures& fixtures);

  // Yields once, then fails with `unavailable` when the engine is closed or was destroyed meanwhile.
  QCoro::Task<void> enter();
  ChatSummaryPtr requireChat(const QString& chatId) const;
  void requireNotBlocked(const QString& chatId) const;
  // The chat re-projected from its latest message (or album): preview attachments and
  // latest-message fields always, the preview text and activity time when asked; then its unread
  // count refreshed.
  void refreshChat(const QString& chatId, bool updatePreview, bool updateActivity);
  // Preview attachments and latest-message fields of every chat, as after a restore.
  void reprojectAll();
  // The messages a projection needs: the latest one, or every item of its album.
  QList<ChatMessagePtr> latestGroup(const QString& chatId) const;
  void setFlag(const QString& chatId, bool (ChatSummary::*flag)() const,
               std::optional<bool> ChatSummary::Changes::*change, bool value);

  const Clock& _clock;
  OrderedMap<QString, ChatSummaryPtr> _chats;
  LocalMessageStore _store;
  LocalDirectoryStore _directory;
  LocalChatReadState _readState;
  bool _closed = false;
  async::LifetimeGuard _lifetime;  // last, so it goes stale first
};

}  // namespace velmo::chats
