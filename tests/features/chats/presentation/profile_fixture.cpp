/*
 * Fills one chat of the mock repository with ten messages, sent one after another through a shared
 * helper that numbers them. The order matters: the profile lists newest first, so the harbour sent
 * first becomes the last media cell.
 */
#include "profile_fixture.h"

#include "features/chats/data/mock_chat_repository.h"
#include "media_fixture.h"
#include "support/test_support.h"

namespace velmo::test {

void seedSharedMedia(chats::MockChatRepository& repository, const QString& chatId) {
  using chats::MessageAttachment;
  using Kind = chats::MessageAttachmentKind;
  int next = 0;
  // Numbers start at 1, so the harbour in chat tarvin is shared-tarvin-1, the id the gallery test
  // looks for; a message put before it would shift that.
  const auto send = [&](const QString& text, QList<chats::TextEntity> entities, chats::MessageAttachmentPtr attached) {
    await(repository.sendText(chatId, QStringLiteral("shared-%1-%2").arg(chatId).arg(++next), text, std::move(entities),
                              std::move(attached)));
  };
  // With asFile set, a picture or song counts under files, so floor-plan.png and demo-track.flac
  // join itinerary.pdf there for a count of 3.
  const auto file = [](Kind kind, const QString& name, qint64 size, bool asFile = false) {
    MessageAttachment::Fields fields;
    fields.kind = kind;
    fields.name = name;
    fields.sizeBytes = size;
    fields.asFile = asFile;
    return MessageAttachment::create(fields);
  };
  send({}, {}, fixturePicture(QStringLiteral("harbour")));
  send({}, {}, fixtureVideo());
  send({}, {}, fixturePicture(QStringLiteral("sunset")));
  send({}, {}, file(Kind::image, QStringLiteral("floor-plan.png"), 2'048'000, true));
  // The profile test expects binary units: 96'500 / 1024 shows as 94.2 KiB.
  send({}, {}, file(Kind::file, QStringLiteral("itinerary.pdf"), 96'500));
  send({}, {}, file(Kind::audio, QStringLiteral("morning-song.mp3"), 3'100'000));
  send({}, {}, file(Kind::audio, QStringLiteral("demo-track.flac"), 18'400'000, true));
  send({}, {}, file(Kind::voice, QStringLiteral("voice-note.ogg"), 48'000));
  const QString first = QStringLiteral("The guide and the map are here.");
  // Each link takes offset, length and target: "guide" starts at 4 and spans 5 characters.
  send(first,
       {chats::TextEntity::link(first.indexOf(QStringLiteral("guide")), 5, QStringLiteral("https://velmo.example/guide")),
        chats::TextEntity::link(first.indexOf(QStringLiteral("map")), 3, QStringLiteral("https://maps.example/harbour"))},
       nullptr);
  const QString again = QStringLiteral("Once more: the guide.");
  send(again,
       {chats::TextEntity::link(again.indexOf(QStringLiteral("guide")), 5, QStringLiteral("https://velmo.example/guide"))},
       nullptr);
}

}  // namespace velmo::test
