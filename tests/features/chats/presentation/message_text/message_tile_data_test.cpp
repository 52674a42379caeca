/*
 * Checks how a message tile boils an album down to single answers, and how a delivery status maps
 * to an icon and a two-language label. The tile tests build messages in memory, hand one message
 * plus its album to MessageTileData, and read back the text, context and action messages.
 */
#include "features/chats/presentation/message_text/message_tile_data.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmo::chats {
namespace {

ChatMessagePtr message(const QString& id, const QString& text, ChatMessageStatus status = ChatMessageStatus::sent,
                       std::optional<MessageQuote> reply = std::nullopt) {
  return ChatMessage::create(
      {.id = id, .chatId = u"c"_s, .text = text, .outgoing = true, .status = status, .replyTo = std::move(reply)});
}

TEST(MessageTileData, PicksTextAndContextItemsOfAnAlbum) {
  const ChatMessagePtr single = message(u"m"_s, u"hi"_s);
  // An empty album and an album holding just the message must give the same result: a list of one.
  for (const QList<ChatMessagePtr>& album : {QList<ChatMessagePtr>{}, QList<ChatMessagePtr>{single}}) {
    const MessageTileData data(single, album);
    EXPECT_EQ(data.message(), single);
    EXPECT_EQ(data.messages(), QList<ChatMessagePtr>{single});
    EXPECT_EQ(data.contextMessage(), single);
  }

  // A captioned album whose reply quote sits on another item.
  const ChatMessagePtr first = message(u"a"_s, QString());
  // The quote and the failed status sit on the middle item, which is neither the given message nor
  // the captioned one, so taking the first or last item would fail here.
  const ChatMessagePtr quoted = message(u"b"_s, QString(), ChatMessageStatus::failed,
                                        MessageQuote(u"src"_s, u"Ann"_s, u"quoted"_s));
  const ChatMessagePtr caption = message(u"c"_s, u"caption"_s);
  const MessageTileData album(first, {first, quoted, caption});
  EXPECT_EQ(album.message(), caption);
  EXPECT_EQ(album.messages().size(), 3);
  EXPECT_EQ(album.contextMessage(), quoted);
  // One failed item makes the tile failed, and its commands see that status.
  EXPECT_EQ(album.status(), ChatMessageStatus::failed);
  // The caption item itself was created as sent, so the action message combines its id "c" with
  // the album's failed status.
  EXPECT_EQ(album.actionMessage()->status(), ChatMessageStatus::failed);
  EXPECT_EQ(album.actionMessage()->id(), u"c"_s);
  EXPECT_TRUE(MessageCapabilities::of(*album.actionMessage()).retry);
  // Busy ids are matched against the album's items, not just the caption: "b" has no text.
  EXPECT_TRUE(album.hasBusyMessage({u"b"_s}));
  EXPECT_FALSE(album.hasBusyMessage({u"x"_s}));

  // No item has text: the given message, no text.
  const MessageTileData silent(first, {first, quoted});
  EXPECT_EQ(silent.message(), first);
  EXPECT_EQ(silent.contextMessage(), quoted);
}

TEST(MessageDeliveryStatus, IconsAndLabels) {
  struct Case {
    ChatMessageStatus status;
    const char* icon;
    QString en;
    QString ru;
  };
  // Sending and queued share an icon but not a label; local and sent share both.
  for (const Case& c : {Case{ChatMessageStatus::sending, "clock", u"Sending…"_s, u"Отправляется…"_s},
                        Case{ChatMessageStatus::queued, "clock", u"Queued"_s, u"В очереди"_s},
                        Case{ChatMessageStatus::local, "check", u"Delivered"_s, u"Доставлено"_s},
                        Case{ChatMessageStatus::sent, "check", u"Delivered"_s, u"Доставлено"_s},
                        Case{ChatMessageStatus::read, "checks", u"Read"_s, u"Прочитано"_s},
                        Case{ChatMessageStatus::failed, "warning", u"Not saved"_s, u"Не сохранено"_s}}) {
    EXPECT_EQ(messageStatusIcon(c.status), QString::fromLatin1(c.icon));
    EXPECT_EQ(messageStatusLabelTexts(c.status).en, c.en);
    EXPECT_EQ(messageStatusLabelTexts(c.status).ru, c.ru);
  }
}

}  // namespace
}  // namespace velmo::chats
