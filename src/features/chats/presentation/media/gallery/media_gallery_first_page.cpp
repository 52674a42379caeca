/*
 * Starts decoding the picture a gallery will open on before the gallery is shown, using the
 * window's present size. `prepareMediaGalleryFirstPage()` hands the work to the image coordinator
 * and returns the subscription to it, which the caller keeps and later passes to
 * `forgetMediaGalleryFirstPage()`. Where there is nothing to prepare, the returned subscription is
 * a default one.
 */
#include "features/chats/presentation/media/gallery/media_gallery_first_page.h"

#include "core/services/qml_scope.h"
#include "core/theme/theme.h"
#include "features/chats/application/media/media_image_providers.h"
#include "features/chats/presentation/media/gallery/media_gallery_caption_layout.h"
#include "features/chats/presentation/media/stored_media_image_request.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace velmo::chats::media {

// The caption's room is taken off the height first: a viewport 800 high with a 100 high caption
// asks for a picture fitting 700, before the pixel ratio and the limits apply. `index` must be
// valid, as it is not checked here.
MediaImageDecodeRequest mediaGalleryImageRequest(const MediaGalleryOpening& opening, int index, QSizeF viewport,
                                                 qreal pixelRatio, qreal textScale) {
  const MessageAttachmentPtr& attachment = opening.attachments.at(index);
  MediaGalleryCaptionMetrics metrics;
  metrics.screenWidth = viewport.width();
  metrics.screenHeight = viewport.height();
  metrics.textScale = textScale;
  const MediaGalleryContextPtr context = opening.contextOf(*attachment);
  const double height = viewport.height() - mediaGalleryCaptionHeight(context.get(), metrics);
  return {storedMediaPhysicalDimension(viewport.width(), pixelRatio, kMediaGalleryImageMaxDimension),
          storedMediaPhysicalDimension(height, pixelRatio, kMediaGalleryImageMaxDimension),
          MediaBoxFit::contain, kMediaGalleryImageMaxDimension, kMediaGalleryImageMaxPixels};
}

state::Subscription<std::shared_ptr<MediaImageCoordinator>> prepareMediaGalleryFirstPage(
    QQmlEngine& engine, QQuickWindow& window, const MediaGalleryOpening& opening) {
  state::Subscription<std::shared_ptr<MediaImageCoordinator>> images;
  const int index = opening.initialIndex;
  // An index out of range prepares nothing; the `at()` calls below rely on this check.
  if (index < 0 || index >= opening.attachments.size()) return images;
  const MessageAttachment& attachment = *opening.attachments.at(index);
  // A video page shows its player, not a picture.
  if (attachment.kind() == MessageAttachmentKind::video && !attachment.asFile()) return images;
  state::ProviderScope* scope = services::providerScopeOf(&engine);
  const QQuickItem* content = window.contentItem();
  // The request is computed from this size, so a window without a laid-out content item is
  // skipped.
  if (!scope || !content || content->width() <= 0 || content->height() <= 0) return images;
  std::shared_ptr<MediaImageCoordinator> coordinator;
  try {
    // The callback is empty because the subscription is held for the coordinator itself, not to
    // follow its changes.
    images = scope->subscribe(mediaImageCoordinatorProvider, [](const std::shared_ptr<MediaImageCoordinator>&) {});
    coordinator = images.read();
  } catch (...) {
    // Returns a fresh subscription, since `images` may already have been assigned when `read()`
    // threw.
    return {};  // no store (signed out): the page shows nothing either
  }
  const theme::Theme* theme = theme::Theme::of(&engine);
  coordinator->prepare(opening.attachments.at(index),
                       mediaGalleryImageRequest(opening, index, content->size(), window.effectiveDevicePixelRatio(),
                                                theme ? theme->textScaleFactor() : 1.0));
  return images;
}

void forgetMediaGalleryFirstPage(state::Subscription<std::shared_ptr<MediaImageCoordinator>>& images) {
  try {
    if (images.active()) images.read()->forgetPrepared();
  } catch (...) {
    // The store went with the account: its pipeline was disposed, and what it prepared with it.
  }
  // Runs after success and failure alike, so the caller's subscription is released either way.
  images.reset();
}

}  // namespace velmo::chats::media
