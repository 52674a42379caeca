/*
 * Tests the theme settings value and the stored text it is read from. A settings value is changed
 * by copying it with a set of named changes, and a codec builds one from three optional strings,
 * replacing absent or unusable text with that field's default. Accents and names follow different
 * rules: accent text is trimmed and read in either case, while names must match exactly. Most
 * tests are tables run through one loop, so a new input is usually one more row.
 */
#include "core/theme/theme_settings.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace velmo::theme;

namespace {
// Returns an optional so that a table cell can hold either a string or std::nullopt. u"" gives a
// present but empty string, which the decoder meets as a different input from a missing one. The
// UTF-16 literal has to be zero-terminated, because no length is passed.
std::optional<QString> text(const char16_t* s) { return QString::fromUtf16(s); }
}  // namespace

TEST(ThemeSettings, DefaultIsDarkWithoutAccentOnGraphite) {
  const ThemeSettings settings;
  EXPECT_EQ(settings.preference, ThemePreference::dark);
  EXPECT_FALSE(settings.customAccentArgb.has_value());
  EXPECT_EQ(settings.darkPalette, VelmoDarkPalette::graphite);
  EXPECT_EQ(settings, kDefaultThemeSettings);
  EXPECT_EQ(kDefaultLanguagePreference, LanguagePreference::system);
  // Guards against an equality that leaves out the palette: the two values differ in that field
  // alone.
  EXPECT_NE(settings, settings.copyWith({.darkPalette = VelmoDarkPalette::mist}));
}

