/*
 * Parses CSS colour texts into palettes of tokens and derives the other colours from them. A
 * palette comes from light() or dark(); VelmoAccentTheme::apply can then replace its
 * accent-related tokens, choosing foregrounds by contrast ratio. The finished tokens feed two
 * outputs: a VelmoTheme, which also takes a control colour and can be interpolated, and a
 * Material-style VelmoColorScheme. The `fields` tables tie names to members, and their order
 * matters where palettes are read by index.
 */
#include "core/theme/color_tokens.h"

#include "core/errors/errors.h"

#include <algorithm>
#include <cmath>

namespace velmo::theme {

namespace {

// Palettes are written as CSS texts in token order and parsed when a palette is built.
using PaletteText = std::array<const char*, 18>;

// The last entry has eight digits with the alpha at the end. In all four palettes it is the third
// entry, the surface, at alpha F2 (242 of 255), so a changed surface needs its translucent form
// changed too.
constexpr PaletteText kLight = {
    "#F2F5F0", "#E9EEE8", "#FFFFFF", "#EDF2EC", "#EDF2EC", "#D8E1D7", "#1D2C23", "#566B5C", "#61766A",
    "#276647", "#FFFFFF", "#DDEBE0", "#FFFFFF", "#D6E8D7", "#476D50", "#AE3A36", "#7E5C1C", "#FFFFFFF2",
};
constexpr PaletteText kGraphite = {
    "#181719", "#141315", "#201F22", "#29272C", "#29272C", "#3C3741", "#F0EDF4", "#BBB5C2", "#9B92A5",
    "#C4B5E8", "#2B1D45", "#393146", "#2B282F", "#453953", "#D8CCE6", "#FFABA6", "#E6C27E", "#201F22F2",
};
constexpr PaletteText kMist = {
    "#201E22", "#1B191E", "#28252B", "#322E36", "#302C34", "#48414E", "#F2EEF4", "#C2BAC9", "#A69AAE",
    "#CEBFE8", "#30233E", "#443A50", "#343038", "#51445E", "#E2D5EC", "#FFABA6", "#E6C27E", "#28252BF2",
};
constexpr PaletteText kPlum = {
    "#19161B", "#151217", "#231E26", "#2E2732", "#2E2732", "#42384A", "#F4EDF4", "#C3B5C7", "#A291AC",
    "#D5B6E0", "#35213E", "#423049", "#302735", "#50395B", "#E4CFEA", "#FFABA6", "#E6C27E", "#231E26F2",
};

// Text i goes to the member in VelmoColorTokens::fields[i], so both lists must keep the same
// order: swapping two entries in one of them still compiles and gives wrong colours. A malformed
// text makes parseCssColor throw FormatError, and no palette is returned.
VelmoColorTokens buildPalette(const PaletteText& texts) {
  VelmoColorTokens tokens;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    tokens.*(VelmoColorTokens::fields[i].member) = parseCssColor(QString::fromLatin1(texts[i]));
  }
  return tokens;
}

// QColor::fromRgb takes alpha last, while here it is the top byte: 0xF2201F22 gives red 32, green
// 31, blue 34, alpha 242.
QColor fromArgb(quint32 argb) {
  return QColor::fromRgb(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24));
}

// Undoes the sRGB transfer curve for a channel in 0..1, with a straight segment near black. A
// channel of 0.5 gives about 0.214, which is why luminance cannot be averaged from the raw
// channels.
double linearChannel(double c) {
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Rounds to the nearest step: 10 to 20 at t = 0.25 is 12.5, so 13. The clamp matters when t leaves
// 0..1: 200 to 250 at t = 1.5 would be 275 and becomes 255.
int lerpChannel(int a, int b, double t) {
  return std::clamp(int(std::lround(a + (b - a) * t)), 0, 255);
}

// Material 3 baseline values for the roles that no token provides.
struct BaselineRoles {
  const char* tertiary;
  const char* onTertiary;
  const char* tertiaryContainer;
  const char* onTertiaryContainer;
  const char* onError;
  const char* errorContainer;
  const char* onErrorContainer;
  const char* shadow;
  const char* scrim;
  const char* inverseSurface;
  const char* onInverseSurface;
  const char* inversePrimary;
};
// Filled by position, so reordering the members of BaselineRoles without reordering both tables
// would give roles each other's colours and still compile.
constexpr BaselineRoles kBaselineLight = {"#7D5260", "#FFFFFF", "#FFD8E4", "#31111D", "#FFFFFF", "#F9DEDC",
                                          "#410E0B", "#000000", "#000000", "#313033", "#F4EFF4", "#D0BCFF"};
constexpr BaselineRoles kBaselineDark = {"#EFB8C8", "#492532", "#633B48", "#FFD8E4", "#601410", "#8C1D18",
                                         "#F9DEDC", "#000000", "#000000", "#E6E1E5", "#313033", "#6750A4"};

// ASCII only; QChar::isDigit would also accept the digits of other scripts.
bool isHexDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

QColor css(const char* text) { return parseCssColor(QString::fromLatin1(text)); }

}  // namespace

