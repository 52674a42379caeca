/*
 * Cuts the staged items into groups, lays each group out as an album and sizes the desktop dialog
 * around them. The item helpers settle how an item counts and which aspect ratio it has; groupEnd
 * uses the kind to find where a run stops, and calculate walks from run to run, shifting the tiles
 * into one shared coordinate space. The dialog sizes do not use these groups: they estimate a
 * height from the item count or from a single album, then bound it by the window.
 */
#include "features/chats/presentation/media/preview/attachment_preview_layout.h"

#include <algorithm>

namespace velmo::chats::media {
namespace {

// Video joins images in one album; every other kind groups with its own.
MessageAttachmentKind previewGroupKind(const StagedAttachment& item) {
  const MessageAttachmentKind kind = stagedEffectiveKind(item);
  return kind == MessageAttachmentKind::video ? MessageAttachmentKind::image : kind;
}

}  // namespace

MessageAttachmentKind stagedEffectiveKind(const StagedAttachment& item) {
  // An item without an attachment counts as a file as well, which keeps the dereference below off
  // a null pointer.
  if (item.asFile || !item.attachment) return MessageAttachmentKind::file;
  return item.attachment->kind();
}

bool isStagedVisual(const StagedAttachment& item) {
  const MessageAttachmentKind kind = stagedEffectiveKind(item);
  return kind == MessageAttachmentKind::image || kind == MessageAttachmentKind::video;
}

double stagedAspectRatio(const StagedAttachment& item) {
  if (!item.attachment) return 1;
  const std::optional<int> width = item.attachment->width();
  const std::optional<int> height = item.attachment->height();
  // A side below 1 would give a zero or negative ratio or a division by zero, so such an item is
  // laid out as a square.
  if (!width || !height || *width < 1 || *height < 1) return 1;
  return double(*width) / double(*height);
}

qsizetype AttachmentPreviewLayout::groupEnd(qsizetype start) const {
  const qsizetype count = _items.size();
  if (start >= count) return count;
  if (!_group) return start + 1;
  const MessageAttachmentKind kind = previewGroupKind(_items[start]);
  if (kind == MessageAttachmentKind::voice) return start + 1;
  // The item at start is taken unconditionally, so the end lies past it and the loop in calculate
  // moves on. Twelve images followed by one video give the groups 0..10 and 10..13.
  qsizetype end = start + 1;
  while (end < count && end - start < kMaxGroupSize && previewGroupKind(_items[end]) == kind) ++end;
  return end;
}

AttachmentPreviewGeometry AttachmentPreviewLayout::calculate(double width) const {
  QList<MediaAlbumTile> tiles;
  double top = 0;
  qsizetype start = 0;
  while (start < _items.size()) {
    const qsizetype end = groupEnd(start);
    QList<double> ratios;
    for (qsizetype i = start; i < end; ++i) ratios.append(stagedAspectRatio(_items[i]));
    MediaAlbumOptions options;
    options.gap = kTileGap;
    // The first item can decide for the whole group, because a visual item is only ever grouped
    // with other visual ones.
    if (isStagedVisual(_items[start])) {
      options.footerHeight = 0;
      options.maximumItemsPerRow = _group ? 3 : 1;
    } else {
      // A full-width row per item, with its order actions below it.
      options.footerHeight = _actionTarget;
      options.maximumItemsPerRow = 1;
      options.minimumRowHeight = _fileRowHeight;
      options.maximumRowHeight = _fileRowHeight;
    }
    const MediaAlbumLayout group = MediaAlbumLayout::calculate(ratios, 3 * _actionTarget, width, options);
    for (MediaAlbumTile tile : group.tiles()) {
      // The album numbers its tiles from 0 within the group: tile 2 of a group starting at item 10
      // becomes 12.
      tile.index += int(start);
      tile.top += top;
      tiles.append(tile);
    }
    top += group.height() + kGroupSpacing;
    start = end;
  }
  // Every group adds spacing after itself, so the last one is taken off again: groups of 200 and
  // 100 leave top at 340 and the height at 320. Without items the sum is -20, which becomes 0.
  return {std::move(tiles), std::max(0.0, top - kGroupSpacing)};
}

bool hasOnlyFiles(const QList<StagedAttachment>& items) {
  return std::all_of(items.begin(), items.end(), [](const StagedAttachment& item) {
    const MessageAttachmentKind kind = stagedEffectiveKind(item);
    return kind == MessageAttachmentKind::file || kind == MessageAttachmentKind::audio;
  });
}

double AttachmentPreviewDialogSize::filesHeight(qsizetype count) {
  // No items get the height of one row, and more than three get the height of three.
  const double rows = double(std::clamp<qsizetype>(count, 1, 3));
  return std::clamp(rows * 112 + 160, 240.0, 560.0);
}

double AttachmentPreviewDialogSize::mediaHeight(const QList<StagedAttachment>& items, bool group, double windowWidth,
                                                double actionTarget) {
  // A window of 800 leaves 720; one narrower than 80 leaves 0 and not a negative width.
  const double width = std::clamp(windowWidth - 80, 0.0, kMediaWidth);
  QList<double> ratios;
  for (const StagedAttachment& item : items) ratios.append(stagedAspectRatio(item));
  MediaAlbumOptions options;
  options.gap = AttachmentPreviewLayout::kTileGap;
  options.maximumItemsPerRow = group ? 3 : 1;
  // One album over all the items, without the split by kind or the limit of 10, which is why the
  // result is only an estimate.
  const MediaAlbumLayout layout = MediaAlbumLayout::calculate(ratios, 3 * actionTarget, width, options);
  return std::clamp(layout.height() + 152, 320.0, 640.0);
}

double AttachmentPreviewDialogSize::height(const QList<StagedAttachment>& items, bool onlyFiles, bool group,
                                           double windowWidth, double windowHeight, double actionTarget) {
  const double wanted = onlyFiles ? filesHeight(items.size()) : mediaHeight(items, group, windowWidth, actionTarget);
  // The upper bound is kept at 0 or more because std::clamp needs its bounds in order. It also
  // wins over the minimum heights above: in a window 300 high, a wanted 320 becomes 236.
  return std::clamp(wanted, 0.0, std::max(0.0, windowHeight - 64));
}

}  // namespace velmo::chats::media
