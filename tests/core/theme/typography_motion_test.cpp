/*
 * Pins the type scale, the desktop and touch layout rule and the animation durations to exact
 * numbers. A text style takes a text scale and derives its size, line height and QFont from it,
 * while the theme supplies the colour for the style's role. Layout depends on the target platform
 * alone; menu motion depends on the platform and on whether animations are disabled.
 */
#include "core/theme/layout_motion.h"
#include "core/theme/material_theme.h"
#include "core/theme/typography.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace velmo::theme;
using std::chrono::milliseconds;

TEST(Typography, TypeScaleInInterWithFixedLineHeights) {
  struct Row {
    const char* role;
    double size;
    int weight;
    double letterSpacing;
    double lineHeight;  // px at text scale 1
    const char* colourToken;
  };
  // The rows must stay in the order of the VelmoTextRole values, because the loop compares each
  // role's number with its index. Most line heights are 1.42 times the size; bodyLarge,
  // bodyMedium, labelMedium and labelSmall have their own pixel heights.
  const Row rows[] = {
      {"displayLarge", 36, 700, 0, 36 * 1.42, "textPrimary"},
      {"displayMedium", 32, 700, 0, 32 * 1.42, "textPrimary"},
      {"displaySmall", 28, 600, 0, 28 * 1.42, "textPrimary"},
      {"headlineLarge", 25, 600, -0.7, 25 * 1.42, "textPrimary"},
      {"headlineMedium", 25, 600, -0.7, 25 * 1.42, "textPrimary"},
      {"headlineSmall", 21, 600, -0.4, 21 * 1.42, "textPrimary"},
      {"titleLarge", 30, 700, -1.0, 30 * 1.42, "textPrimary"},
      {"titleMedium", 16, 600, 0, 16 * 1.42, "textPrimary"},
      {"titleSmall", 14, 600, 0, 14 * 1.42, "textPrimary"},
      {"bodyLarge", 14, 400, 0, 20, "textPrimary"},
      {"bodyMedium", 14, 400, 0, 20, "textSecondary"},
      {"bodySmall", 12, 400, 0, 12 * 1.42, "textSecondary"},
      {"labelLarge", 14, 500, 0, 14 * 1.42, "textPrimary"},
      {"labelMedium", 11, 400, 0, 16, "textSecondary"},
      {"labelSmall", 12, 400, 0, 17, "textMuted"},
  };
  const auto& scale = VelmoTypography::build();
  // Fatal on purpose: the loop indexes rows by the scale's length, so a longer scale would read
  // past the end of the table.
  ASSERT_EQ(scale.size(), std::size(rows));
  // Colours are compared with the tokens of this same theme, so the test fixes which token a role
  // uses and not the token's colour.
  const VelmoMaterialTheme theme = VelmoAppTheme::dark(std::nullopt, VelmoDarkPalette::mist);
  for (std::size_t i = 0; i < scale.size(); ++i) {
    const Row& row = rows[i];
    const VelmoTextStyle& style = scale[i];
    SCOPED_TRACE(row.role);
    EXPECT_STREQ(style.name, row.role);
    EXPECT_EQ(std::size_t(style.role), i);
    EXPECT_EQ(style.size, row.size);
    EXPECT_EQ(style.weight, row.weight);
    EXPECT_DOUBLE_EQ(style.letterSpacing, row.letterSpacing);
    // Compared with a tolerance because a height such as 20 for size 14 can come from a multiple
    // that has no exact binary form.
    EXPECT_NEAR(style.lineHeight(1.0), row.lineHeight, 1e-9);
    const QFont font = style.font(1.0);
    EXPECT_EQ(font.family(), QStringLiteral("Inter"));
    EXPECT_EQ(font.pixelSize(), int(row.size));
    EXPECT_EQ(font.weight(), row.weight);
    EXPECT_NEAR(font.letterSpacing(), row.letterSpacing, 1.0 / 64);  // QFont keeps 1/64 px steps
    EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
    // Finds the token by its name in the field table. The entry holds a pointer to member, which
    // then reads that token's colour out of the theme.
    const auto* token = std::find_if(VelmoColorTokens::fields.begin(), VelmoColorTokens::fields.end(),
                                     [&](const auto& f) { return qstrcmp(f.name, row.colourToken) == 0; });
    ASSERT_NE(token, VelmoColorTokens::fields.end());
    EXPECT_EQ(theme.textColor(style.role), theme.tokens.*(token->member));
    // Compares addresses, so find must return the entry of the same table that build refers to,
    // not a copy.
    EXPECT_EQ(VelmoTypography::find(QString::fromLatin1(row.role)), &style);
  }
  EXPECT_EQ(VelmoTypography::find(QStringLiteral("bodyHuge")), nullptr);
}

