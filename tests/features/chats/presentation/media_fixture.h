#pragma once

// Pictures and videos for the chat list's and the profile's window tests and pictures: an
// attachment store in memory holding generated images with their thumbnails, the attachments
// that name them, and messages that carry them into the demonstration chats.

#include "core/state/override.h"
#include "features/chats/domain/attachment_repository.h"
#include "features/chats/domain/chat_message.h"

#include <QList>
#include <QString>

#include <memory>

class QQuickItem;

namespace velmo::chats {
class MockChatRepository;
namespace media {
class StoredMediaImageItem;
}
}  // namespace velmo::chats

namespace velmo::test {

// The store behind every attachment made below: each picture and its thumbnail, each video's poster.
std::shared_ptr<chats::AttachmentRepository> mediaFixtureStore();
// Makes `store` the signed-in account's attachment store.
state::Override mediaStoreOverride(std::shared_ptr<chats::AttachmentRepository> store);

// A picture of the store (`key` is one of "harbour", "sunset", "garden", "bridge", "pier"), with its size
// and thumbnail; an optional album it belongs to.
chats::MessageAttachmentPtr fixturePicture(const QString& key, std::optional<QString> albumId = std::nullopt,
                                           std::optional<int> albumIndex = std::nullopt);
// A video of 42 seconds whose poster is in the store.
chats::MessageAttachmentPtr fixtureVideo(const QString& name = QStringLiteral("waves.mp4"));
// An attachment without stored bytes: a file, song or voice note of that name and size.
chats::MessageAttachmentPtr fixtureFile(chats::MessageAttachmentKind kind, const QString& name, qint64 size,
                                        bool asFile = false, std::optional<QString> albumId = std::nullopt,
                                        std::optional<int> albumIndex = std::nullopt);

// Latest messages with media in the chat list: an album of a file and three pictures in "tarvin",
// a video in "design", a voice note in "weekend" and a document in "family". Waits for each.
void seedChatRowMedia(chats::MockChatRepository& repository);

// The shown stored image items under `item` (itself included), in tree order.
QList<chats::media::StoredMediaImageItem*> shownStoredImages(QQuickItem* item);

}  // namespace velmo::test