// Accepts six or eight hex digits, with or without '#', and throws FormatError for anything else,
// the short form "#FFF" included. Six digits become opaque by a leading FF; with eight the alpha
// moves to the front, so "#201F22F2" is read as F2201F22.
QColor parseCssColor(const QString& text) {
  QString digits = text;
  const qsizetype hash = digits.indexOf(QLatin1Char('#'));
  if (hash >= 0) digits.remove(hash, 1);
  if (digits.size() == 6) {
    digits.prepend(QStringLiteral("FF"));
  } else if (digits.size() == 8) {
    digits = digits.right(2) + digits.left(6);  // RRGGBBAA -> AARRGGBB
  } else {
    throw FormatError(QStringLiteral("Unsupported CSS color: ") + text);
  }
  // toUInt alone would accept a sign or a "0x" prefix; a colour text has neither.
  bool ok = std::all_of(digits.begin(), digits.end(), isHexDigit);
  // Eight checked hex digits fit in 32 bits, so the conversion cannot overflow.
  const quint32 argb = ok ? digits.toUInt(&ok, 16) : 0;
  // The message shows the rearranged digits, not the caller's text: "#GGGGGG" is reported as
  // FFGGGGGG.
  if (!ok) throw FormatError(QStringLiteral("Invalid radix-16 number: ") + digits);
  return fromArgb(argb);
}

// This order is the one the palette texts are written in. A new token needs its entry here and a
// text at the same index in all four palettes.
const std::array<VelmoColorTokens::Field, 18> VelmoColorTokens::fields = {{
    {"background", &VelmoColorTokens::background},
    {"sidebar", &VelmoColorTokens::sidebar},
    {"surface", &VelmoColorTokens::surface},
    {"surfaceRaised", &VelmoColorTokens::surfaceRaised},
    {"field", &VelmoColorTokens::field},
    {"border", &VelmoColorTokens::border},
    {"textPrimary", &VelmoColorTokens::textPrimary},
    {"textSecondary", &VelmoColorTokens::textSecondary},
    {"textMuted", &VelmoColorTokens::textMuted},
    {"accent", &VelmoColorTokens::accent},
    {"onAccent", &VelmoColorTokens::onAccent},
    {"accentSoft", &VelmoColorTokens::accentSoft},
    {"bubbleIncoming", &VelmoColorTokens::bubbleIncoming},
    {"bubbleOutgoing", &VelmoColorTokens::bubbleOutgoing},
    {"onBubbleOutgoing", &VelmoColorTokens::onBubbleOutgoing},
    {"danger", &VelmoColorTokens::danger},
    {"warning", &VelmoColorTokens::warning},
    {"surfaceTranslucent", &VelmoColorTokens::surfaceTranslucent},
}};

VelmoColorTokens VelmoColorTokens::light() { return buildPalette(kLight); }

VelmoColorTokens VelmoColorTokens::dark(VelmoDarkPalette palette) {
  switch (palette) {
    case VelmoDarkPalette::mist:
      return buildPalette(kMist);
    case VelmoDarkPalette::plum:
      return buildPalette(kPlum);
    // Graphite shares the final return, which also serves a value outside the enum. With no
    // default case, a compiler that warns about unhandled enumerators can point out a new palette.
    case VelmoDarkPalette::graphite:
      break;
  }
  return buildPalette(kGraphite);
}

// Five parameters of one type, in an order that differs from the token order: swapped arguments
// compile unnoticed.
VelmoColorTokens VelmoColorTokens::copyWith(const QColor& accent, const QColor& bubbleOutgoing,
                                            const QColor& onAccent, const QColor& onBubbleOutgoing,
                                            const QColor& accentSoft) const {
  VelmoColorTokens copy = *this;
  copy.accent = accent;
  copy.bubbleOutgoing = bubbleOutgoing;
  copy.onAccent = onAccent;
  copy.onBubbleOutgoing = onBubbleOutgoing;
  copy.accentSoft = accentSoft;
  return copy;
}

