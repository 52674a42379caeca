#pragma once

// How the preview lays out staged items: the same groups a send makes (runs of like items, at
// most 10, a voice note alone, none with grouping off), each group laid out as an album (visual
// groups) or as full-width rows with room for order actions below (everything else), the groups
// stacked 20 apart.

#include "features/chats/domain/prepared_attachment.h"
#include "features/chats/presentation/media/rules/media_album_layout.h"

#include <QList>

#include <algorithm>

namespace velmo::chats::media {

// An item's kind as the send treats it: a file when it goes as a file, else its attachment's.
MessageAttachmentKind stagedEffectiveKind(const StagedAttachment& item);
// Images and videos (not sent as files).
bool isStagedVisual(const StagedAttachment& item);
// Width / height when both are known and at least 1, else 1.
double stagedAspectRatio(const StagedAttachment& item);

// The laid-out mosaic: tiles (their `index` is the item's index in the input order) and the total
// height.
struct AttachmentPreviewGeometry {
  QList<MediaAlbumTile> tiles;
  double height = 0;
};

class AttachmentPreviewLayout {
 public:
  static constexpr double kGroupSpacing = 20;
  static constexpr double kTileGap = 3;
  static constexpr int kMaxGroupSize = 10;

  // `actionTarget` is the size of a touch target (40 on the desktop), `fileRowHeight` the height
  // of a non-visual item's row without its order actions.
  AttachmentPreviewLayout(QList<StagedAttachment> items, bool group, double actionTarget, double fileRowHeight)
      : _items(std::move(items)), _group(group), _actionTarget(actionTarget), _fileRowHeight(fileRowHeight) {}

  // The end (exclusive) of the group that starts at `start`.
  qsizetype groupEnd(qsizetype start) const;
  // Tiles carry the item's index in the input order; the height is 0 without items.
  AttachmentPreviewGeometry calculate(double width) const;

 private:
  QList<StagedAttachment> _items;
  bool _group;
  double _actionTarget;
  double _fileRowHeight;
};

// The desktop preview dialog's box: 520 wide for files, 760 for media; never taller than the
// window less 64.
struct AttachmentPreviewDialogSize {
  static constexpr double kFilesWidth = 520;
  static constexpr double kMediaWidth = 760;

  // c × 112 + 160 for c items clamped into 1..3 (272, 384, 496).
  static double filesHeight(qsizetype count);
  // The estimated height of all items as one album in the width the window leaves (at most 760),
  // plus 152 for the header, status and caption, clamped into 320..640.
  static double mediaHeight(const QList<StagedAttachment>& items, bool group, double windowWidth, double actionTarget);
  // The width and height of the dialog's box for the current items.
  static double width(bool onlyFiles) { return onlyFiles ? kFilesWidth : kMediaWidth; }
  // The same, kept 16 inside each side of a narrower window.
  static double width(bool onlyFiles, double windowWidth) {
    return std::min(width(onlyFiles), std::max(0.0, windowWidth - 32));
  }
  static double height(const QList<StagedAttachment>& items, bool onlyFiles, bool group, double windowWidth,
                       double windowHeight, double actionTarget);
};

// Every item's effective kind is a file or audio (also true without items).
bool hasOnlyFiles(const QList<StagedAttachment>& items);

}  // namespace velmo::chats::media