TEST(ThemeSettings, CopyWithClearsTheAccentOnlyWhenAsked) {
  // The alpha is 80 rather than FF so that a copy which forced the colour opaque would show up
  // here.
  const ThemeSettings withAccent = ThemeSettings{}.copyWith({.customAccentArgb = 0x80123456u});
  EXPECT_EQ(withAccent.customAccentArgb, 0x80123456u);  // kept as set; only the stored form forces FF

  struct Case {
    const char* name;
    // An empty customAccentArgb in the changes means "not given", so it cannot also mean "remove
    // the accent". That is why removal has its own flag, and why the flag has to win when both are
    // set.
    ThemeSettings::Changes changes;
    std::optional<quint32> accent;
    ThemePreference preference;
    VelmoDarkPalette palette;
  };
  // The rows all start from withAccent, which is dark, 0x80123456 and graphite. A field that a row
  // doesn't change must come out with those values.
  const Case cases[] = {
      {"nothing given keeps everything", {}, 0x80123456u, ThemePreference::dark, VelmoDarkPalette::graphite},
      {"another accent replaces", {.customAccentArgb = 0xFF00FF00u}, 0xFF00FF00u, ThemePreference::dark,
       VelmoDarkPalette::graphite},
      {"clear wins over a given accent", {.customAccentArgb = 0xFF00FF00u, .clearCustomAccent = true}, std::nullopt,
       ThemePreference::dark, VelmoDarkPalette::graphite},
      {"clear alone", {.clearCustomAccent = true}, std::nullopt, ThemePreference::dark, VelmoDarkPalette::graphite},
      {"preference and palette keep the accent",
       {.preference = ThemePreference::light, .darkPalette = VelmoDarkPalette::plum}, 0x80123456u,
       ThemePreference::light, VelmoDarkPalette::plum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ThemeSettings next = withAccent.copyWith(c.changes);
    EXPECT_EQ(next.customAccentArgb, c.accent);
    EXPECT_EQ(next.preference, c.preference);
    EXPECT_EQ(next.darkPalette, c.palette);
  }
}

TEST(ThemeSettings, AccentTextsDecodeWithAlphaForcedToFF) {
  struct Case {
    std::optional<QString> text;
    std::optional<quint32> expected;
  };
  // The accepted form is optional outer whitespace, at most one leading "#", then exactly eight
  // hex digits. For "  80abcdef \t" the trim leaves 80abcdef, the low 24 bits ABCDEF are kept and
  // the top byte becomes FF. The "+" row matters because a general number parser may accept a
  // sign, and the last row because a "#" counts only at the front.
  const Case cases[] = {
      {text(u"#FF123456"), 0xFF123456u},
      {text(u"#80abcdef"), 0xFFABCDEFu},   // lower case, alpha read but never used
      {text(u"00AbCdEf"), 0xFFABCDEFu},    // no "#", mixed case, alpha 00
      {text(u"  80abcdef \t"), 0xFFABCDEFu},
      {text(u"\u00A0#80abcdef\uFEFF"), 0xFFABCDEFu},  // no-break space and BOM count as whitespace
      {std::nullopt, std::nullopt},
      {text(u""), std::nullopt},
      {text(u"#abcdef"), std::nullopt},     // six digits
      {text(u"##80abcdef"), std::nullopt},  // two "#"
      {text(u"#80abcdef0"), std::nullopt},  // a ninth character
      {text(u"#80abcdeg"), std::nullopt},
      {text(u"#80ab cdef"), std::nullopt},
      {text(u"+80abcdef"), std::nullopt},
      {text(u"80abcdef\n#"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or(QStringLiteral("<none>")).toStdString());
    EXPECT_EQ(ThemeSettingsCodec::decodeAccentArgb(c.text), c.expected);
  }
}

TEST(ThemeSettings, AccentEncodesAsHashAndEightUpperCaseDigitsWithFF) {
  // Only the alpha is lost in a round trip: 0x80000001 is written as "#FF000001" and reads back as
  // 0xFF000001. The expected value therefore masks the low 24 bits and sets the top byte.
  const std::pair<quint32, const char*> cases[] = {
      {0xFF123456u, "#FF123456"},
      {0x00abcdefu, "#FFABCDEF"},  // alpha 00 still writes FF
      {0x80000001u, "#FF000001"},  // filled with zeros on the left
      {0x00000000u, "#FF000000"},
  };
  for (const auto& [argb, expected] : cases) {
    EXPECT_EQ(ThemeSettingsCodec::encodeAccentArgb(argb), QString::fromLatin1(expected));
    // What is written reads back as the opaque colour.
    EXPECT_EQ(ThemeSettingsCodec::decodeAccentArgb(ThemeSettingsCodec::encodeAccentArgb(argb)),
              (argb & 0x00FFFFFFu) | 0xFF000000u);
  }
}

TEST(ThemeSettings, NamesMatchExactlyAndFallBackToDefaults) {
  struct PreferenceCase {
    std::optional<QString> name;
    ThemePreference expected;
  };
  // Names get no trimming or case folding, unlike accents, so "light " with a trailing space falls
  // back to dark. The "dark" row gives the same result as the fallback; the light and system rows
  // are the ones that prove a name is recognised.
  const PreferenceCase preferences[] = {
      {text(u"dark"), ThemePreference::dark},   {text(u"light"), ThemePreference::light},
      {text(u"system"), ThemePreference::system}, {text(u"LIGHT"), ThemePreference::dark},
      {text(u"Light"), ThemePreference::dark},  {text(u"light "), ThemePreference::dark},
      {std::nullopt, ThemePreference::dark},
  };
  for (const auto& c : preferences) EXPECT_EQ(ThemeSettingsCodec::decodePreference(c.name), c.expected);

  struct PaletteCase {
    std::optional<QString> name;
    VelmoDarkPalette expected;
  };
  // As with the preferences, graphite is also the fallback, so mist and plum carry the proof that
  // names are matched.
  const PaletteCase palettes[] = {
      {text(u"graphite"), VelmoDarkPalette::graphite}, {text(u"mist"), VelmoDarkPalette::mist},
      {text(u"plum"), VelmoDarkPalette::plum},         {text(u"Plum"), VelmoDarkPalette::graphite},
      {std::nullopt, VelmoDarkPalette::graphite},
  };
  for (const auto& c : palettes) EXPECT_EQ(ThemeSettingsCodec::decodeDarkPalette(c.name), c.expected);

  EXPECT_EQ(decodeLanguagePreference(text(u"english")), LanguagePreference::english);
  EXPECT_EQ(decodeLanguagePreference(text(u"russian")), LanguagePreference::russian);
  // An unknown language name falls back to system, which leaves the language unforced, rather than
  // to a particular language.
  EXPECT_EQ(decodeLanguagePreference(text(u"English")), LanguagePreference::system);
  EXPECT_EQ(decodeLanguagePreference(std::nullopt), LanguagePreference::system);

  // Every name written is read back as the same value.
  for (ThemePreference p : {ThemePreference::dark, ThemePreference::light, ThemePreference::system}) {
    // Ties the writer to the reader: renaming a value on one side only would turn a saved light or
    // system into dark at the next read.
    EXPECT_EQ(ThemeSettingsCodec::decodePreference(themePreferenceName(p)), p);
  }
  for (VelmoDarkPalette p : {VelmoDarkPalette::graphite, VelmoDarkPalette::mist, VelmoDarkPalette::plum}) {
    EXPECT_EQ(ThemeSettingsCodec::decodeDarkPalette(darkPaletteName(p)), p);
  }
  for (LanguagePreference p : {LanguagePreference::system, LanguagePreference::russian, LanguagePreference::english}) {
    EXPECT_EQ(decodeLanguagePreference(languagePreferenceName(p)), p);
  }
}

TEST(ThemeSettings, DecodeCombinesTheThreeFieldsAndNeverFails) {
  // The arguments are accent, palette, preference, while the struct lists preference, accent,
  // palette. The three arguments share one type, so a swapped pair would still compile and merely
  // decode to defaults. Here " #00336699 " is trimmed and its alpha 00 becomes FF.
  EXPECT_EQ(ThemeSettingsCodec::decode(text(u" #00336699 "), text(u"mist"), text(u"light")),
            (ThemeSettings{ThemePreference::light, 0xFF336699u, VelmoDarkPalette::mist}));
  EXPECT_EQ(ThemeSettingsCodec::decode(std::nullopt, std::nullopt, std::nullopt), kDefaultThemeSettings);
  // Three unusable texts at once give the plain defaults, with no error reported to the caller.
  EXPECT_EQ(ThemeSettingsCodec::decode(text(u"blue"), text(u"MIST"), text(u"night")), kDefaultThemeSettings);
}

TEST(ThemeSettings, CustomAccentColourSplitsTheArgbBytes) {
  EXPECT_FALSE(customAccentColor(ThemeSettings{}).has_value());
  const std::optional<QColor> colour = customAccentColor(ThemeSettings{.customAccentArgb = 0x80112233u});
  ASSERT_TRUE(colour.has_value());
  // The packed value holds alpha in its top byte, but QColor takes it last. Four different bytes
  // make any mix-up visible, and the alpha stays 80 because only the stored text form forces FF.
  EXPECT_EQ(*colour, QColor(0x11, 0x22, 0x33, 0x80));
}

TEST(ThemeSettings, LanguagePreferenceMapsToAForcedLanguage) {
  // No value means that no language is forced; the other two preferences give a language code.
  EXPECT_EQ(forcedLanguageCode(LanguagePreference::system), std::nullopt);
  EXPECT_EQ(forcedLanguageCode(LanguagePreference::russian), QStringLiteral("ru"));
  EXPECT_EQ(forcedLanguageCode(LanguagePreference::english), QStringLiteral("en"));
}