namespace VelmoContrast {

// Relative luminance, from 0 for black to 1 for white, as the weights add up to 1. Alpha is
// ignored, so a translucent colour counts as if it were opaque.
double luminance(const QColor& colour) {
  const QColor c = colour.toRgb();
  return 0.2126 * linearChannel(c.redF()) + 0.7152 * linearChannel(c.greenF()) + 0.0722 * linearChannel(c.blueF());
}

// The order of the arguments does not matter. The result runs from 1 for equal luminance to 21 for
// black against white (1.05 / 0.05); the 0.05 also keeps the divisor above zero.
double ratio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Compares the ratios against black (luminance 0) and white (luminance 1); they meet at a
// luminance of about 0.179, and a tie goes to black. Even there both are about 4.58, so the chosen
// one reaches the 4.5 that readableForeground asks for. The light accent #276647 has a luminance
// near 0.104: black gives about 3.1, white about 6.8, so white is chosen.
QColor foregroundOn(const QColor& background) {
  const double l = luminance(background);
  const double withBlack = (l + 0.05) / 0.05;
  const double withWhite = 1.05 / (l + 0.05);
  return withBlack >= withWhite ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

// 4.5 is the WCAG AA minimum for normal text. A colour that reaches it is kept as it is; otherwise
// black or white replaces it, with no attempt at a nearer shade.
QColor readableForeground(const QColor& colour, const QColor& background) {
  return ratio(colour, background) >= 4.5 ? colour : foregroundOn(background);
}

}  // namespace VelmoContrast

// Source-over blending in whole numbers, where `opacity` replaces the foreground's own alpha. At
// 0.2 the alpha is 51, so a red of 39 over 255 gives (51 * 39 + 204 * 255) / 255 = 211, the
// fraction dropped.
QColor blendOnto(const QColor& foreground, double opacity, const QColor& background) {
  const QColor fg = foreground.toRgb();
  const QColor bg = background.toRgb();
  const int alpha = std::clamp(int(std::lround(255.0 * opacity)), 0, 255);
  // Besides saving work, this keeps outAlpha at 1 or more below; over a fully transparent
  // background it would otherwise be a zero divisor.
  if (alpha == 0) return bg;
  const int inverse = 255 - alpha;
  if (bg.alpha() == 255) {
    return QColor::fromRgb((alpha * fg.red() + inverse * bg.red()) / 255,
                           (alpha * fg.green() + inverse * bg.green()) / 255,
                           (alpha * fg.blue() + inverse * bg.blue()) / 255, 255);
  }
  // What the foreground lets through of the background's alpha. With alpha 128 over a background
  // alpha of 128, this is 128 * 127 / 255 = 63 and outAlpha is 191. Dividing by outAlpha keeps the
  // channels unpremultiplied, as QColor::fromRgb expects.
  const int backAlpha = (bg.alpha() * inverse) / 255;
  const int outAlpha = alpha + backAlpha;
  return QColor::fromRgb((fg.red() * alpha + bg.red() * backAlpha) / outAlpha,
                         (fg.green() * alpha + bg.green() * backAlpha) / outAlpha,
                         (fg.blue() * alpha + bg.blue() * backAlpha) / outAlpha, outAlpha);
}

namespace VelmoAccentTheme {

// Without an accent the tokens come back unchanged. With one, five tokens are replaced and the
// rest stay as the palette has them. Both tints are mixed over the palette's surface, so one
// accent gives different tints in each palette.
VelmoColorTokens apply(const std::optional<QColor>& accent, Brightness brightness, const VelmoColorTokens& tokens) {
  if (!accent) return tokens;
  QColor opaque = accent->toRgb();
  // The accent is stored as a token and its contrast is computed without regard to alpha, so a
  // translucent choice is made opaque first.
  opaque.setAlpha(255);
  const bool dark = brightness == Brightness::dark;
  const QColor accentSoft = blendOnto(opaque, dark ? 0.18 : 0.2, tokens.surface);
  const QColor bubbleOutgoing = blendOnto(opaque, dark ? 0.26 : 0.4, tokens.surface);
  const QColor onAccent = VelmoContrast::foregroundOn(opaque);
  // Measured against the new bubble colour, so this must follow its blend. The palette's own text
  // colour survives when it is still readable there.
  const QColor onBubbleOutgoing = VelmoContrast::readableForeground(tokens.onBubbleOutgoing, bubbleOutgoing);
  return tokens.copyWith(opaque, bubbleOutgoing, onAccent, onBubbleOutgoing, accentSoft);
}

}  // namespace VelmoAccentTheme

// The accent itself while it reads on the surface, else black or white: pure yellow on a white
// surface has a ratio of about 1.07, so controls turn black.
QColor controlColorFor(const VelmoColorTokens& tokens) {
  return VelmoContrast::readableForeground(tokens.accent, tokens.surface);
}

// Mixes the stored sRGB channels directly, not linear light, and alpha as a fourth independent
// channel.
QColor lerpColor(const QColor& a, const QColor& b, double t) {
  const QColor x = a.toRgb();
  const QColor y = b.toRgb();
  return QColor::fromRgb(lerpChannel(x.red(), y.red(), t), lerpChannel(x.green(), y.green(), t),
                         lerpChannel(x.blue(), y.blue(), t), lerpChannel(x.alpha(), y.alpha(), t));
}

// lerp walks this table, so a colour member left out here would keep its default value in an
// interpolated theme.
const std::array<VelmoTheme::Field, 19> VelmoTheme::fields = {{
    {"background", &VelmoTheme::background},
    {"sidebar", &VelmoTheme::sidebar},
    {"surface", &VelmoTheme::surface},
    {"surfaceRaised", &VelmoTheme::surfaceRaised},
    {"field", &VelmoTheme::field},
    {"border", &VelmoTheme::border},
    {"textPrimary", &VelmoTheme::textPrimary},
    {"textSecondary", &VelmoTheme::textSecondary},
    {"textMuted", &VelmoTheme::textMuted},
    {"accent", &VelmoTheme::accent},
    {"controlColor", &VelmoTheme::controlColor},
    {"onAccent", &VelmoTheme::onAccent},
    {"accentSoft", &VelmoTheme::accentSoft},
    {"bubbleIncoming", &VelmoTheme::bubbleIncoming},
    {"bubbleOutgoing", &VelmoTheme::bubbleOutgoing},
    {"onBubbleOutgoing", &VelmoTheme::onBubbleOutgoing},
    {"danger", &VelmoTheme::danger},
    {"warning", &VelmoTheme::warning},
    {"surfaceTranslucent", &VelmoTheme::surfaceTranslucent},
}};

// The control colour is passed in because the tokens hold none; controlColorFor can derive it.
// Each member is copied by hand, so a new token reaches the theme only with a line here.
VelmoTheme VelmoTheme::fromTokens(const VelmoColorTokens& tokens, const QColor& controlColor) {
  VelmoTheme theme;
  theme.background = tokens.background;
  theme.sidebar = tokens.sidebar;
  theme.surface = tokens.surface;
  theme.surfaceRaised = tokens.surfaceRaised;
  theme.field = tokens.field;
  theme.border = tokens.border;
  theme.textPrimary = tokens.textPrimary;
  theme.textSecondary = tokens.textSecondary;
  theme.textMuted = tokens.textMuted;
  theme.accent = tokens.accent;
  theme.controlColor = controlColor;
  theme.onAccent = tokens.onAccent;
  theme.accentSoft = tokens.accentSoft;
  theme.bubbleIncoming = tokens.bubbleIncoming;
  theme.bubbleOutgoing = tokens.bubbleOutgoing;
  theme.onBubbleOutgoing = tokens.onBubbleOutgoing;
  theme.danger = tokens.danger;
  theme.warning = tokens.warning;
  theme.surfaceTranslucent = tokens.surfaceTranslucent;
  return theme;
}

// With no other theme, this one is returned whatever t is. Otherwise t = 0 gives this theme's
// colours and t = 1 the other's.
VelmoTheme VelmoTheme::lerp(const VelmoTheme* other, double t) const {
  if (other == nullptr) return *this;
  VelmoTheme result;
  for (const Field& field : fields) {
    result.*(field.member) = lerpColor(this->*(field.member), other->*(field.member), t);
  }
  return result;
}

// Colour roles only: brightness is not listed, so code that walks this table has to handle it
// separately.
const std::array<VelmoColorScheme::Field, 34> VelmoColorScheme::fields = {{
    {"primary", &VelmoColorScheme::primary},
    {"onPrimary", &VelmoColorScheme::onPrimary},
    {"primaryContainer", &VelmoColorScheme::primaryContainer},
    {"onPrimaryContainer", &VelmoColorScheme::onPrimaryContainer},
    {"secondary", &VelmoColorScheme::secondary},
    {"onSecondary", &VelmoColorScheme::onSecondary},
    {"secondaryContainer", &VelmoColorScheme::secondaryContainer},
    {"onSecondaryContainer", &VelmoColorScheme::onSecondaryContainer},
    {"tertiary", &VelmoColorScheme::tertiary},
    {"onTertiary", &VelmoColorScheme::onTertiary},
    {"tertiaryContainer", &VelmoColorScheme::tertiaryContainer},
    {"onTertiaryContainer", &VelmoColorScheme::onTertiaryContainer},
    {"error", &VelmoColorScheme::error},
    {"onError", &VelmoColorScheme::onError},
    {"errorContainer", &VelmoColorScheme::errorContainer},
    {"onErrorContainer", &VelmoColorScheme::onErrorContainer},
    {"surface", &VelmoColorScheme::surface},
    {"onSurface", &VelmoColorScheme::onSurface},
    {"onSurfaceVariant", &VelmoColorScheme::onSurfaceVariant},
    {"surfaceDim", &VelmoColorScheme::surfaceDim},
    {"surfaceBright", &VelmoColorScheme::surfaceBright},
    {"surfaceContainerLowest", &VelmoColorScheme::surfaceContainerLowest},
    {"surfaceContainerLow", &VelmoColorScheme::surfaceContainerLow},
    {"surfaceContainer", &VelmoColorScheme::surfaceContainer},
    {"surfaceContainerHigh", &VelmoColorScheme::surfaceContainerHigh},
    {"surfaceContainerHighest", &VelmoColorScheme::surfaceContainerHighest},
    {"surfaceTint", &VelmoColorScheme::surfaceTint},
    {"outline", &VelmoColorScheme::outline},
    {"outlineVariant", &VelmoColorScheme::outlineVariant},
    {"shadow", &VelmoColorScheme::shadow},
    {"scrim", &VelmoColorScheme::scrim},
    {"inverseSurface", &VelmoColorScheme::inverseSurface},
    {"onInverseSurface", &VelmoColorScheme::onInverseSurface},
    {"inversePrimary", &VelmoColorScheme::inversePrimary},
}};

// Fills the roles in two steps: baseline values chosen by brightness, then roles taken from the
// tokens. `brightness` must suit the tokens passed in, as nothing here checks that they match.
VelmoColorScheme buildVelmoColorScheme(const VelmoColorTokens& tokens, Brightness brightness) {
  const BaselineRoles& base = brightness == Brightness::dark ? kBaselineDark : kBaselineLight;
  VelmoColorScheme s;
  s.brightness = brightness;
  s.tertiary = css(base.tertiary);
  s.onTertiary = css(base.onTertiary);
  s.tertiaryContainer = css(base.tertiaryContainer);
  s.onTertiaryContainer = css(base.onTertiaryContainer);
  s.onError = css(base.onError);
  s.errorContainer = css(base.errorContainer);
  s.onErrorContainer = css(base.onErrorContainer);
  s.shadow = css(base.shadow);
  s.scrim = css(base.scrim);
  s.inverseSurface = css(base.inverseSurface);
  s.onInverseSurface = css(base.onInverseSurface);
  s.inversePrimary = css(base.inversePrimary);

  // Secondary roles repeat the primary ones, so an accent change reaches both.
  s.primary = s.secondary = tokens.accent;
  s.onPrimary = s.onSecondary = tokens.onAccent;
  s.primaryContainer = s.secondaryContainer = tokens.accentSoft;
  s.onPrimaryContainer = s.onSecondaryContainer = s.onSurface = tokens.textPrimary;
  s.onSurfaceVariant = tokens.textSecondary;
  s.surface = s.surfaceContainer = tokens.surface;
  // The container levels climb from sidebar through background and surface to surfaceRaised, where
  // the two highest share one colour.
  s.surfaceDim = s.surfaceContainerLow = tokens.background;
  s.surfaceBright = s.surfaceContainerHigh = s.surfaceContainerHighest = tokens.surfaceRaised;
  s.surfaceContainerLowest = tokens.sidebar;
  // Fully transparent, so overlaying the tint on a raised surface leaves its colour as it is.
  s.surfaceTint = QColor::fromRgb(0, 0, 0, 0);
  s.outline = s.outlineVariant = tokens.border;
  // Only the error colour itself follows the tokens; onError and the error container pair stay at
  // the baseline, so a new danger colour has to be readable with them.
  s.error = tokens.danger;
  return s;
}

}  // namespace velmo::theme
