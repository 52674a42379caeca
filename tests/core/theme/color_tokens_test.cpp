/*
 * Pins the colour chain from CSS strings to the finished theme. Parsed colours fill the four
 * palettes, a custom accent may replace the accent family, and the result feeds both the colour
 * scheme and the theme record, which can be interpolated. Contrast rules choose black or white
 * wherever a foreground would be unreadable. Expected colours are mostly written as hex text, so a
 * failure shows values that can be compared with the palette table directly.
 */
#include "core/theme/color_tokens.h"
#include "core/theme/material_theme.h"

#include "core/errors/errors.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <optional>

using namespace velmo::theme;

namespace {

// "#RRGGBB", or "#RRGGBBAA" when the colour is not opaque: the way the palettes are written.
QString css(const QColor& c) {
  // Each channel is padded to two hex digits, so 5 becomes "05"; without the zero fill the string
  // would change length and digits would shift between channels.
  QString text = QStringLiteral("#%1%2%3")
                     .arg(c.red(), 2, 16, QLatin1Char('0'))
                     .arg(c.green(), 2, 16, QLatin1Char('0'))
                     .arg(c.blue(), 2, 16, QLatin1Char('0'));
  if (c.alpha() != 255) text += QStringLiteral("%1").arg(c.alpha(), 2, 16, QLatin1Char('0'));
  // QString::arg writes hex digits in lower case, while the expected strings are in upper case.
  return text.toUpper();
}

QColor token(const VelmoColorTokens& tokens, const char* name) {
  // The table pairs each name with a pointer to member, so a token can be read by its name. An
  // unknown name records a failure and yields an invalid colour, which lets the remaining rows
  // still run.
  for (const auto& field : VelmoColorTokens::fields) {
    if (qstrcmp(field.name, name) == 0) return tokens.*(field.member);
  }
  ADD_FAILURE() << "no token " << name;
  return {};
}

QColor hex(const char* text) { return parseCssColor(QString::fromLatin1(text)); }

// One token's expected colour in each of the four palettes, as the text that css() produces.
struct PaletteRow {
  const char* token;
  const char* light;
  const char* graphite;
  const char* mist;
  const char* plum;
};

}  // namespace

TEST(ColorTokens, FourPalettesHoldTheirEighteenTokensInOrder) {
  const PaletteRow rows[] = {
      {"background", "#F2F5F0", "#181719", "#201E22", "#19161B"},
      {"sidebar", "#E9EEE8", "#141315", "#1B191E", "#151217"},
      {"surface", "#FFFFFF", "#201F22", "#28252B", "#231E26"},
      {"surfaceRaised", "#EDF2EC", "#29272C", "#322E36", "#2E2732"},
      {"field", "#EDF2EC", "#29272C", "#302C34", "#2E2732"},
      {"border", "#D8E1D7", "#3C3741", "#48414E", "#42384A"},
      {"textPrimary", "#1D2C23", "#F0EDF4", "#F2EEF4", "#F4EDF4"},
      {"textSecondary", "#566B5C", "#BBB5C2", "#C2BAC9", "#C3B5C7"},
      {"textMuted", "#61766A", "#9B92A5", "#A69AAE", "#A291AC"},
      {"accent", "#276647", "#C4B5E8", "#CEBFE8", "#D5B6E0"},
      {"onAccent", "#FFFFFF", "#2B1D45", "#30233E", "#35213E"},
      {"accentSoft", "#DDEBE0", "#393146", "#443A50", "#423049"},
      {"bubbleIncoming", "#FFFFFF", "#2B282F", "#343038", "#302735"},
      {"bubbleOutgoing", "#D6E8D7", "#453953", "#51445E", "#50395B"},
      {"onBubbleOutgoing", "#476D50", "#D8CCE6", "#E2D5EC", "#E4CFEA"},
      {"danger", "#AE3A36", "#FFABA6", "#FFABA6", "#FFABA6"},
      {"warning", "#7E5C1C", "#E6C27E", "#E6C27E", "#E6C27E"},
      {"surfaceTranslucent", "#FFFFFFF2", "#201F22F2", "#28252BF2", "#231E26F2"},
  };
  // This must stop the test on a mismatch, because the loop below uses the row index on the fields
  // table too.
  ASSERT_EQ(std::size(rows), VelmoColorTokens::fields.size());
  const VelmoColorTokens light = VelmoColorTokens::light();
  const VelmoColorTokens graphite = VelmoColorTokens::dark(VelmoDarkPalette::graphite);
  const VelmoColorTokens mist = VelmoColorTokens::dark(VelmoDarkPalette::mist);
  const VelmoColorTokens plum = VelmoColorTokens::dark(VelmoDarkPalette::plum);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const PaletteRow& row = rows[i];
    SCOPED_TRACE(row.token);
    // The colours are looked up by name, so two swapped fields would still pass those checks; only
    // this line holds the order.
    EXPECT_STREQ(VelmoColorTokens::fields[i].name, row.token);
    EXPECT_EQ(css(token(light, row.token)), QString::fromLatin1(row.light));
    EXPECT_EQ(css(token(graphite, row.token)), QString::fromLatin1(row.graphite));
    EXPECT_EQ(css(token(mist, row.token)), QString::fromLatin1(row.mist));
    EXPECT_EQ(css(token(plum, row.token)), QString::fromLatin1(row.plum));
  }
  // Raised surfaces equal fields everywhere but in mist; the translucent surface is the surface at F2.
  for (const VelmoColorTokens* p : {&light, &graphite, &mist, &plum}) {
    EXPECT_EQ(p->surfaceRaised == p->field, p != &mist);
    QColor translucent = p->surface;
    translucent.setAlpha(0xF2);
    EXPECT_EQ(p->surfaceTranslucent, translucent);
  }
}

