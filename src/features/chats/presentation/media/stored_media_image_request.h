#pragma once

// What a stored image view asks for on one layout pass, and the rules that decide from it whether
// a new load is needed, whether the stored thumbnail suffices and whether the image animates.

#include "features/chats/application/media/media_image_coordinator.h"
#include "features/chats/application/media/media_image_request.h"
#include "features/chats/domain/chat_message.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats::media {

// Which rendition a stored image may show: its stored thumbnail only, or the thumbnail first and
// then the full image whenever the shown size needs it.
enum class MediaImageResolution { thumbnail, adaptive };

// Physical pixels along one axis of the box: the ceiling of the logical length times the pixel
// ratio, within 1..5 × maxDimension; an unbounded (infinite or undefined) axis gets maxDimension.
int storedMediaPhysicalDimension(double logical, double pixelRatio, int maxDimension);

// A new value on every layout pass.
struct StoredMediaImageRequest {
  std::shared_ptr<MediaImageDecoding> coordinator;
  MessageAttachmentPtr attachment;
  MediaImageDecodeRequest decode;
  MediaImageResolution resolution = MediaImageResolution::adaptive;
  // The signed-in account's id; none without a session.
  std::optional<QString> accountKey;
  // Whether the view is on screen, asked when each decode is queued (after the layout pass that
  // made the request has placed everything): a view that is not (a gallery page beside the shown
  // one, a history row below the view) decodes ahead, after what is shown. Decides nothing else;
  // none: on screen.
  std::function<bool()> shown;

  // The same coordinator (by identity), account, resolution and attachment fields that decide
  // what is shown (`localId`, `thumbnailId`, `width`, `height`, `name`, `mimeType`).
  bool hasSameSource(const StoredMediaImageRequest& other) const;
  // Whether the full image must be decoded: always for an animated one; otherwise when the shown
  // size needs more than 256 physical pixels along the image's longest side.
  bool needsOriginal() const;
  // GIF, WebP or APNG, by MIME type or by the name's last extension (any case).
  bool mayAnimate() const;
  // The stored thumbnail as an attachment of its own ("thumbnail.png", its id as `localId`), or
  // none without a `thumbnailId`.
  MessageAttachmentPtr thumbnail() const;
};

}  // namespace velmo::chats::media