TEST(Typography, TextScaleMultipliesEverySizeAndLine) {
  struct Case {
    VelmoTextRole role;
    double scale;
    double size;
    int pixelSize;
    double lineHeight;
  };
  // In the first row 14 * 1.3 = 18.2, which becomes an 18 px font, and the line height is 20 * 1.3
  // = 26. The exact scaled size stays fractional; only the font's pixel size is rounded, as with
  // 30.6 to 31.
  const Case cases[] = {
      {VelmoTextRole::bodyLarge, 1.3, 18.2, 18, 26.0},
      {VelmoTextRole::labelSmall, 2.0, 24.0, 24, 34.0},
      {VelmoTextRole::labelMedium, 1.5, 16.5, 17, 24.0},  // pixel sizes round half away from zero
      {VelmoTextRole::displayLarge, 0.85, 30.6, 31, 36 * 0.85 * 1.42},
  };
  for (const Case& c : cases) {
    const VelmoTextStyle& style = VelmoTypography::style(c.role);
    SCOPED_TRACE(style.name);
    EXPECT_NEAR(style.scaledSize(c.scale), c.size, 1e-9);
    EXPECT_EQ(style.font(c.scale).pixelSize(), c.pixelSize);
    EXPECT_NEAR(style.lineHeight(c.scale), c.lineHeight, 1e-9);
    EXPECT_NEAR(style.font(c.scale).letterSpacing(), style.letterSpacing, 1.0 / 64);  // spacing is not scaled
  }
  // A variant keeps the role's multiple; zero keeps size and weight.
  const VelmoTextStyle small = VelmoTypography::style(VelmoTextRole::labelSmall).with(10, 0);
  EXPECT_EQ(small.size, 10);
  EXPECT_EQ(small.weight, 400);
  // labelSmall is 12 px on a 17 px line, so at 10 px the line is 10 * 17 / 12, about 14.17.
  EXPECT_NEAR(small.lineHeight(1.0), 10 * 17.0 / 12.0, 1e-9);
  EXPECT_EQ(VelmoTypography::style(VelmoTextRole::labelMedium).with(0, 700).size, 11);
}

TEST(LayoutMotion, DesktopFollowsThePlatformAndSetsTheActionTarget) {
  using velmo::platform::TargetPlatform;
  const std::pair<TargetPlatform, bool> cases[] = {
      {TargetPlatform::Windows, true}, {TargetPlatform::Macos, true}, {TargetPlatform::Linux, true},
      {TargetPlatform::Android, false}, {TargetPlatform::Ios, false}, {TargetPlatform::Fuchsia, false},
  };
  for (const auto& [platform, desktop] : cases) {
    EXPECT_EQ(VelmoLayout::isDesktop(platform), desktop);
    // Desktop platforms get a 40 px target and the others 48, so a platform put in the wrong group
    // fails both checks.
    EXPECT_EQ(VelmoLayout::actionTarget(platform), desktop ? 40 : 48);
  }
}

TEST(LayoutMotion, DisabledAnimationsMakeEveryDurationZero) {
  // With animations on, the duration must pass through unchanged, including 0 and long values:
  // there is no clamping.
  for (int ms : {0, 1, 120, 160, 200, 280, 10000}) {
    EXPECT_EQ(VelmoMotion::effective(milliseconds(ms), false), milliseconds(ms));
    EXPECT_EQ(VelmoMotion::effective(milliseconds(ms), true), milliseconds::zero());
  }
  EXPECT_EQ(VelmoMotion::kThemeChange, milliseconds(200));

  using velmo::platform::TargetPlatform;
  using Style = VelmoMenuMotion::PopupStyle;
  struct Case {
    TargetPlatform platform;
    bool disabled;
    // No value leaves the popup animation to the toolkit, whereas a style of zero durations
    // replaces it with none. The distinction matters on mobile: Android with animations on gives
    // no style, but iOS with them disabled must give zeros, so the disabled flag is decided before
    // the platform.
    std::optional<Style> style;
  };
  const Case cases[] = {
      {TargetPlatform::Linux, false, Style{milliseconds(120), milliseconds(120)}},
      {TargetPlatform::Windows, true, Style{milliseconds(0), milliseconds(0)}},
      {TargetPlatform::Android, false, std::nullopt},  // the toolkit's own popup animation
      {TargetPlatform::Ios, true, Style{milliseconds(0), milliseconds(0)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VelmoMenuMotion::popupStyle(c.platform, c.disabled), c.style)
        << velmo::platform::targetPlatformName(c.platform).toStdString() << " disabled=" << c.disabled;
  }
}
