#include "conversation_media_fixture.h"

#include "features/chats/data/mock_chat_repository.h"
#include "media_fixture.h"
#include "support/test_support.h"

namespace velmo::test {

void seedConversationMedia(chats::MockChatRepository& repository, const QString& chatId) {
  using Kind = chats::MessageAttachmentKind;
  int next = 0;
  const auto send = [&](chats::MessageAttachmentPtr attachment) {
    await(repository.sendText(chatId, QStringLiteral("media-%1-%2").arg(chatId).arg(++next), {}, {},
                              std::move(attachment)));
  };
  const QString album = QStringLiteral("album-%1").arg(chatId);
  send(fixturePicture(QStringLiteral("harbour"), album, 0));
  send(fixturePicture(QStringLiteral("pier"), album, 1));
  send(fixtureVideo());
  send(fixtureFile(Kind::audio, QStringLiteral("morning-song.mp3"), 3'100'000));
  send(fixtureFile(Kind::voice, QStringLiteral("voice.m4a"), 48'000));
  send(fixtureFile(Kind::file, QStringLiteral("itinerary.pdf"), 96'500));
}

}  // namespace velmo::test
