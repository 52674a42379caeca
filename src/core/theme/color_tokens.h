#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>

// The application's colours: eighteen named tokens per palette (one light, three dark), the
// custom-accent derivation, the contrast rules that keep text readable on derived colours, the
// `VelmoTheme` record that controls read, and the Material colour scheme built from the tokens.
namespace velmo::theme {

enum class Brightness { light, dark };

// The dark palettes, in their stored order.
enum class VelmoDarkPalette { graphite = 0, mist = 1, plum = 2 };

// Reads "#RRGGBB" or "#RRGGBBAA" (alpha last). Only the first "#" is removed; any other length
// throws FormatError("Unsupported CSS color: " + text), non-hex digits throw a FormatError too.
QColor parseCssColor(const QString& text);

struct VelmoColorTokens {
  QColor background;
  QColor sidebar;
  QColor surface;
  QColor surfaceRaised;
  QColor field;
  QColor border;
  QColor textPrimary;
  QColor textSecondary;
  QColor textMuted;
  QColor accent;
  QColor onAccent;
  QColor accentSoft;
  QColor bubbleIncoming;
  QColor bubbleOutgoing;
  QColor onBubbleOutgoing;
  QColor danger;
  QColor warning;
  QColor surfaceTranslucent;

  struct Field {
    const char* name;
    QColor VelmoColorTokens::*member;
  };
  // The eighteen tokens in their fixed order.
  static const std::array<Field, 18> fields;

  static VelmoColorTokens light();
  static VelmoColorTokens dark(VelmoDarkPalette palette);

  // A copy with only the accent family replaced.
  VelmoColorTokens copyWith(const QColor& accent, const QColor& bubbleOutgoing, const QColor& onAccent,
                            const QColor& onBubbleOutgoing, const QColor& accentSoft) const;

  bool operator==(const VelmoColorTokens&) const = default;
};

// WCAG 2 contrast.
namespace VelmoContrast {
double luminance(const QColor& colour);
double ratio(const QColor& a, const QColor& b);
// Black or white, whichever contrasts more with the background; a tie gives black.
QColor foregroundOn(const QColor& background);
// The colour itself when it reaches 4.5 against the background, else foregroundOn(background).
QColor readableForeground(const QColor& colour, const QColor& background);
}  // namespace VelmoContrast

// `foreground` at `opacity` (rounded to an 8-bit alpha) composited source-over onto `background`.
QColor blendOnto(const QColor& foreground, double opacity, const QColor& background);

namespace VelmoAccentTheme {
// The tokens with the custom accent family derived from `accent`, or the tokens unchanged.
VelmoColorTokens apply(const std::optional<QColor>& accent, Brightness brightness, const VelmoColorTokens& tokens);
}  // namespace VelmoAccentTheme

// The accent made readable on the surface (both from the final tokens).
QColor controlColorFor(const VelmoColorTokens& tokens);

// Linear, channel-wise (alpha included) interpolation of two colours in 8-bit steps.
QColor lerpColor(const QColor& a, const QColor& b, double t);

// The record every control reads: tokens 1-10, the control colour, tokens 11-18.
struct VelmoTheme {
  QColor background;
  QColor sidebar;
  QColor surface;
  QColor surfaceRaised;
  QColor field;
  QColor border;
  QColor textPrimary;
  QColor textSecondary;
  QColor textMuted;
  QColor accent;
  QColor controlColor;
  QColor onAccent;
  QColor accentSoft;
  QColor bubbleIncoming;
  QColor bubbleOutgoing;
  QColor onBubbleOutgoing;
  QColor danger;
  QColor warning;
  QColor surfaceTranslucent;

  struct Field {
    const char* name;
    QColor VelmoTheme::*member;
  };
  static const std::array<Field, 19> fields;

  static VelmoTheme fromTokens(const VelmoColorTokens& tokens, const QColor& controlColor);
  // Interpolates towards `other`; without another record (an extension of a different kind) the
  // record itself is returned.
  VelmoTheme lerp(const VelmoTheme* other, double t) const;

  bool operator==(const VelmoTheme&) const = default;
};

// The Material 3 colour roles the application uses.
struct VelmoColorScheme {
  Brightness brightness = Brightness::light;
  QColor primary;
  QColor onPrimary;
  QColor primaryContainer;
  QColor onPrimaryContainer;
  QColor secondary;
  QColor onSecondary;
  QColor secondaryContainer;
  QColor onSecondaryContainer;
  QColor tertiary;
  QColor onTertiary;
  QColor tertiaryContainer;
  QColor onTertiaryContainer;
  QColor error;
  QColor onError;
  QColor errorContainer;
  QColor onErrorContainer;
  QColor surface;
  QColor onSurface;
  QColor onSurfaceVariant;
  QColor surfaceDim;
  QColor surfaceBright;
  QColor surfaceContainerLowest;
  QColor surfaceContainerLow;
  QColor surfaceContainer;
  QColor surfaceContainerHigh;
  QColor surfaceContainerHighest;
  QColor surfaceTint;
  QColor outline;
  QColor outlineVariant;
  QColor shadow;
  QColor scrim;
  QColor inverseSurface;
  QColor onInverseSurface;
  QColor inversePrimary;

  struct Field {
    const char* name;
    QColor VelmoColorScheme::*member;
  };
  static const std::array<Field, 34> fields;

  bool operator==(const VelmoColorScheme&) const = default;
};

// The scheme of the tokens: the accent, surface, text, outline and error roles come from the
// tokens; the roles no token gives (tertiary family, error containers, inverse roles, shadow,
// scrim) keep the Material 3 baseline values of the brightness.
VelmoColorScheme buildVelmoColorScheme(const VelmoColorTokens& tokens, Brightness brightness);

}  // namespace velmo::theme
