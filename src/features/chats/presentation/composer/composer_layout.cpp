/*
 * Works out the composer's margins, heights and button placement by pure arithmetic, with no state
 * kept between calls. An unknown height (NaN) is treated as ample room by panelMargins and
 * heightLimit, and tight room bottoms out at zero rather than going negative.
 */
#include "features/chats/presentation/composer/composer_layout.h"

#include <algorithm>
#include <cmath>

namespace velmo::chats {

ComposerLayout::Margins ComposerLayout::panelMargins(bool desktop, double available) {
  if (desktop) return {};
  const bool roomy = std::isnan(available) || available >= kNoticeBelowFrom;
  return {12, roomy ? 8.0 : 4.0};
}

double ComposerLayout::heightLimit(bool desktop, double available, double safeAreaBottom) {
  const Margins margins = panelMargins(desktop, available);
  double limit = available - safeAreaBottom - 2 * margins.vertical;
  // On a phone with 300 available and a safe area of 20, 300 - 20 - 16 - 32 leaves 232.
  if (available >= kRoomyHeight) limit -= 32;
  if (std::isnan(limit)) return kMaxHeight;
  return std::clamp(limit, 0.0, kMaxHeight);
}

bool ComposerLayout::stacked(bool desktop, double textScale, double contentLimit) {
  // The text threshold is passed above a scale of 1.375, since 16 * 1.375 is exactly 22.
  return !desktop && 16 * textScale > 22 && contentLimit >= kNoticeBelowFrom;
}

double ComposerLayout::maxTextHeight(double contentLimit, bool stacked) {
  return std::max(0.0, contentLimit - 24 - (stacked ? 48 : 0));
}

double ComposerLayout::editorHeight(double lineHeight, double contentHeight, double limit) {
  const double most = std::max(lineHeight, std::min(4 * lineHeight, limit));
  return std::clamp(contentHeight, lineHeight, most);
}

double ComposerLayout::dockHeight(bool open, double available, bool hasContext, double textScale) {
  if (!open) return 0;
  double height = available - 32 * textScale - 96;
  if (hasContext) height -= 44 * textScale;
  return std::clamp(height, 0.0, kMaxDockHeight);
}

}  // namespace velmo::chats
