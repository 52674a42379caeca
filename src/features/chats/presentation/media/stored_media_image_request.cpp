/*
 * Decides how a stored image is loaded from the attachment, the box it is shown in and the
 * rendition asked for. `needsOriginal()` first asks `mayAnimate()`, then compares the fitted scale
 * with what a 256-pixel thumbnail can cover. `hasSameSource()` compares two requests without their
 * `decode` or `shown`, so a change of size alone still counts as the same source.
 */
#include "features/chats/presentation/media/stored_media_image_request.h"

#include <algorithm>
#include <cmath>

namespace velmo::chats::media {

namespace {

// Up to this many physical pixels along the longest side, the stored thumbnail is sharp enough.
constexpr double kThumbnailSide = 256;
// Box sides are capped at this many times the budget's longest side.
constexpr double kLargestBoxFactor = 5;

}  // namespace

int storedMediaPhysicalDimension(double logical, double pixelRatio, int maxDimension) {
  const double physical = logical * pixelRatio;
  // Tested before the clamp, because NaN passes through `std::clamp` and converting it to int is
  // undefined. The clamp itself needs a positive `maxDimension`, or its upper bound falls below 1.
  // For example, 100.5 at a ratio of 1.5 is 150.75 and gives 151, while 0 gives 1.
  if (!std::isfinite(physical)) return maxDimension;
  return int(std::clamp(std::ceil(physical), 1.0, kLargestBoxFactor * maxDimension));
}

bool StoredMediaImageRequest::hasSameSource(const StoredMediaImageRequest& other) const {
  if (coordinator != other.coordinator || accountKey != other.accountKey || resolution != other.resolution) {
    return false;
  }
  // Equal pointers include two null ones, so the next test is left with the case where exactly one
  // is missing.
  if (attachment == other.attachment) return true;
  if (!attachment || !other.attachment) return false;
  return attachment->localId() == other.attachment->localId() &&
         attachment->thumbnailId() == other.attachment->thumbnailId() &&
         attachment->width() == other.attachment->width() && attachment->height() == other.attachment->height() &&
         attachment->name() == other.attachment->name() && attachment->mimeType() == other.attachment->mimeType();
}

bool StoredMediaImageRequest::mayAnimate() const {
  if (!attachment) return false;
  static const QStringList animatedTypes{QStringLiteral("image/gif"), QStringLiteral("image/webp"),
                                         QStringLiteral("image/apng")};
  if (attachment->mimeType() && animatedTypes.contains(*attachment->mimeType())) return true;
  // Reached also when a MIME type is present but not listed. "cat.GIF" gives "gif"; a name without
  // a dot is compared whole.
  const QString extension = attachment->name().toLower().section(QLatin1Char('.'), -1);
  return extension == QLatin1String("gif") || extension == QLatin1String("webp") ||
         extension == QLatin1String("apng");
}

bool StoredMediaImageRequest::needsOriginal() const {
  if (mayAnimate()) return true;
  const double width = attachment ? attachment->width().value_or(0) : 0;
  const double height = attachment ? attachment->height().value_or(0) : 0;
  if (width > 0 && height > 0) {
    const MediaFittedSizes fitted =
        mediaFittedSizes(decode.fit, QSizeF(width, height), QSizeF(decode.displayWidth, decode.displayHeight));
    if (fitted.source.isEmpty()) return false;
    // The scale of the whole image, even if only part of it is the fitted source. A 1000×500 image
    // shown at 500×250 has scale 0.5, above 256/1000 = 0.256, so it needs the original. One whose
    // longest side is at most 256 does not, however far it is enlarged.
    const double scale = fitted.destination.width() / fitted.source.width();
    const double longest = std::max(width, height);
    return scale > kThumbnailSide / longest && longest > kThumbnailSide;
  }
  // Without usable dimensions, or without an attachment, the box stands in for the shown size.
  return std::max(decode.displayWidth, decode.displayHeight) > kThumbnailSide;
}

MessageAttachmentPtr StoredMediaImageRequest::thumbnail() const {
  if (!attachment || !attachment->thumbnailId()) return nullptr;
  MessageAttachment::Fields fields;
  fields.kind = MessageAttachmentKind::image;
  fields.name = QStringLiteral("thumbnail.png");
  fields.localId = attachment->thumbnailId();
  return MessageAttachment::create(std::move(fields));
}

}  // namespace velmo::chats::media
