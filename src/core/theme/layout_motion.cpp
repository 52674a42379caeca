/*
 * Picks action sizes and animation durations from the target platform and the reduced-motion flag,
 * using functions that hold no state.
 */
#include "core/theme/layout_motion.h"

namespace velmo::theme {

namespace VelmoLayout {

bool isDesktop(TargetPlatform target) { return platform::isDesktop(target); }

int actionTarget(TargetPlatform target) { return VelmoLayout::isDesktop(target) ? 40 : 48; }

}  // namespace VelmoLayout

namespace VelmoMotion {

std::chrono::milliseconds effective(std::chrono::milliseconds duration, bool animationsDisabled) {
  return animationsDisabled ? std::chrono::milliseconds::zero() : duration;
}

}  // namespace VelmoMotion

namespace VelmoMenuMotion {

std::optional<PopupStyle> popupStyle(TargetPlatform target, bool animationsDisabled) {
  using std::chrono::milliseconds;
  // Tested before the platform, so a phone with animations disabled gets explicit zero durations
  // instead of nullopt, which would leave the toolkit's popup animation in place.
  if (animationsDisabled) return PopupStyle{milliseconds::zero(), milliseconds::zero()};
  if (VelmoLayout::isDesktop(target)) return PopupStyle{milliseconds(120), milliseconds(120)};
  return std::nullopt;
}

}  // namespace VelmoMenuMotion

}  // namespace velmo::theme