TEST(ColorTokens, CssColorsAreSixOrEightHexDigitsWithAlphaLast) {
  EXPECT_EQ(hex("#FFFFFFF2"), QColor(255, 255, 255, 0xF2));
  EXPECT_EQ(hex("#276647"), QColor(0x27, 0x66, 0x47, 255));
  // The "#" is optional, and the last pair is alpha: 0x78 here. QColor's own eight-digit names put
  // alpha first, so the two notations are not interchangeable.
  EXPECT_EQ(hex("12345678"), QColor(0x12, 0x34, 0x56, 0x78));
  EXPECT_EQ(hex("ab#cdef"), QColor(0xAB, 0xCD, 0xEF));  // only the first "#" goes, wherever it is

  // A null message means that only the exception is checked, not its wording.
  struct Bad {
    const char* text;
    const char* message;
  };
  const Bad bad[] = {
      {"#FFF", "Unsupported CSS color: #FFF"},
      {"", "Unsupported CSS color: "},
      {"##FFFFFF", "Unsupported CSS color: ##FFFFFF"},
      {"#FFFFFFFFF", "Unsupported CSS color: #FFFFFFFFF"},
      {"#GG0000", nullptr},
      {"0x1234", nullptr},  // a prefix the number parser would take
      {"+12345", nullptr},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    try {
      parseCssColor(QString::fromLatin1(b.text));
      // Reached only when the parser did not throw, which is the failure being looked for.
      ADD_FAILURE() << "parsed";
    } catch (const velmo::FormatError& e) {
      if (b.message != nullptr) {
        EXPECT_EQ(e.message(), QString::fromLatin1(b.message));
      }
    }
  }
}

