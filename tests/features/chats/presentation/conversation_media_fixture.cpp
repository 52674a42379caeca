/*
 * Fills a chat by sending six messages through the repository, one attachment each, with the two
 * pictures optionally tied together by a shared album id.
 */
#include "conversation_media_fixture.h"

#include "features/chats/data/mock_chat_repository.h"
#include "media_fixture.h"
#include "support/test_support.h"

namespace velmo::test {

void seedConversationMedia(chats::MockChatRepository& repository, const QString& chatId, bool album) {
  using Kind = chats::MessageAttachmentKind;
  int next = 0;
  // Each send is awaited before the next, which fixes the order; the counter gives each its own
  // string, "media-c1-1" to "media-c1-6" for chat "c1".
  const auto send = [&](chats::MessageAttachmentPtr attachment) {
    await(repository.sendText(chatId, QStringLiteral("media-%1-%2").arg(chatId).arg(++next), {}, {},
                              std::move(attachment)));
  };
  const std::optional<QString> albumId =
      album ? std::optional<QString>(QStringLiteral("album-%1").arg(chatId)) : std::nullopt;
  send(fixturePicture(QStringLiteral("harbour"), albumId, album ? std::optional<int>(0) : std::nullopt));
  send(fixturePicture(QStringLiteral("pier"), albumId, album ? std::optional<int>(1) : std::nullopt));
  send(fixtureVideo());
  send(fixtureFile(Kind::audio, QStringLiteral("morning-song.mp3"), 3'100'000));
  send(fixtureFile(Kind::voice, QStringLiteral("voice.m4a"), 48'000));
  send(fixtureFile(Kind::file, QStringLiteral("itinerary.pdf"), 96'500));
}

}  // namespace velmo::test
