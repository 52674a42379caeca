#pragma once

#include "core/collections/ordered_map.h"
#include "core/state/async_value.h"
#include "core/state/state_controller.h"
#include "features/chats/domain/chat_failure.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/chat_repository.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/domain/message_change_stream.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats {

enum class ChatListFilter { all, unread, work };

template <>
struct EnumNames<ChatListFilter> {
  static constexpr std::array<const char*, 3> names = {"all", "unread", "work"};
};

// What the chat list shows. A value: every change publishes a new one.
struct ChatCatalogState {
  // Loading (at first without a list), data, or error (a ChatFailureError). Loading and error may
  // carry the list shown before.
  state::AsyncValue<QList<ChatSummaryPtr>> catalog{};
  QString query{};
  ChatListFilter filter = ChatListFilter::all;
  bool archive = false;
  // The failure of the last action, or of a refresh while a list was shown.
  std::optional<ChatFailure> actionFailure{};
  // Chats on which a guarded action runs.
  QSet<QString> busyChatIds{};
  // Advanced when a chat is deleted or first opened from a contact; a missing chat counts as 0.
  // Every per-chat provider watches its chat's entry and starts over when it moves.
  QMap<QString, int> conversationVersions{};

  // The list of the data form, else the list the loading or error form carries, else empty.
  QList<ChatSummaryPtr> chats() const;
  ChatSummaryPtr find(const QString& chatId) const;
  // The chats of the current view (main list or archive), filter and query, in list order. The
  // saved-messages chat is matched by `savedChatTitle`, the name the screen shows for it.
  QList<ChatSummaryPtr> visibleChats(const QString& savedChatTitle) const;
  int archivedCount() const;
  int unreadCount() const;
  int conversationVersion(const QString& chatId) const { return conversationVersions.value(chatId, 0); }
};

// The chat id, U+0000 and the message id.
QString catalogMessageKey(const QString& chatId, const QString& messageId);

// The chat list as loaded, with the optimistic messages of open timelines folded in, so that a
// message shows in its chat's row the moment it is sent. Owned by one build of the catalog.
class ChatCatalogProjection {
 public:
  // The projected list, sorted by ChatSummary::compareByActivity.
  QList<ChatSummaryPtr> catalog() const;

  // Takes a timeline's optimistic copies; `targetMessageId` names the one the timeline projects
  // (the others are its album's members). False, and nothing changes, when it is not among them.
  bool projectPendingMessages(const QList<ChatMessagePtr>& messages, const QString& targetMessageId);
  // Folds a committed change of the stored workspace in.
  void applyMessageChange(const ChatMessageChange& change);
  // A freshly loaded list; pending groups whose projected messages are all committed go.
  void replaceChats(const QList<ChatSummaryPtr>& chats);
  void removePendingMessage(const QString& chatId, const QString& messageId);
  void removeChat(const QString& chatId);
  // Replaces the chat of the same id, or appends it.
  void includeChat(const ChatSummaryPtr& summary);

  const QList<ChatSummaryPtr>& chats() const { return _chats; }
  ChatMessagePtr pendingMessage(const QString& key) const { return _pending.valueOr(key, nullptr); }
  std::optional<ChatMessageStatus> receipt(const QString& key) const;

 private:
  struct Group {
    QString key;
    QList<ChatMessagePtr> messages;  // newest first
  };
  ChatMessagePtr preserveReceipt(const ChatMessagePtr& message) const;
  QList<Group> pendingGroups() const;
  QHash<QString, QList<ChatMessagePtr>> latestPendingGroups() const;
  ChatSummaryPtr projectChat(const ChatSummaryPtr& summary, const QList<ChatMessagePtr>& group) const;
  void discardKey(const QString& key);
  void dropGroup(const Group& group);
  void discardInactiveGroups();

  QList<ChatSummaryPtr> _chats;
  OrderedMap<QString, ChatMessagePtr> _pending;
  QSet<QString> _projected;
  QSet<QString> _committed;
  QHash<QString, ChatMessageStatus> _receipts;  // only sent or read
};

// The chat list of the current session: the summaries, the list view settings, the chat actions
// and the conversation versions. Held by chatCatalogProvider; the object survives rebuilds (a new
// session or repository), and so do its two request counters.
class ChatCatalogController : public state::StateController<ChatCatalogState> {
 public:
  // Reloads every summary. Never throws: failures land in the state.
  QCoro::Task<void> refresh();
  // The direct chat of a contact (created when needed; "saved" gives the saved-messages chat), or
  // null when it failed or was superseded.
  QCoro::Task<ChatSummaryPtr> openContact(QString contactId);
  // Guarded chat actions: false at once while the chat is busy, false when the action failed
  // (actionFailure) or its result came too late to count.
  QCoro::Task<bool> setPinned(QString chatId, bool value);
  QCoro::Task<bool> setMuted(QString chatId, bool value);
  QCoro::Task<bool> setArchived(QString chatId, bool value);
  QCoro::Task<bool> setUnread(QString chatId, bool value);
  QCoro::Task<bool> deleteChat(QString chatId);

  ChatCatalogState setQuery(QString query);
  ChatCatalogState setFilter(ChatListFilter filter);
  ChatCatalogState toggleArchive();
  ChatCatalogState reset();

  // For the timelines: optimistic copies of a message being sent (and of its album), and the
  // removal of one that was discarded or deleted.
  void projectPendingMessages(QList<ChatMessagePtr> messages, QString messageId);
  void removePendingMessage(QString chatId, QString messageId);

 protected:
  ChatCatalogState build(state::Ref& ref) override;

 private:
  using Operation = std::function<QCoro::Task<void>(std::shared_ptr<ChatRepository>)>;

  struct Request {
    state::BuildToken token;
    int generation = 0;
  };
  Request takeRequest() const { return Request{buildToken(), _requestGeneration}; }
  bool isCurrent(const Request& request) const;
  bool isCurrentLoad(const Request& request, int load) const;

  // Publishes a change of the list-view fields; clears actionFailure like every change does.
  void update(const std::function<void(ChatCatalogState&)>& change, bool keepFailure = false);
  void publishCatalog();
  void advanceConversationVersion(const QString& chatId);
  void removeConversation(const QString& chatId);
  void onMessageChange(const ChatMessageChange& change);
  void refreshInitially(Request request, int load);

  QCoro::Task<bool> mutate(QString chatId, Operation operation, bool removeOnSuccess);
  void finishMutation(const Request& request, const QString& chatId);

  int _requestGeneration = 0;
  int _loadGeneration = 0;
  std::shared_ptr<ChatRepository> _repository;
  std::shared_ptr<ChatCatalogProjection> _projection;
};

}  // namespace velmo::chats
