#pragma once

// The chat the engine benchmarks share: one chat of `count` messages, one second apart, ending
// at the clock's now, as a restored workspace holds it. Every hundredth text names the lighthouse
// so that searches have hits spread over the whole history. `attachmentOf` may give message i an
// attachment (its text is then the caption).
#include <QString>
#include <functional>
#include <memory>

#include "core/time/date_time.h"
#include "features/chats/data/mock_chat_repository.h"

namespace velmo::bench {

inline const QString kBigChat = QStringLiteral("big");

inline QString bigChatText(int i) {
  return i % 100 == 0 ? QStringLiteral("Встречаемся у Маяка в %1").arg(i)
                      : QStringLiteral("Обычное сообщение номер %1").arg(i);
}

inline std::shared_ptr<chats::MockChatRepository> restoredBigChat(
    int count, const Clock& clock, const std::function<chats::MessageAttachmentPtr(int)>& attachmentOf = {}) {
  using namespace velmo::chats;
  auto engine = std::make_shared<MockChatRepository>(QStringLiteral("Я"), false, clock);
  WorkspaceArchive archive;
  ChatSummary::Fields chat;
  chat.id = kBigChat;
  chat.name = QStringLiteral("Big chat");
  chat.updatedAt = clock.now();
  archive.chats.append(ChatSummary::create(chat));
  archive.messages.reserve(count);
  const DateTime start = clock.now().addSeconds(-count);
  for (int i = 0; i < count; ++i) {
    ChatMessage::Fields fields;
    fields.id = QStringLiteral("m%1").arg(i);
    fields.chatId = kBigChat;
    fields.text = bigChatText(i);
    fields.createdAt = start.addSeconds(i);
    fields.outgoing = i % 2 == 0;
    if (attachmentOf) fields.attachment = attachmentOf(i);
    archive.messages.append(ChatMessage::create(std::move(fields)));
  }
  engine->restoreArchive(archive);
  return engine;
}

}  // namespace velmo::bench
