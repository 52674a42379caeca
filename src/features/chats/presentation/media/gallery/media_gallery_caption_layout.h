#pragma once

#include "features/chats/presentation/media/gallery/media_gallery_context.h"

#include <Qt>
#include <QString>

namespace velmo::chats::media {

// How many lines of caption the gallery shows: 3 on a screen at least 450 logical pixels high,
// else 2 (an unknown height counts as high).
int mediaGalleryCaptionLineCount(double screenHeight);

struct MediaGalleryCaptionMetrics {
  double screenWidth = 0;
  double screenHeight = 0;
  double textScale = 1;
  double bottomInset = 0;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  QString fontFamily = QStringLiteral("Inter");
};

// The room the caption panel takes under the pages, so that it never covers the media: the
// caption laid out at 14 px (line height 1.4) in at most the line count above and at most 760 px
// wide, the author's 12 px line, 12 + 16 px of padding and the bottom safe area. 0 without a
// caption.
double mediaGalleryCaptionHeight(const MediaGalleryContext* context, const MediaGalleryCaptionMetrics& metrics);

}  // namespace velmo::chats::media
