/*
 * Settles at construction what a tile shows for one message or an album, and maps a delivery
 * status to its icon and labels. The constructor derives the members from one another, so their
 * order matters: the text message first, then the context message and the message list that may
 * fall back to it, then the status of that list.
 */
#include "features/chats/presentation/message_text/message_tile_data.h"

#include <algorithm>

namespace velmo::chats {

MessageTileData::MessageTileData(ChatMessagePtr message, QList<ChatMessagePtr> album) {
  const auto withText = std::find_if(album.cbegin(), album.cend(),
                                     [](const ChatMessagePtr& item) { return !item->text().isEmpty(); });
  _message = withText != album.cend() ? *withText : std::move(message);
  const auto withContext = std::find_if(album.cbegin(), album.cend(), [](const ChatMessagePtr& item) {
    return item->replyTo().has_value() || item->forwardedFrom().has_value();
  });
  _contextMessage = withContext != album.cend() ? *withContext : _message;
  // The album is moved only here, after both searches are done with their iterators. An album of
  // one item is not kept as such: the list then holds just `_message`.
  _messages = album.size() >= 2 ? std::move(album) : QList<ChatMessagePtr>{_message};
  _status = aggregateMessageStatus(_messages);
  // A copy is made only when the status differs; otherwise both members share one message.
  _actionMessage = _message->status() == _status ? _message : _message->copyWith({.status = _status});
}

// One busy item is enough to make the whole tile busy.
bool MessageTileData::hasBusyMessage(const QSet<QString>& busyIds) const {
  if (busyIds.isEmpty()) return false;
  return std::any_of(_messages.cbegin(), _messages.cend(),
                     [&](const ChatMessagePtr& item) { return busyIds.contains(item->id()); });
}

QString messageStatusIcon(ChatMessageStatus status) {
  switch (status) {
    case ChatMessageStatus::sending:
    case ChatMessageStatus::queued:
      return QStringLiteral("clock");
    case ChatMessageStatus::local:
    case ChatMessageStatus::sent:
      return QStringLiteral("check");
    case ChatMessageStatus::read:
      return QStringLiteral("checks");
    case ChatMessageStatus::failed:
      return QStringLiteral("warning");
  }
  // Reached only by a value outside the enumerators, as each case above returns.
  return QStringLiteral("check");
}

MessageStatusLabel messageStatusLabelTexts(ChatMessageStatus status) {
  switch (status) {
    case ChatMessageStatus::sending:
      return {QStringLiteral("Sending…"), QStringLiteral("Отправляется…")};
    case ChatMessageStatus::queued:
      return {QStringLiteral("Queued"), QStringLiteral("В очереди")};
    case ChatMessageStatus::local:
    case ChatMessageStatus::sent:
      return {QStringLiteral("Delivered"), QStringLiteral("Доставлено")};
    case ChatMessageStatus::read:
      return {QStringLiteral("Read"), QStringLiteral("Прочитано")};
    case ChatMessageStatus::failed:
      return {QStringLiteral("Not saved"), QStringLiteral("Не сохранено")};
  }
  // Such a value gets two empty labels here, while messageStatusIcon still gives it an icon.
  return {};
}

}  // namespace velmo::chats
