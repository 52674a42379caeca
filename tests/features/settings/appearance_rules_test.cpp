#include "features/settings/presentation/appearance_models.h"
#include "features/settings/presentation/appearance_rules.h"

#include "core/theme/material_theme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace velmo::settings {
namespace {

using theme::ThemePreference;
using theme::ThemeSettings;
using theme::VelmoDarkPalette;

TEST(AppearanceRules, ThemeSelectorFormByPlatformWidthAndTextScale) {
  const struct {
    bool desktop;
    double width;
    double scale;
    bool segmented;
  } cases[] = {
      {true, 440, 1.3, true},  {true, 1000, 1.0, true}, {true, 439, 1.0, false},
      {true, 440, 1.31, false}, {false, 440, 1.0, false}, {false, 1000, 1.0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(useSegmentedThemeSelector(c.desktop, c.width, c.scale), c.segmented)
        << c.desktop << " " << c.width << " " << c.scale;
  }
}

TEST(AppearanceRules, PresetsSelectedOnlyByExactArgb) {
  ASSERT_EQ(kAccentPresets.size(), 16u);
  EXPECT_STREQ(kAccentPresets.front().name, "lavender");
  EXPECT_STREQ(kAccentPresets.back().name, "indigo");
  const struct {
    std::optional<quint32> accent;
    const char* selected;  // null: none
  } cases[] = {
      {std::nullopt, nullptr},
      {0xFF8FD4CEu, "teal"},
      {0xFF8FD4CFu, nullptr},  // one step off teal
      {0x808FD4CEu, nullptr},  // teal's colour with another alpha
      {0xFFA8B3EDu, "indigo"},
  };
  for (const auto& c : cases) {
    const std::optional<AccentPreset> preset = selectedAccentPreset(ThemeSettings{.customAccentArgb = c.accent});
    ASSERT_EQ(preset.has_value(), c.selected != nullptr) << (c.accent ? *c.accent : 0);
    if (c.selected) {
      EXPECT_STREQ(preset->name, c.selected);
    }
  }
  EXPECT_EQ(accentPresetNamed(QStringLiteral("teal"))->argb, 0xFF8FD4CEu);
  EXPECT_FALSE(accentPresetNamed(QStringLiteral("Teal")).has_value());
}

TEST(AppearanceRules, ValueTextsRoundHalvesAwayFromZero) {
  const struct {
    double hue;
    const char* text;
  } hues[] = {{0, "0°"}, {359.5, "360°"}, {360, "360°"}, {12.5, "13°"}, {12.49, "12°"}};
  for (const auto& c : hues) EXPECT_EQ(hueText(c.hue), QString::fromUtf8(c.text)) << c.hue;
  const struct {
    double fraction;
    const char* text;
  } percents[] = {{0, "0%"}, {1, "100%"}, {0.005, "1%"}, {0.125, "13%"}, {0.994, "99%"}, {0.995, "100%"}};
  for (const auto& c : percents) EXPECT_EQ(percentText(c.fraction), QString::fromUtf8(c.text)) << c.fraction;
}

TEST(AppearanceRules, HsvRoundTripsAndHueEnds) {
  // An achromatic colour has no hue: the draft starts at 0.
  EXPECT_EQ(hsvDraftOf(QColor(128, 128, 128)).hue, 0);
  EXPECT_EQ(hsvDraftOf(QColor(Qt::white)), (HsvDraft{0, 0, 1, 1}));
  // Hue 360 is red, like hue 0.
  EXPECT_EQ(colourOf({360, 1, 1, 1}).toRgb(), QColor(Qt::red));
  EXPECT_EQ(pureHue(360).toRgb(), QColor(Qt::red));
  EXPECT_EQ(pureHue(120).toRgb(), QColor(Qt::green));
  for (quint32 argb : {0xFF8FD4CEu, 0xFFE8AAC1u, 0xFF78C7FFu}) {
    const QColor colour = QColor::fromRgba(argb);
    EXPECT_EQ(appliedColour(hsvDraftOf(colour), colour).rgba(), argb);
  }
  // "Apply" keeps the initial alpha whatever the draft's.
  const QColor translucent = QColor::fromRgba(0x40112233u);
  EXPECT_EQ(appliedColour(HsvDraft{0, 1, 1, 1}, translucent).rgba(), 0x40FF0000u);
}

TEST(AppearanceRules, ColorAreaClampsValuesAndThumb) {
  const HsvDraft start{200, 0.5, 0.5, 1};
  const double width = 300;
  const struct {
    QPointF point;
    double saturation;
    double value;
    QPointF thumb;
  } cases[] = {
      {{150, 64}, 0.5, 0.5, {140, 54}},
      {{-40, -30}, 0, 1, {0, 0}},        // beyond the top left
      {{400, 500}, 1, 0, {280, 108}},    // beyond the bottom right
      {{300, 128}, 1, 0, {280, 108}},    // the corner itself
      {{3, 125}, 0.01, 3.0 / 128, {0, 108}},
  };
  for (const auto& c : cases) {
    const HsvDraft next = draftAtPoint(start, c.point, width);
    EXPECT_DOUBLE_EQ(next.saturation, c.saturation) << c.point.x();
    EXPECT_DOUBLE_EQ(next.value, c.value) << c.point.y();
    EXPECT_EQ(next.hue, start.hue);
    EXPECT_EQ(next.alpha, start.alpha);
    EXPECT_EQ(thumbPosition(next, width), c.thumb) << c.point.x() << "," << c.point.y();
  }
  // Narrower than the thumb: it stays at the left edge.
  EXPECT_EQ(thumbPosition({0, 1, 1, 1}, 12).x(), 0);
}

TEST(AppearanceRules, PreviewColoursComeFromTheThemeOfTheDraft) {
  const QColor draft = QColor::fromRgba(0xFFE8AAC1u);
  const AccentPreviewColours light = accentPreviewColours(draft, false, VelmoDarkPalette::plum);
  const theme::VelmoMaterialTheme lightTheme = theme::VelmoAppTheme::light(draft);
  EXPECT_EQ(light.background, lightTheme.velmo.background);
  EXPECT_EQ(light.bubbleOutgoing, lightTheme.velmo.bubbleOutgoing);
  EXPECT_EQ(light.onBubbleOutgoing, lightTheme.velmo.onBubbleOutgoing);
  for (VelmoDarkPalette palette : {VelmoDarkPalette::graphite, VelmoDarkPalette::mist, VelmoDarkPalette::plum}) {
    const AccentPreviewColours dark = accentPreviewColours(draft, true, palette);
    const theme::VelmoMaterialTheme darkTheme = theme::VelmoAppTheme::dark(draft, palette);
    EXPECT_EQ(dark.background, darkTheme.velmo.background) << int(palette);
    EXPECT_EQ(dark.bubbleOutgoing, darkTheme.velmo.bubbleOutgoing) << int(palette);
    EXPECT_EQ(dark.textPrimary, darkTheme.velmo.textPrimary) << int(palette);
    EXPECT_NE(dark.bubbleOutgoing, light.bubbleOutgoing);
  }
  // A different draft changes the bubble.
  EXPECT_NE(accentPreviewColours(QColor(0x78, 0xC7, 0xFF), true, VelmoDarkPalette::mist).bubbleOutgoing,
            accentPreviewColours(draft, true, VelmoDarkPalette::mist).bubbleOutgoing);
}

TEST(AppearanceRules, PreviewCardColumns) {
  const struct {
    double width;
    int columns;
    double card;
  } cases[] = {{760, 2, 370}, {759, 1, 759}, {1000, 2, 490}, {320, 1, 320}};
  for (const auto& c : cases) {
    EXPECT_EQ(previewColumnCount(c.width), c.columns) << c.width;
    EXPECT_DOUBLE_EQ(previewCardWidth(c.width), c.card) << c.width;
  }
}

// The picker's model: sliders and the area replace the draft, the preview follows the draft and
// the palette, and the result keeps the initial alpha.
TEST(AccentPicker, DraftFollowsSlidersAreaAndPreview) {
  AccentPickerModel picker;
  picker.setAreaWidth(200);
  picker.start(QColor::fromRgba(0xFF8FD4CEu));
  const QColor startBubble = picker.previewBubble();
  QSignalSpy changed(&picker, &AccentPickerModel::draftChanged);

  picker.setHueFraction(1.0);
  EXPECT_EQ(picker.hue(), 360);
  EXPECT_EQ(picker.hueText(), QStringLiteral("360°"));
  picker.setSaturation(1.5);
  EXPECT_EQ(picker.saturationText(), QStringLiteral("100%"));
  picker.setBrightness(0.505);
  EXPECT_EQ(picker.brightnessText(), QStringLiteral("51%"));
  picker.pickAt(-10, 400);
  EXPECT_EQ(picker.saturation(), 0);
  EXPECT_EQ(picker.brightness(), 0);
  EXPECT_EQ(picker.thumbX(), 0);
  EXPECT_EQ(picker.thumbY(), 108);
  EXPECT_EQ(picker.hue(), 360);  // the area keeps the hue
  EXPECT_GE(changed.count(), 4);

  picker.pickAt(200, 0);  // red at full strength
  EXPECT_EQ(picker.result().rgba(), 0xFFFF0000u);
  EXPECT_NE(picker.previewBubble(), startBubble);
  const QColor lightBubble = picker.previewBubble();
  picker.setDark(true);
  picker.setDarkPalette(QStringLiteral("plum"));
  EXPECT_EQ(picker.previewBubble(),
            theme::VelmoAppTheme::dark(QColor(Qt::red), VelmoDarkPalette::plum).velmo.bubbleOutgoing);
  EXPECT_NE(picker.previewBubble(), lightBubble);
}

}  // namespace
}  // namespace velmo::settings
