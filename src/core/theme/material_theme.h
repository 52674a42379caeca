#pragma once

#include "core/theme/color_tokens.h"
#include "core/theme/typography.h"

#include <optional>

// One built application theme: brightness, the final tokens (custom accent applied), the colour
// scheme, the control colour and the `VelmoTheme` record. Immutable once built.
namespace velmo::theme {

struct VelmoMaterialTheme {
  Brightness brightness = Brightness::light;
  VelmoColorTokens tokens;
  VelmoColorScheme scheme;
  QColor controlColor;
  VelmoTheme velmo;

  // The page background behind everything.
  const QColor& pageBackground() const { return tokens.background; }
  // The colour of a text role, taken from the final tokens.
  QColor textColor(VelmoTextRole role) const { return tokens.*(VelmoTypography::style(role).colour); }

  static VelmoMaterialTheme build(Brightness brightness, const VelmoColorTokens& tokens);
};

namespace VelmoAppTheme {
VelmoMaterialTheme light(const std::optional<QColor>& accent);
VelmoMaterialTheme dark(const std::optional<QColor>& accent, VelmoDarkPalette palette);
}  // namespace VelmoAppTheme

}  // namespace velmo::theme
