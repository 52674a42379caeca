#pragma once

// The rules of the preview's single items: position labels, which order actions a tile or a file
// row offers, the file list's height, a file row's drop, and what a content preview reads.

#include "features/chats/domain/prepared_attachment.h"

#include <QString>

namespace velmo::chats::media {

// "3 / 5" for the third of five items.
QString attachmentPositionLabel(qsizetype index, qsizetype count);

// The order actions of the item at `index` of `count`: earlier and later only where there is
// room, nothing at all when not editable.
struct AttachmentOrderActions {
  bool earlier = false;
  bool later = false;
  bool remove = false;

  static AttachmentOrderActions of(qsizetype index, qsizetype count, bool editable);
  friend bool operator==(const AttachmentOrderActions&, const AttachmentOrderActions&) = default;
};

// The file list: rows of the scaled 64 plus the touch target; at most three rows show, longer
// lists scroll inside.
struct AttachmentPreviewFileList {
  static double rowHeight(double scaledContentHeight, double actionTarget) { return scaledContentHeight + actionTarget; }
  static double height(qsizetype count, double rowHeight);
  // Whether a row dragged from `from` and dropped at `to` moves anything.
  static bool acceptsMove(qsizetype from, qsizetype to, qsizetype count, bool editable);
};

// What a content preview reads: the original of a file reads nothing (only its icon shows), the
// original of an image is read by the zoomable image that shows it, a thumbnail reads the stored
// thumbnail (nothing to read without one), anything else the stored bytes.
enum class AttachmentPreviewSource { nothing, storedImage, missingThumbnail, thumbnail, original };
AttachmentPreviewSource attachmentPreviewSource(const MessageAttachment& attachment, bool thumbnail);
// The attachment a thumbnail is read through: an image named like the attachment whose local id
// is the thumbnail id (none without a thumbnail).
MessageAttachmentPtr attachmentThumbnailAsset(const MessageAttachment& attachment);

}  // namespace velmo::chats::media
