/*
 * Assembles a complete theme value from a palette, a brightness and an optional custom accent. The
 * light and dark entry points choose the tokens, and a shared helper adapts them before the build
 * step.
 */
#include "core/theme/material_theme.h"

namespace velmo::theme {

VelmoMaterialTheme VelmoMaterialTheme::build(Brightness brightness, const VelmoColorTokens& tokens) {
  VelmoMaterialTheme theme;
  theme.brightness = brightness;
  theme.tokens = tokens;
  theme.scheme = buildVelmoColorScheme(tokens, brightness);
  theme.controlColor = controlColorFor(tokens);
  theme.velmo = VelmoTheme::fromTokens(tokens, theme.controlColor);
  return theme;
}

namespace VelmoAppTheme {

namespace {
VelmoMaterialTheme buildTheme(const std::optional<QColor>& accent, Brightness brightness, const VelmoColorTokens& tokens) {
  // The accent is applied before build, so the scheme, control colour and record all derive from
  // the customised tokens.
  return VelmoMaterialTheme::build(brightness, VelmoAccentTheme::apply(accent, brightness, tokens));
}
}  // namespace

VelmoMaterialTheme light(const std::optional<QColor>& accent) {
  return buildTheme(accent, Brightness::light, VelmoColorTokens::light());
}

VelmoMaterialTheme dark(const std::optional<QColor>& accent, VelmoDarkPalette palette) {
  return buildTheme(accent, Brightness::dark, VelmoColorTokens::dark(palette));
}

}  // namespace VelmoAppTheme

}  // namespace velmo::theme
