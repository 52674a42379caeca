#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "features/chats/data/message_histories.h"
#include "features/chats/domain/chat_records.h"

namespace velmo::chats {

// Pages, windows and searches the chat histories. Every result is newest first and never ends in
// the middle of an album: a page that would cut one is widened to take the rest of it.
class LocalMessageQuery {
 public:
  static constexpr int kDefaultPageSize = 20;
  static constexpr int kContextWindow = 20;  // messages on each side of a context window
  static constexpr int kDefaultSearchLimit = 50;
  static constexpr qsizetype kSnippetBefore = 45;  // code units shown before a search hit
  static constexpr qsizetype kSnippetAfter = 65;   // and after its end

  // The tombstone of a chat's message id, or null.
  using TombstoneLookup = std::function<DeletedMessagePtr(const QString& chatId, const QString& messageId)>;

  LocalMessageQuery(const MessageHistories& histories, TombstoneLookup tombstones)
      : _histories(histories), _tombstones(std::move(tombstones)) {}

  // Up to `limit` messages older than `beforeId` (from the newest without one). `beforeId` may
  // name a deleted message: the page then starts where it was. Throws ArgumentError "limit" below
  // 1 and ChatFailure::notFound for an unknown before-id.
  MessagePage page(const QString& chatId, const std::optional<QString>& beforeId, int limit) const;
  // Up to `before` newer messages, the message and up to `after` older ones; none when the chat
  // does not hold the message.
  std::optional<MessageContextPage> around(const QString& chatId, const QString& messageId, int before = kContextWindow,
                                           int after = kContextWindow) const;
  // Up to `count` messages newer than the message, or than where a deleted message was.
  // ChatFailure::notFound when the id is neither a message nor a deleted message of the chat.
  MessageContextPage after(const QString& chatId, const QString& messageId, int count = kContextWindow) const;
  // Messages whose text or attachment name contains the trimmed query, ignoring case.
  // `totalMatches` counts the whole chat, also the matches newer than `beforeId`.
  MessageSearchPage search(const QString& chatId, const std::optional<QString>& beforeId, int limit,
                           const QString& query) const;

  // The snippet of a search hit: up to 45 code units before the needle's first match (compared
  // through text::findIgnoringCase) and 65 after it, with "…" where text was cut off. Cuts never
  // split a surrogate pair.
  static QString snippet(const ChatMessage& message, const QString& needle);

 private:
  const MessageHistory& historyOf(const QString& chatId) const;
  qsizetype pageStart(const QString& chatId, const MessageHistory& history,
                      const std::optional<QString>& beforeId) const;

  const MessageHistories& _histories;
  TombstoneLookup _tombstones;
};

}  // namespace velmo::chats
