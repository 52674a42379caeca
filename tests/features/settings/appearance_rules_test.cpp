#include "features/settings/presentation/appearance_models.h"
#include "features/settings/presentation/appearance_rules.h"

#include "core/services/scroll_offsets.h"
#include "core/theme/material_theme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>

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
// The sheet keeps inside the safe area: its sides and top; the bottom inset is the actions' own.
TEST(AppearanceRules, SheetGeometryKeepsInsideTheSafeArea) {
  const struct {
    QSizeF window;
    QMarginsF safe;  // left, top, right, bottom
    QRectF box;
  } cases[] = {
      {{400, 800}, {}, {0, 80, 400, 720}},
      {{400, 801}, {}, {0, 80, 400, 721}},                       // 720.9 rounds to 721
      {{400, 800}, {0, 48, 0, 34}, {0, 80, 400, 720}},           // 90 % stays under the top inset
      {{400, 800}, {0, 120, 0, 0}, {0, 120, 400, 680}},          // a taller top inset cuts the sheet
      {{800, 400}, {44, 24, 44, 20}, {44, 40, 712, 360}},        // landscape cut-outs at the sides
      {{300, 100}, {0, 200, 0, 0}, {0, 100, 300, 0}},            // no room at all
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accentSheetGeometry(c.window, c.safe), c.box) << c.window.width() << "x" << c.window.height();
  }
}

TEST(AppearanceRules, SheetDragDismissesPastHalfOrOnAFlingDown) {
  const struct {
    double offset;
    double velocity;
    bool dismisses;
  } cases[] = {
      {360, 0, false},   {360.5, 0, true},  // half of a 720 sheet
      {10, 700, true},   {10, 699, false},  // a fling down closes from anywhere
      {600, -700, false},                   // a fling up keeps it however far it was pulled
      {600, -699, true},  {0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sheetDragDismisses(c.offset, 720, c.velocity), c.dismisses) << c.offset << " at " << c.velocity;
  }
  EXPECT_FALSE(sheetDragDismisses(10, 0, 0));  // a sheet without height never closes by offset
}

// Offsets belong to the key alone, or to an owner while it lives; a later owner at the same
// address never sees them.
TEST(ScrollOffsets, KeysOwnersAndExpiry) {
  services::ScrollOffsets offsets;
  EXPECT_EQ(offsets.read(QStringLiteral("timeline-a")), std::nullopt);
  offsets.write(QStringLiteral("timeline-a"), 420);
  offsets.write(QStringLiteral("timeline-b"), 0);
  EXPECT_EQ(offsets.read(QStringLiteral("timeline-a")), std::optional<double>(420));
  EXPECT_EQ(offsets.read(QStringLiteral("timeline-b")), std::optional<double>(0));
  offsets.write(QStringLiteral("timeline-a"), std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(offsets.read(QStringLiteral("timeline-a")), std::optional<double>(420));

  auto page = std::make_shared<int>(1);
  auto other = std::make_shared<int>(2);
  offsets.write(QStringLiteral("preview"), 300, page);
  EXPECT_EQ(offsets.read(QStringLiteral("preview"), page), std::optional<double>(300));
  EXPECT_EQ(offsets.read(QStringLiteral("preview"), other), std::nullopt);
  EXPECT_EQ(offsets.read(QStringLiteral("preview")), std::nullopt);
  page.reset();
  auto next = std::make_shared<int>(3);
  EXPECT_EQ(offsets.read(QStringLiteral("preview"), next), std::nullopt);
}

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
