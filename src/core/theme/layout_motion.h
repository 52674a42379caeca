#pragma once

#include "core/platform/target_platform.h"

#include <chrono>
#include <optional>

// Layout and motion rules every screen shares.
namespace velmo::theme {

using platform::TargetPlatform;

namespace VelmoLayout {
// Windows, macOS and Linux are desktop platforms; Android, iOS and Fuchsia are not.
bool isDesktop(TargetPlatform platform);
// Minimum side of a square action target: 40 on desktop, 48 on mobile.
int actionTarget(TargetPlatform platform);
}  // namespace VelmoLayout

namespace VelmoMotion {
// Zero when the platform asks to disable animations, else the duration itself.
std::chrono::milliseconds effective(std::chrono::milliseconds duration, bool animationsDisabled);
// The theme change cross-fade (linear).
inline constexpr std::chrono::milliseconds kThemeChange{200};
}  // namespace VelmoMotion

namespace VelmoMenuMotion {
struct PopupStyle {
  std::chrono::milliseconds enter;
  std::chrono::milliseconds exit;
  bool operator==(const PopupStyle&) const = default;
};
// Zero durations when animations are disabled (on every platform), 120 ms both ways on desktop,
// and none on mobile, where the toolkit's default popup animation applies.
std::optional<PopupStyle> popupStyle(TargetPlatform platform, bool animationsDisabled);
}  // namespace VelmoMenuMotion

}  // namespace velmo::theme
