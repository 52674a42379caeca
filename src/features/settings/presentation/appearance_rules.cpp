/*
 * The arithmetic and colour choices behind the appearance page live here as free functions that
 * keep no state between calls. In the picker a colour becomes an HsvDraft, draftAtPoint rewrites
 * its saturation and value, and colourOf, thumbPosition and appliedColour turn the draft back into
 * a colour or a position. Input is clamped on the way into a colour, so a draft slightly out of
 * range still gives a valid one.
 */
#include "features/settings/presentation/appearance_rules.h"

#include "core/theme/material_theme.h"

#include <algorithm>
#include <cmath>

namespace velmo::settings {

bool useSegmentedThemeSelector(bool desktop, double availableWidth, double textScale) {
  // All three conditions must hold, and both limits are inclusive: 440 wide at text scale 1.3
  // still gets the segmented form.
  return desktop && availableWidth >= kSegmentedSelectorMinWidth && textScale <= kSegmentedSelectorMaxTextScale;
}

const std::array<AccentPreset, 16> kAccentPresets{{
    {"lavender", 0xFFC4B5E8u},
    {"lilac", 0xFFCEBFE8u},
    {"orchid", 0xFFD5B6E0u},
    {"mauve", 0xFFB8AAD9u},
    {"rose", 0xFFE8AAC1u},
    {"coral", 0xFFF0A69Au},
    {"peach", 0xFFF2C2A0u},
    {"amber", 0xFFE6BB78u},
    {"gold", 0xFFE8D486u},
    {"lime", 0xFFC5D994u},
    {"sage", 0xFFACC9AAu},
    {"mint", 0xFFA6DEC4u},
    {"teal", 0xFF8FD4CEu},
    {"sky", 0xFF9CDCECu},
    {"blue", 0xFF78C7FFu},
    {"indigo", 0xFFA8B3EDu},
}};

std::optional<AccentPreset> selectedAccentPreset(const theme::ThemeSettings& settings) {
  if (!settings.customAccentArgb) return std::nullopt;
  for (const AccentPreset& preset : kAccentPresets) {
    // The comparison covers the alpha byte too, so a preset's colour with a different alpha counts
    // as a custom one.
    if (preset.argb == *settings.customAccentArgb) return preset;
  }
  return std::nullopt;
}

std::optional<AccentPreset> accentPresetNamed(const QString& name) {
  for (const AccentPreset& preset : kAccentPresets) {
    if (name == QLatin1String(preset.name)) return preset;
  }
  return std::nullopt;
}

namespace {

double clamp01(double value) {
  // std::clamp would let NaN through, so it is caught first; infinity also becomes 0, not 1.
  if (!std::isfinite(value)) return 0;
  return std::clamp(value, 0.0, 1.0);
}

// QColor takes the hue as a fraction of the turn; 360° is the same colour as 0°.
float hueFraction(double hue) {
  // Hues are clamped, not wrapped: 90 gives 0.25, while 400 is held at 360 and so ends up as 0.
  const double turns = std::clamp(std::isfinite(hue) ? hue : 0.0, 0.0, 360.0) / 360.0;
  return float(turns >= 1.0 ? 0.0 : turns);
}

}  // namespace

HsvDraft hsvDraftOf(const QColor& colour) {
  float h = 0;
  float s = 0;
  float v = 0;
  float a = 1;
  colour.toHsv().getHsvF(&h, &s, &v, &a);
  // An achromatic colour has no hue (-1): start the hue slider at its left end.
  return {.hue = h < 0 ? 0.0 : double(h) * 360.0, .saturation = s, .value = v, .alpha = a};
}

QColor colourOf(const HsvDraft& draft) {
  return QColor::fromHsvF(hueFraction(draft.hue), float(clamp01(draft.saturation)), float(clamp01(draft.value)),
                          float(clamp01(draft.alpha)));
}

QColor pureHue(double hue) { return QColor::fromHsvF(hueFraction(hue), 1.0f, 1.0f, 1.0f); }

QColor appliedColour(const HsvDraft& draft, const QColor& initial) {
  QColor rgb = colourOf(draft).toRgb();
  // The draft's own alpha is overwritten here; only its red, green and blue reach the result.
  rgb.setAlpha(initial.alpha());
  return rgb;
}

QString hueText(double hue) { return QString::number(qint64(std::round(hue))) + QChar(0x00B0); }

QString percentText(double fraction) { return QString::number(qint64(std::round(fraction * 100))) + QLatin1Char('%'); }

HsvDraft draftAtPoint(const HsvDraft& draft, QPointF point, double width) {
  HsvDraft next = draft;
  // A zero width, as before layout, would divide by zero and gives saturation 0 instead. Hue and
  // alpha stay as they were in the draft.
  next.saturation = width > 0 ? clamp01(point.x() / width) : 0;
  // y grows downwards while value is highest at the top: y = 32 of 128 gives 0.75.
  next.value = clamp01(1 - point.y() / kColorAreaHeight);
  return next;
}

QPointF thumbPosition(const HsvDraft& draft, double width) {
  // Narrower than the thumb: it sits at the left edge.
  const double maxX = std::max(0.0, width - kColorThumbSize);
  // Half the thumb is subtracted to centre it on the point, then it is kept inside: at width 200,
  // saturation 0.5 gives x = 90, and saturation 1 gives 190, held at 180.
  const double x = std::clamp(draft.saturation * width - kColorThumbSize / 2, 0.0, maxX);
  const double y = std::clamp((1 - draft.value) * kColorAreaHeight - kColorThumbSize / 2, 0.0,
                              kColorAreaHeight - kColorThumbSize);
  return {x, y};
}

AccentPreviewColours accentPreviewColours(const QColor& draft, bool dark, theme::VelmoDarkPalette palette) {
  const theme::VelmoMaterialTheme built =
      dark ? theme::VelmoAppTheme::dark(draft, palette) : theme::VelmoAppTheme::light(draft);
  return {.background = built.velmo.background,
          .bubbleOutgoing = built.velmo.bubbleOutgoing,
          .onBubbleOutgoing = built.velmo.onBubbleOutgoing,
          .textPrimary = built.velmo.textPrimary,
          .controlColor = built.velmo.controlColor};
}

QRectF accentSheetGeometry(QSizeF window, QMarginsF safeArea) {
  const double width = std::max(0.0, window.width() - safeArea.left() - safeArea.right());
  const double room = std::max(0.0, window.height() - safeArea.top());
  // A window 800 high with a top inset of 24 gives 720; with an inset of 100 only 700 is left, and
  // that wins.
  const double height = std::min(std::round(window.height() * kSheetHeightFraction), room);
  return {safeArea.left(), window.height() - height, width, height};
}

bool sheetDragDismisses(double offset, double sheetHeight, double velocity) {
  // Speed is judged before distance, so a quick flick down closes the sheet even after a short
  // drag.
  if (velocity >= kSheetFlingVelocity) return true;
  if (velocity <= -kSheetFlingVelocity) return false;
  return sheetHeight > 0 && offset > sheetHeight * kSheetDismissFraction;
}

}  // namespace velmo::settings

namespace velmo::settings {

int previewColumnCount(double width) { return width >= kPreviewTwoColumnWidth ? 2 : 1; }

double previewCardWidth(double width) {
  const int columns = previewColumnCount(width);
  // The gaps are taken off before dividing: 800 wide gives two cards of 390, 700 gives one of 700.
  return std::max(0.0, (width - (columns - 1) * kPreviewCardGap) / columns);
}

}  // namespace velmo::settings
