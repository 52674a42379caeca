/*
 * Stateless rules computed from an index, a count or an attachment; the file drag uses acceptsMove
 * to check its drop.
 */
#include "features/chats/presentation/media/preview/attachment_preview_items.h"

#include <algorithm>

namespace velmo::chats::media {

QString attachmentPositionLabel(qsizetype index, qsizetype count) {
  return QStringLiteral("%1 / %2").arg(index + 1).arg(count);
}

AttachmentOrderActions AttachmentOrderActions::of(qsizetype index, qsizetype count, bool editable) {
  if (!editable) return {};
  // Index 0 of 3 offers later and remove; a single item offers remove alone.
  return {index > 0, index < count - 1, true};
}

double AttachmentPreviewFileList::height(qsizetype count, double rowHeight) {
  // With rows of 104, two items give 208, while five would need 520 and are capped at 312.
  return std::clamp(double(count) * rowHeight, 0.0, 3 * rowHeight);
}

bool AttachmentPreviewFileList::acceptsMove(qsizetype from, qsizetype to, qsizetype count, bool editable) {
  return editable && from >= 0 && to >= 0 && from < count && to < count && from != to;
}

AttachmentPreviewSource attachmentPreviewSource(const MessageAttachment& attachment, bool thumbnail) {
  // Tested before the kind, so a file that has a thumbnail shows it here, although its original
  // reads nothing.
  if (thumbnail) {
    return attachment.thumbnailId() ? AttachmentPreviewSource::thumbnail : AttachmentPreviewSource::missingThumbnail;
  }
  if (attachment.kind() == MessageAttachmentKind::file) return AttachmentPreviewSource::nothing;
  if (attachment.kind() == MessageAttachmentKind::image) return AttachmentPreviewSource::storedImage;
  return AttachmentPreviewSource::original;
}

// Lets a thumbnail be loaded like an ordinary image attachment; the remaining fields keep their
// defaults.
MessageAttachmentPtr attachmentThumbnailAsset(const MessageAttachment& attachment) {
  if (!attachment.thumbnailId()) return nullptr;
  MessageAttachment::Fields fields;
  fields.kind = MessageAttachmentKind::image;
  fields.name = attachment.name();
  fields.localId = attachment.thumbnailId();
  return MessageAttachment::create(std::move(fields));
}

}  // namespace velmo::chats::media
