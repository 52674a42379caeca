/*
 * Measures the caption panel by breaking the text into lines with Qt's text layout, stopping at
 * the line limit or the end of the text, and adding the fixed parts around it.
 */
#include "features/chats/presentation/media/gallery/media_gallery_caption_layout.h"

#include <QFont>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace velmo::chats::media {

namespace {
constexpr double kCaptionPixels = 14;
constexpr double kAuthorPixels = 12;
constexpr double kLineHeight = 1.4;
constexpr double kMaxWidth = 760;
constexpr double kHorizontalPadding = 40;
constexpr double kVerticalPadding = 28;
}  // namespace

int mediaGalleryCaptionLineCount(double screenHeight) {
  // NaN fails every comparison and would otherwise give 2.
  if (std::isnan(screenHeight)) return 3;
  return screenHeight >= 450 ? 3 : 2;
}

double mediaGalleryCaptionHeight(const MediaGalleryContext* context, const MediaGalleryCaptionMetrics& metrics) {
  if (!context || !context->hasCaption()) return 0;
  const double scale = metrics.textScale > 0 ? metrics.textScale : 1;
  // A 400 px screen gives 360, a 1000 px one 760; the lower bound keeps the width positive on very
  // narrow screens.
  const double width = std::clamp(metrics.screenWidth - kHorizontalPadding, 1.0, kMaxWidth);
  const int maxLines = mediaGalleryCaptionLineCount(metrics.screenHeight);

  QFont font(metrics.fontFamily);
  font.setPixelSize(std::max(1, int(std::lround(kCaptionPixels * scale))));
  QTextLayout layout(context->caption, font);
  QTextOption option;
  option.setTextDirection(metrics.direction);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  int lines = 0;
  layout.beginLayout();
  while (lines < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();

  // Two lines at scale 1 take 2 * 14 * 1.4 = 39.2; with an author (16.8) and the padding (28) that
  // makes 84, plus the inset.
  double height = lines * kCaptionPixels * scale * kLineHeight;
  if (context->authorName) height += kAuthorPixels * scale * kLineHeight;
  return height + kVerticalPadding + metrics.bottomInset;
}

}  // namespace velmo::chats::media