TEST(ColorTokens, ContrastFollowsWcagAndTiesGoToBlack) {
  // The ratio is (L1 + 0.05) / (L2 + 0.05) with the lighter luminance on top: 1.05 / 0.05 = 21 for
  // white and black, and 1 for two equal colours. Argument order therefore makes no difference, as
  // the next check confirms.
  EXPECT_NEAR(VelmoContrast::ratio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(VelmoContrast::ratio(hex("#276647"), Qt::white), VelmoContrast::ratio(Qt::white, hex("#276647")), 1e-12);
  EXPECT_NEAR(VelmoContrast::ratio(hex("#276647"), Qt::white), 6.823, 1e-3);
  EXPECT_NEAR(VelmoContrast::ratio(hex("#777777"), hex("#777777")), 1.0, 1e-12);

  EXPECT_EQ(VelmoContrast::foregroundOn(Qt::white), QColor(Qt::black));
  EXPECT_EQ(VelmoContrast::foregroundOn(Qt::black), QColor(Qt::white));
  EXPECT_EQ(VelmoContrast::foregroundOn(hex("#FFFF00")), QColor(Qt::black));
  EXPECT_EQ(VelmoContrast::foregroundOn(hex("#202060")), QColor(Qt::white));
  // The greys either side of the point where both contrasts are equal (L = sqrt(0.0525) - 0.05).
  EXPECT_EQ(VelmoContrast::foregroundOn(hex("#757575")), QColor(Qt::white));
  // The tie lies at a luminance of about 0.1791. #757575 has about 0.178 and still takes white;
  // #767676 has about 0.181 and takes black.
  EXPECT_EQ(VelmoContrast::foregroundOn(hex("#767676")), QColor(Qt::black));
  // The first colour is kept when it reads well enough on the second, as here at about 6.8. Yellow
  // on white reaches only about 1.07 and gives way to black; navy on the dark surface gives way to
  // white.
  EXPECT_EQ(VelmoContrast::readableForeground(hex("#276647"), Qt::white), hex("#276647"));
  EXPECT_EQ(VelmoContrast::readableForeground(hex("#FFFF00"), Qt::white), QColor(Qt::black));
  EXPECT_EQ(VelmoContrast::readableForeground(hex("#202060"), hex("#201F22")), QColor(Qt::white));
}

TEST(ColorTokens, CustomAccentDerivesTheAccentFamilyOnly) {
  // The first four fields are inputs, the rest expected results. The dark palette has no effect in
  // the light cases, where it is just a filler.
  struct Case {
    const char* name;
    Brightness brightness;
    VelmoDarkPalette palette;
    const char* accent;
    const char* accentSoft;
    const char* bubbleOutgoing;
    const char* onAccent;
    const char* onBubbleOutgoing;
    const char* controlColor;
  };
  const Case cases[] = {
      // The palette's text on the outgoing bubble becomes unreadable: black instead.
      {"light blue", Brightness::light, VelmoDarkPalette::graphite, "#3366CC", "#D6E0F4", "#ADC1EA", "#FFFFFF",
       "#000000", "#3366CC"},
      // A very light accent: black on the accent, black controls; the bubble text stays readable.
      {"light yellow", Brightness::light, VelmoDarkPalette::graphite, "#FFFF00", "#FFFFCC", "#FFFF99", "#000000",
       "#476D50", "#000000"},
      // A half-transparent stored accent is drawn opaque before any blend.
      {"light yellow alpha 80", Brightness::light, VelmoDarkPalette::graphite, "#FFFF0080", "#FFFFCC", "#FFFF99",
       "#000000", "#476D50", "#000000"},
      // A dark accent on a dark surface: white controls.
      {"graphite navy", Brightness::dark, VelmoDarkPalette::graphite, "#202060", "#201F2D", "#201F32", "#FFFFFF",
       "#D8CCE6", "#FFFFFF"},
      {"graphite orange", Brightness::dark, VelmoDarkPalette::graphite, "#FF8800", "#48311B", "#593A19", "#000000",
       "#D8CCE6", "#FF8800"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VelmoColorTokens palette =
        c.brightness == Brightness::light ? VelmoColorTokens::light() : VelmoColorTokens::dark(c.palette);
    const VelmoColorTokens t = VelmoAccentTheme::apply(hex(c.accent), c.brightness, palette);
    // The accent's alpha is dropped, so #FFFF0080 must give the same tokens as #FFFF00.
    QColor opaque = hex(c.accent);
    opaque.setAlpha(255);
    EXPECT_EQ(t.accent, opaque);
    // Both fills mix the accent into the palette's surface. In the light cases the shares are 20%
    // and 40%: for #3366CC on white, red is 255 - 0.2 * 204 = 214.2, so D6, and 255 - 0.4 * 204 =
    // 173.4, so AD. In the dark cases they are 18% and 26%. The fraction is dropped: blue at 244.8
    // becomes F4.
    EXPECT_EQ(css(t.accentSoft), QString::fromLatin1(c.accentSoft));
    EXPECT_EQ(css(t.bubbleOutgoing), QString::fromLatin1(c.bubbleOutgoing));
    EXPECT_EQ(css(t.onAccent), QString::fromLatin1(c.onAccent));
    EXPECT_EQ(css(t.onBubbleOutgoing), QString::fromLatin1(c.onBubbleOutgoing));
    EXPECT_EQ(css(controlColorFor(t)), QString::fromLatin1(c.controlColor));
    // Everything outside the accent family, danger and warning included, is the palette's.
    VelmoColorTokens rest = t;
    // Putting the palette's five accent values back must restore the whole palette, so a change to
    // some other token shows up. The arguments do not follow the order of the fields table, and as
    // all are colours a swapped pair would still compile.
    rest = rest.copyWith(palette.accent, palette.bubbleOutgoing, palette.onAccent, palette.onBubbleOutgoing,
                         palette.accentSoft);
    EXPECT_EQ(rest, palette);
  }
}

TEST(ColorTokens, WithoutCustomAccentThePaletteStaysAsItIs) {
  const VelmoMaterialTheme light = VelmoAppTheme::light(std::nullopt);
  EXPECT_EQ(light.tokens, VelmoColorTokens::light());
  EXPECT_EQ(css(light.tokens.accent), QStringLiteral("#276647"));
  EXPECT_EQ(css(light.tokens.onAccent), QStringLiteral("#FFFFFF"));
  EXPECT_EQ(css(light.tokens.accentSoft), QStringLiteral("#DDEBE0"));
  // The accent reaches about 6.8 against the white surface, so the controls can use it unchanged.
  EXPECT_EQ(light.controlColor, hex("#276647"));
  for (VelmoDarkPalette p : {VelmoDarkPalette::graphite, VelmoDarkPalette::mist, VelmoDarkPalette::plum}) {
    const VelmoMaterialTheme dark = VelmoAppTheme::dark(std::nullopt, p);
    EXPECT_EQ(dark.tokens, VelmoColorTokens::dark(p));
    EXPECT_EQ(dark.brightness, Brightness::dark);
    EXPECT_EQ(dark.controlColor, dark.tokens.accent);  // the palettes' accents are readable on their surfaces
  }
  // The light theme with a yellow accent: controls turn black through the control colour alone.
  const VelmoMaterialTheme yellow = VelmoAppTheme::light(hex("#FFFF00"));
  EXPECT_EQ(yellow.controlColor, QColor(Qt::black));
  EXPECT_EQ(yellow.velmo.controlColor, QColor(Qt::black));
  // The scheme keeps the accent as chosen; code that draws a control from primary would get yellow
  // on white.
  EXPECT_EQ(yellow.scheme.primary, hex("#FFFF00"));
}

TEST(ColorTokens, SchemeTakesItsRolesFromTheTokens) {
  // A custom accent makes the tokens differ from the plum palette, so a scheme that read the
  // palette instead of the tokens passed in would fail.
  const VelmoColorTokens t = VelmoAccentTheme::apply(hex("#3366CC"), Brightness::dark,
                                                     VelmoColorTokens::dark(VelmoDarkPalette::plum));
  const VelmoColorScheme s = buildVelmoColorScheme(t, Brightness::dark);
  EXPECT_EQ(s.brightness, Brightness::dark);
  // Each pair is the scheme's role, then the token it must equal. Several roles share one token,
  // so the row index in the message tells which one failed.
  const std::pair<QColor, QColor> overridden[] = {
      {s.primary, t.accent},
      {s.secondary, t.accent},
      {s.onPrimary, t.onAccent},
      {s.onSecondary, t.onAccent},
      {s.primaryContainer, t.accentSoft},
      {s.secondaryContainer, t.accentSoft},
      {s.onPrimaryContainer, t.textPrimary},
      {s.onSecondaryContainer, t.textPrimary},
      {s.onSurface, t.textPrimary},
      {s.onSurfaceVariant, t.textSecondary},
      {s.surface, t.surface},
      {s.surfaceContainer, t.surface},
      {s.surfaceDim, t.background},
      {s.surfaceContainerLow, t.background},
      {s.surfaceBright, t.surfaceRaised},
      {s.surfaceContainerHigh, t.surfaceRaised},
      {s.surfaceContainerHighest, t.surfaceRaised},
      {s.surfaceContainerLowest, t.sidebar},
      {s.outline, t.border},
      {s.outlineVariant, t.border},
      {s.error, t.danger},
  };
  for (std::size_t i = 0; i < std::size(overridden); ++i) {
    EXPECT_EQ(overridden[i].first, overridden[i].second) << "row " << i;
  }
  // Only the alpha is fixed: the tint must be fully transparent, whatever its colour channels
  // hold.
  EXPECT_EQ(s.surfaceTint.alpha(), 0);
  // Roles no token gives keep the baseline of their brightness.
  EXPECT_EQ(s.scrim, QColor(Qt::black));
  EXPECT_EQ(s.shadow, QColor(Qt::black));
  EXPECT_EQ(s.errorContainer, hex("#8C1D18"));
  // The same tokens with another brightness give another container colour, so this role follows
  // the brightness even though error itself comes from the danger token.
  EXPECT_EQ(buildVelmoColorScheme(t, Brightness::light).errorContainer, hex("#F9DEDC"));
  // A default-constructed QColor is invalid, so a role that was never assigned is caught here.
  for (const auto& field : VelmoColorScheme::fields) EXPECT_TRUE((s.*(field.member)).isValid()) << field.name;
}

TEST(ColorTokens, ThemeRecordPutsTheControlColourAfterTheAccentAndInterpolates) {
  const VelmoMaterialTheme light = VelmoAppTheme::light(hex("#FFFF00"));
  // The control colour takes index 10, which moves onAccent and every later token one place on
  // from its index in VelmoColorTokens.
  ASSERT_STREQ(VelmoTheme::fields[9].name, "accent");
  ASSERT_STREQ(VelmoTheme::fields[10].name, "controlColor");
  ASSERT_STREQ(VelmoTheme::fields[11].name, "onAccent");
  for (const auto& field : VelmoColorTokens::fields) {
    // Because of that shift the two tables are matched by name, not by index. The assertion after
    // the search has to stop the test, since the end iterator must not be dereferenced.
    const auto* target = std::find_if(VelmoTheme::fields.begin(), VelmoTheme::fields.end(),
                                      [&](const auto& f) { return qstrcmp(f.name, field.name) == 0; });
    ASSERT_NE(target, VelmoTheme::fields.end()) << field.name;
    EXPECT_EQ(light.velmo.*(target->member), light.tokens.*(field.member)) << field.name;
  }
  EXPECT_EQ(light.velmo.controlColor, QColor(Qt::black));

  const VelmoTheme a = VelmoTheme::fromTokens(VelmoColorTokens::light(), Qt::black);
  const VelmoTheme b = VelmoTheme::fromTokens(VelmoColorTokens::dark(VelmoDarkPalette::graphite), Qt::white);
  // With nothing to blend towards, the theme returns itself even at 0.5.
  EXPECT_EQ(a.lerp(nullptr, 0.5), a);  // an extension of another kind
  EXPECT_EQ(a.lerp(&b, 0.0), a);
  EXPECT_EQ(a.lerp(&b, 1.0), b);
  const VelmoTheme mid = a.lerp(&b, 0.5);
  // Half of 255 is 127.5, which rounds up to 128, unlike the accent fills, where the fraction is
  // dropped.
  EXPECT_EQ(mid.controlColor, QColor(128, 128, 128));
  // #FFFFFF F2 -> #201F22 F2 keeps its alpha; background #F2F5F0 -> #181719 meets half-way.
  EXPECT_EQ(css(mid.surfaceTranslucent), QStringLiteral("#908F91F2"));
  // Per channel: (242 + 24) / 2 = 133, so 85; (245 + 23) / 2 = 134, so 86; (240 + 25) / 2 = 132.5,
  // rounded to 133, so 85.
  EXPECT_EQ(css(mid.background), QStringLiteral("#858685"));
  // Alpha is interpolated too.
  EXPECT_EQ(lerpColor(QColor(0, 0, 0, 0), QColor(0, 0, 0, 200), 0.25).alpha(), 50);
}

namespace velmo::theme {
namespace {

// The rail's destinations stay readable in every palette: the label and icon of an unselected one
// on the rail, of the selected one on its soft-accent fill, at least 4.5 (text; the icons are held
// to the same). The selected fill itself is the palette's accentSoft, close to the rail colour in
// the light palette; the selection also shows in the foreground (textPrimary against
// textSecondary).
TEST(ColorTokens, RailDestinationsAreReadableInEveryPalette) {
  const std::pair<const char*, VelmoColorTokens> palettes[] = {
      {"light", VelmoColorTokens::light()},
      {"graphite", VelmoColorTokens::dark(VelmoDarkPalette::graphite)},
      {"mist", VelmoColorTokens::dark(VelmoDarkPalette::mist)},
      {"plum", VelmoColorTokens::dark(VelmoDarkPalette::plum)},
  };
  for (const auto& [name, tokens] : palettes) {
    // 4.5 is the WCAG AA minimum for normal text. A palette that falls short does not end the
    // loop, so one run reports every failing pair by name.
    EXPECT_GE(VelmoContrast::ratio(tokens.textSecondary, tokens.sidebar), 4.5) << name << ": unselected";
    EXPECT_GE(VelmoContrast::ratio(tokens.textPrimary, tokens.accentSoft), 4.5) << name << ": selected";
  }
}

}  // namespace
}  // namespace velmo::theme
