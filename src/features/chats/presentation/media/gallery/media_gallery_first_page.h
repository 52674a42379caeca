#pragma once

// The gallery's first picture decoded while the gallery itself is still being made: making the
// page, its popup and controls takes about as long as decoding a large photo for it, and the two
// need not wait for each other. The page's image asks for the same decode once it is laid out and
// takes this one over (MediaImageCoordinator::prepare).

#include "core/state/providers.h"
#include "features/chats/application/media/media_image_coordinator.h"
#include "features/chats/presentation/media/gallery/media_gallery_context.h"

#include <QSizeF>

#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace velmo::chats::media {

// The decode request of the picture on page `index` of a gallery that fills `viewport` (logical
// pixels) at `pixelRatio`, as its zoomable image asks for it unzoomed: its box is the page (the
// whole width, the height above the caption's room) fitted contain, within the zoomable image's
// budget (ZoomableStoredMediaImage.qml: 8192 px a side, 16,777,216 px).
MediaImageDecodeRequest mediaGalleryImageRequest(const MediaGalleryOpening& opening, int index, QSizeF viewport,
                                                 qreal pixelRatio, qreal textScale);

inline constexpr int kMediaGalleryImageMaxDimension = 8192;
inline constexpr qint64 kMediaGalleryImageMaxPixels = 16'777'216;

// Starts decoding the picture of the opening's first page for a gallery over `window` (nothing
// for a video page, or without a signed-in account's store). The subscription keeps the decode
// pipeline alive for the gallery; hand it to forgetMediaGalleryFirstPage when the gallery has
// closed.
state::Subscription<std::shared_ptr<MediaImageCoordinator>> prepareMediaGalleryFirstPage(
    QQmlEngine& engine, QQuickWindow& window, const MediaGalleryOpening& opening);
// Drops the first picture if no page took it, and ends the subscription.
void forgetMediaGalleryFirstPage(state::Subscription<std::shared_ptr<MediaImageCoordinator>>& images);

}  // namespace velmo::chats::media
