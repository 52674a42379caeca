#pragma once

#include "core/theme/color_tokens.h"

#include <QFont>
#include <QString>

#include <array>

// The application's type scale. Every style is in "Inter"; a style's line is a fixed height of
// size × multiple, and the accessibility text scale factor multiplies every size (and so every line).
namespace velmo::theme {

inline constexpr const char* kFontFamily = "Inter";

enum class VelmoTextRole {
  displayLarge,
  displayMedium,
  displaySmall,
  headlineLarge,
  headlineMedium,
  headlineSmall,
  titleLarge,
  titleMedium,
  titleSmall,
  bodyLarge,
  bodyMedium,
  bodySmall,
  labelLarge,
  labelMedium,
  labelSmall,
};

struct VelmoTextStyle {
  VelmoTextRole role;
  const char* name;
  double size;            // logical pixels at text scale 1
  int weight;             // 100..900
  double letterSpacing;   // logical pixels, not scaled
  double lineMultiple;    // line height = size × lineMultiple
  QColor VelmoColorTokens::*colour;

  double scaledSize(double textScale) const { return size * textScale; }
  double lineHeight(double textScale) const { return size * textScale * lineMultiple; }
  // The style as a font: "Inter", the scaled size rounded to whole pixels, weight, letter spacing.
  QFont font(double textScale) const;
  // The same style with another size (unscaled; 0 keeps) and weight (0 keeps).
  VelmoTextStyle with(double newSize, int newWeight) const;
};

namespace VelmoTypography {
// The fifteen roles in the order of VelmoTextRole.
const std::array<VelmoTextStyle, 15>& build();
const VelmoTextStyle& style(VelmoTextRole role);
// The style named `name` ("bodyLarge", ...), or nullptr.
const VelmoTextStyle* find(const QString& name);
}  // namespace VelmoTypography

}  // namespace velmo::theme
