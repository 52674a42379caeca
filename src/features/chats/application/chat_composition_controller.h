#pragma once

#include "core/collections/ordered_map.h"
#include "core/state/state_controller.h"
#include "features/chats/application/chat_composition.h"
#include "features/chats/application/draft_persistence.h"
#include "features/chats/domain/chat_message.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// Chat id → composition, in the order the chats were first composed in.
using ChatCompositionMap = OrderedMap<QString, ChatComposition>;

// What the composer of every chat holds: the text, the reply or edit context, and a revision that
// changes with every change. For a signed-in account the compositions are saved as drafts 250 ms
// after the last change and restored after a restart. Held by chatCompositionProvider; the object
// survives rebuilds (a new session or repository), which empty every composition.
class ChatCompositionController : public state::StateController<ChatCompositionMap> {
 public:
  // The chat's composition, or a fresh empty one (not stored).
  ChatComposition read(const QString& chatId) const;
  void updateFormatted(QString chatId, FormattedMessageText formatted);
  // Replies to the whole message, or to `selectedText` at `offset` (UTF-16 units; the first
  // occurrence when no offset is given). False for a message of another chat, one that cannot be
  // replied to, or a selection that no longer matches the message text. Ends an edit first.
  bool startReply(QString chatId, ChatMessagePtr message, std::optional<qsizetype> offset = std::nullopt,
                  std::optional<QString> selectedText = std::nullopt);
  // Puts the message's text into the composer; the draft from before comes back when the edit
  // ends. False for a message of another chat or one that cannot be edited.
  bool startEdit(QString chatId, ChatMessagePtr message);
  // Ends a reply (the text stays) or an edit (the earlier draft comes back).
  void cancelContext(QString chatId);
  // After a send: empties the composer (or brings back the draft from before an edit), but only
  // when its revision is still the one that was sent.
  void clearIfUnchanged(QString chatId, int revision);
  // Writes the pending draft changes; completes at once without a draft store. Raises the write's
  // error (a sign-out then keeps the session).
  QCoro::Task<void> flushDrafts();

 protected:
  ChatCompositionMap build(state::Ref& ref) override;

 private:
  void store(const QString& chatId, ChatComposition composition);
  void publish(ChatCompositionMap compositions);
  DraftMap draftsOf(const ChatCompositionMap& compositions) const;
  void dropChangedChats(const QMap<QString, int>& previous, const QMap<QString, int>& next);
  std::optional<MessageQuote> quote(const QString& chatId, const ChatMessage& message, std::optional<qsizetype> offset,
                                    const std::optional<QString>& selectedText) const;
  std::optional<MessageQuote> attachmentQuote(const QString& chatId, const ChatMessage& message) const;
  std::optional<QString> profileName() const;
  QString catalogName(const QString& chatId) const;
  static QCoro::Task<void> restoreDrafts(ChatCompositionController* self, state::BuildToken token,
                                         std::shared_ptr<DraftPersistence> persistence, int generation);

  QHash<QString, ChatComposition> _stash;  // the composition from before an edit started
  int _generation = 0;
  std::shared_ptr<DraftPersistence> _persistence;
  std::function<QCoro::Task<void>()> _draftFlush;
};

// The draft text per chat that the chat list shows: every chat whose composer holds text (an edit
// in progress shows the edited text).
class ChatDraftsController : public state::StateController<DraftMap> {
 public:
  // The composition controller's flushDrafts, for the workspace lifecycle.
  QCoro::Task<void> flushDrafts();

 protected:
  DraftMap build(state::Ref& ref) override;
};

}  // namespace velmo::chats
