/*
 * Builds sample media for window tests from one table of generated pictures. The store is filled
 * from that table, and the picture and video attachments take their keys and sizes from it, so
 * both sides agree as long as they share the key rules. An attachment holds ids, not image data,
 * so a test has to install the store through the override for its pictures to load. Seeding sends
 * such attachments into the mock chats, and a walk over the item tree finds the images that ended
 * up on screen.
 */
#include "media_fixture.h"

#include "features/chats/application/media/media_test_images.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/media/stored_media_image_item.h"
#include "support/test_support.h"

#include <QColor>
#include <QList>
#include <QSize>

#include <cmath>

namespace velmo::test {
namespace images = chats::media::test;

namespace {

struct FixturePicture {
  const char* key;
  QSize size;
  QColor tint;
};

// The first entry is also the fallback for unknown keys. The sizes mix landscape, portrait and
// square so that layouts meet different proportions.
constexpr FixturePicture kPictures[] = {{"harbour", {1600, 1200}, QColor(40, 130, 150)},
                                        {"sunset", {1200, 1600}, QColor(210, 110, 60)},
                                        {"garden", {1600, 1000}, QColor(70, 150, 80)},
                                        {"bridge", {1000, 1000}, QColor(120, 90, 170)},
                                        {"pier", {1200, 1500}, QColor(190, 150, 70)},
                                        {"waves", {1280, 720}, QColor(30, 80, 160)}};

// Used both when storing a thumbnail and when naming it in an attachment; a suffix changed in one
// place alone would leave thumbnails that cannot be found.
QString thumbnailKey(const QString& key) { return key + QStringLiteral("-thumb"); }

// An unknown key gets the first entry instead of an error: its attachment has the size 1600 x 1200
// but still names the unknown key, for which the store has no bytes. The reference points into the
// static table, so it stays valid.
const FixturePicture& picture(const QString& key) {
  for (const FixturePicture& each : kPictures) {
    if (key == QLatin1String(each.key)) return each;
  }
  return kPictures[0];
}

}  // namespace

std::shared_ptr<chats::AttachmentRepository> mediaFixtureStore() {
  auto store = std::make_shared<images::MemoryAttachmentRepository>();
  for (const FixturePicture& each : kPictures) {
    const QImage image = images::patternImage(each.size, each.tint);
    const QString key = QLatin1String(each.key);
    store->put(key, images::encodeImage(image, "jpeg"));
    // The target size already keeps the proportions, 1600 x 1200 becoming 256 x 192 and 1200 x
    // 1600 becoming 192 x 256, so the image itself can be scaled with the ratio ignored.
    store->put(thumbnailKey(key), images::encodeImage(image.scaled(each.size.scaled(256, 256, Qt::KeepAspectRatio),
                                                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                                      "png"));
  }
  return store;
}

state::Override mediaStoreOverride(std::shared_ptr<chats::AttachmentRepository> store) {
  return chats::attachmentRepositoryProvider.overrideWithValue(std::move(store));
}

chats::MessageAttachmentPtr fixturePicture(const QString& key, std::optional<QString> albumId,
                                           std::optional<int> albumIndex) {
  const FixturePicture& shown = picture(key);
  // Starts from a copy of the ready attachment's fields, changes the copy and creates a new
  // attachment from it.
  chats::MessageAttachment::Fields fields = images::imageAttachment(key, shown.size, key + QStringLiteral(".jpg"),
                                                                    thumbnailKey(key), QStringLiteral("image/jpeg"))
                                                ->fields();
  // A plausible size, not the encoded length: 1600 * 1200 / 6 = 320000 bytes. The cast makes the
  // multiplication 64-bit.
  fields.sizeBytes = qint64(shown.size.width()) * shown.size.height() / 6;
  fields.albumId = std::move(albumId);
  fields.albumIndex = albumIndex;
  return chats::MessageAttachment::create(std::move(fields));
}

chats::MessageAttachmentPtr fixtureVideo(const QString& name) {
  const FixturePicture& poster = picture(QStringLiteral("waves"));
  chats::MessageAttachment::Fields fields;
  fields.kind = chats::MessageAttachmentKind::video;
  fields.name = name;
  // Both ids lead to the still picture "waves" and its thumbnail, so there is a poster to show but
  // no playable video behind it.
  fields.localId = images::assetId(QStringLiteral("waves"));
  fields.thumbnailId = images::assetId(thumbnailKey(QStringLiteral("waves")));
  fields.width = poster.size.width();
  fields.height = poster.size.height();
  fields.durationSeconds = 42.0;
  fields.sizeBytes = 4'200'000;
  fields.mimeType = QStringLiteral("video/mp4");
  return chats::MessageAttachment::create(std::move(fields));
}

chats::MessageAttachmentPtr fixtureFile(chats::MessageAttachmentKind kind, const QString& name, qint64 size,
                                        bool asFile, std::optional<QString> albumId, std::optional<int> albumIndex) {
  chats::MessageAttachment::Fields fields;
  fields.kind = kind;
  fields.name = name;
  fields.sizeBytes = size;
  fields.asFile = asFile;
  fields.albumId = std::move(albumId);
  fields.albumIndex = albumIndex;
  // Voice and audio get a duration, 4.2 and 187 seconds; other kinds leave it unset.
  if (kind == chats::MessageAttachmentKind::voice || kind == chats::MessageAttachmentKind::audio) {
    fields.durationSeconds = kind == chats::MessageAttachmentKind::voice ? 4.2 : 187.0;
  }
  if (kind == chats::MessageAttachmentKind::voice) {
    // A spoken phrase: louder and quieter stretches.
    QList<double> samples;
    // The sine makes the swells and i % 5 the finer steps. Values stay between 0.15 and 0.85: i =
    // 0 gives 0.15, i = 4 about 0.83.
    for (int i = 0; i < 48; ++i) samples << 0.15 + 0.8 * std::abs(std::sin(i * 0.45)) * (i % 5 + 3) / 8.0;
    // Reading the duration is valid here because the branch above has set it for a voice note.
    fields.waveform = chats::VoiceWaveform(std::move(samples), *fields.durationSeconds);
  }
  return chats::MessageAttachment::create(std::move(fields));
}

void seedChatRowMedia(chats::MockChatRepository& repository) {
  using Kind = chats::MessageAttachmentKind;
  int next = 0;
  // Waits for each message before the next, so the album arrives in index order 0 to 3. The
  // counter gives each message its own text, row-media-1 to row-media-7.
  const auto send = [&](const QString& chatId, chats::MessageAttachmentPtr attachment) {
    await(repository.sendText(chatId, QStringLiteral("row-media-%1").arg(++next), {}, {}, std::move(attachment)));
  };
  const QString album = QStringLiteral("row-album");
  send(QStringLiteral("tarvin"), fixtureFile(Kind::file, QStringLiteral("plan.pdf"), 96'500, false, album, 0));
  send(QStringLiteral("tarvin"), fixturePicture(QStringLiteral("harbour"), album, 1));
  send(QStringLiteral("tarvin"), fixturePicture(QStringLiteral("sunset"), album, 2));
  send(QStringLiteral("tarvin"), fixturePicture(QStringLiteral("garden"), album, 3));
  send(QStringLiteral("design"), fixtureVideo());
  send(QStringLiteral("weekend"), fixtureFile(Kind::voice, QStringLiteral("voice-note.m4a"), 48'000));
  send(QStringLiteral("family"), fixtureFile(Kind::file, QStringLiteral("itinerary.pdf"), 96'500));
}

// Goes depth first, an item before its children. A hidden or null item ends its branch, which
// loses nothing since Qt Quick counts children of a hidden item as hidden too. The pointers are
// not owned and last only as long as the scene's items.
QList<chats::media::StoredMediaImageItem*> shownStoredImages(QQuickItem* item) {
  QList<chats::media::StoredMediaImageItem*> found;
  if (!item || !item->isVisible()) return found;
  if (auto* image = qobject_cast<chats::media::StoredMediaImageItem*>(item)) found << image;
  for (QQuickItem* child : item->childItems()) found << shownStoredImages(child);
  return found;
}

}  // namespace velmo::test
