#pragma once

// The decisions of the appearance page and its colour picker, apart from any view: which form the
// theme mode selector takes, the accent presets, the picker's HSV arithmetic and the colours of
// its preview bubble.

#include "core/theme/color_tokens.h"
#include "core/theme/theme_settings.h"

#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>

namespace velmo::settings {

// The segmented button needs the room of three labels side by side; with less width, on a phone
// or with large text the options stand as a radio list.
inline constexpr double kSegmentedSelectorMinWidth = 440;
inline constexpr double kSegmentedSelectorMaxTextScale = 1.3;
bool useSegmentedThemeSelector(bool desktop, double availableWidth, double textScale);

struct AccentPreset {
  const char* name;  // also the colour-name key of the catalogue
  quint32 argb;
};
// The sixteen presets in their display order.
extern const std::array<AccentPreset, 16> kAccentPresets;
// The preset whose ARGB equals the custom accent exactly; none with the default accent.
std::optional<AccentPreset> selectedAccentPreset(const theme::ThemeSettings& settings);
std::optional<AccentPreset> accentPresetNamed(const QString& name);

// The picker's draft: hue in degrees (0 to 360), saturation, value and alpha (0 to 1).
struct HsvDraft {
  double hue = 0;
  double saturation = 0;
  double value = 0;
  double alpha = 1;
  bool operator==(const HsvDraft&) const = default;
};

HsvDraft hsvDraftOf(const QColor& colour);
// Hue 360 is the same colour as hue 0.
QColor colourOf(const HsvDraft& draft);
// The draft's hue at full saturation and value: the right end of the colour area.
QColor pureHue(double hue);
// The colour "Apply" gives: the draft's red, green and blue with the alpha of the initial colour.
QColor appliedColour(const HsvDraft& draft, const QColor& initial);

// Values rounded half away from zero: "360°", "100%".
QString hueText(double hue);
QString percentText(double fraction);

// The colour area: 128 high, the thumb a 20-pixel circle kept inside it.
inline constexpr double kColorAreaHeight = 128;
inline constexpr double kColorThumbSize = 20;
// The draft with saturation and value taken from a point of an area `width` wide (clamped).
HsvDraft draftAtPoint(const HsvDraft& draft, QPointF point, double width);
// The thumb's top-left corner for the draft in an area `width` wide.
QPointF thumbPosition(const HsvDraft& draft, double width);

// The colours of the preview sample under a theme built from the draft colour: the dark theme of
// the picker's palette when the active theme is dark, else the light one.
struct AccentPreviewColours {
  QColor background;
  QColor bubbleOutgoing;
  QColor onBubbleOutgoing;
  QColor textPrimary;
  QColor controlColor;
};
AccentPreviewColours accentPreviewColours(const QColor& draft, bool dark, theme::VelmoDarkPalette palette);

// The picker's bottom sheet: as wide as the window within the safe area's sides, its content 90 %
// of the window's height but never above the safe area's top, standing on the bottom edge (the
// actions keep clear of the bottom inset themselves).
inline constexpr double kSheetHeightFraction = 0.9;
QRectF accentSheetGeometry(QSizeF window, QMarginsF safeArea);

// Dragged down by its handle, the sheet follows the finger; let go, it closes when pulled past
// half its height or flung down fast enough, and settles back otherwise. A fling up always keeps it.
inline constexpr double kSheetDismissFraction = 0.5;
inline constexpr double kSheetFlingVelocity = 700;  // logical pixels per second
bool sheetDragDismisses(double offset, double sheetHeight, double velocity);

}  // namespace velmo::settings

namespace velmo::settings {

// The interface preview's cards: two columns from 760 pixels of width, else one, 20 apart.
inline constexpr double kPreviewTwoColumnWidth = 760;
inline constexpr double kPreviewCardGap = 20;
int previewColumnCount(double width);
double previewCardWidth(double width);

}  // namespace velmo::settings
