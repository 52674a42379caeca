/*
 * Holds the type scale as one constant table and turns its entries into fonts. Callers get
 * references or pointers into that table, by role or by name, then derive a variant using with()
 * or a QFont using font(). The QFont carries no line height, so text layout has to take that from
 * lineHeight().
 */
#include "core/theme/typography.h"

#include <algorithm>
#include <cmath>

namespace velmo::theme {

namespace {

constexpr double kLine = 1.42;

// Rows must stay in the order of VelmoTextRole, because style() uses the role as an index.
// Multiples written as fractions give whole line heights at scale 1: 14 × 20/14 is 20 pixels,
// while 14 × kLine is 19.88.
const std::array<VelmoTextStyle, 15> kScale = {{
    {VelmoTextRole::displayLarge, "displayLarge", 36, 700, 0, kLine, &VelmoColorTokens::textPrimary},
    {VelmoTextRole::displayMedium, "displayMedium", 32, 700, 0, kLine, &VelmoColorTokens::textPrimary},
    {VelmoTextRole::displaySmall, "displaySmall", 28, 600, 0, kLine, &VelmoColorTokens::textPrimary},
    {VelmoTextRole::headlineLarge, "headlineLarge", 25, 600, -0.7, kLine, &VelmoColorTokens::textPrimary},
    {VelmoTextRole::headlineMedium, "headlineMedium", 25, 600, -0.7, kLine, &VelmoColorTokens::textPrimary},
    {VelmoTextRole::headlineSmall, "headlineSmall", 21, 600, -0.4, kLine, &VelmoColorTokens::textPrimary},
    {VelmoTextRole::titleLarge, "titleLarge", 30, 700, -1.0, kLine, &VelmoColorTokens::textPrimary},
    {VelmoTextRole::titleMedium, "titleMedium", 16, 600, 0, kLine, &VelmoColorTokens::textPrimary},
    {VelmoTextRole::titleSmall, "titleSmall", 14, 600, 0, kLine, &VelmoColorTokens::textPrimary},
    {VelmoTextRole::bodyLarge, "bodyLarge", 14, 400, 0, 20.0 / 14.0, &VelmoColorTokens::textPrimary},
    {VelmoTextRole::bodyMedium, "bodyMedium", 14, 400, 0, 20.0 / 14.0, &VelmoColorTokens::textSecondary},
    {VelmoTextRole::bodySmall, "bodySmall", 12, 400, 0, kLine, &VelmoColorTokens::textSecondary},
    {VelmoTextRole::labelLarge, "labelLarge", 14, 500, 0, kLine, &VelmoColorTokens::textPrimary},
    {VelmoTextRole::labelMedium, "labelMedium", 11, 400, 0, 16.0 / 11.0, &VelmoColorTokens::textSecondary},
    {VelmoTextRole::labelSmall, "labelSmall", 12, 400, 0, 17.0 / 12.0, &VelmoColorTokens::textMuted},
}};

}  // namespace

QFont VelmoTextStyle::font(double textScale) const {
  QFont f(QString::fromLatin1(kFontFamily));
  // Halves round up, so size 14 at scale 1.25 is 17.5 and becomes 18. The lower bound of 1 is
  // there because QFont rejects a pixel size of zero or less.
  f.setPixelSize(std::max(1, int(std::lround(scaledSize(textScale)))));
  f.setWeight(QFont::Weight(weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

VelmoTextStyle VelmoTextStyle::with(double newSize, int newWeight) const {
  VelmoTextStyle copy = *this;
  // The line multiple is kept, so the line height follows the new size.
  if (newSize > 0) copy.size = newSize;
  if (newWeight > 0) copy.weight = newWeight;
  return copy;
}

namespace VelmoTypography {

const std::array<VelmoTextStyle, 15>& build() { return kScale; }

const VelmoTextStyle& style(VelmoTextRole role) { return kScale[std::size_t(role)]; }

// The comparison is case-sensitive, and a found pointer stays valid while the program runs.
const VelmoTextStyle* find(const QString& name) {
  for (const VelmoTextStyle& s : kScale) {
    if (name == QLatin1String(s.name)) return &s;
  }
  return nullptr;
}

}  // namespace VelmoTypography

}  // namespace velmo::theme
