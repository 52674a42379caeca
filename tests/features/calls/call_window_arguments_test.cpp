/*
 * Pins down the JSON text that carries a call request, the theme settings and the language to a
 * call window. The tests start from one filled-in sample, encode it, and either decode it back or
 * alter a single member of the text first. Decoding has three outcomes: arguments, none for JSON
 * that does not describe a call window, and an exception for text that is not JSON or a call
 * window object with bad members. Theme values are the lenient part, since an unknown string there
 * falls back to a default.
 */
#include "features/calls/call_window_arguments.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::calls {
namespace {

using theme::LanguagePreference;
using theme::ThemePreference;
using theme::VelmoDarkPalette;

// The fields differ from the defaults that the plain case below shows, so a member that is dropped
// or not read back changes the result. The accent already has full alpha, because encoding would
// otherwise alter it and break the round trip.
CallWindowArguments sample() {
  CallWindowArguments arguments;
  arguments.parentId = QStringLiteral("main");
  arguments.request = CallRequest{QStringLiteral("irva"), QStringLiteral("Ирва Кравина"), QStringLiteral("ИК"), true,
                                  QStringLiteral("assets/illustrations/avatar-irva.svg")};
  arguments.themeSettings.preference = ThemePreference::light;
  arguments.themeSettings.darkPalette = VelmoDarkPalette::plum;
  arguments.themeSettings.customAccentArgb = 0xFF2F6FD6u;
  arguments.language = LanguagePreference::russian;
  return arguments;
}

TEST(CallWindowArguments, EncodesOneObjectWithItsKeysInOrder) {
  EXPECT_EQ(sample().encode(),
            QStringLiteral("{\"type\":\"velmo.call\",\"parentId\":\"main\",\"chatId\":\"irva\",\"name\":\"Ирва Кравина\","
                           "\"initials\":\"ИК\",\"video\":true,\"imageAsset\":\"assets/illustrations/avatar-irva.svg\","
                           "\"theme\":\"light\",\"palette\":\"plum\",\"accent\":\"#FF2F6FD6\",\"language\":\"russian\"}"));
  // Unset optional members are written as null and not left out, which matters because decoding
  // rejects an object that lacks them.
  CallWindowArguments plain;
  plain.parentId = QStringLiteral("p");
  plain.request.chatId = QStringLiteral("c");
  EXPECT_EQ(plain.encode(),
            QStringLiteral("{\"type\":\"velmo.call\",\"parentId\":\"p\",\"chatId\":\"c\",\"name\":\"\",\"initials\":\"\","
                           "\"video\":false,\"imageAsset\":null,\"theme\":\"dark\",\"palette\":\"graphite\","
                           "\"accent\":null,\"language\":\"system\"}"));
}

// Covers the 27 combinations of theme, palette and language without accent or image, with both
// video values among them, plus the full sample and one with awkward text.
TEST(CallWindowArguments, DecodingTheEncodingGivesTheSameArguments) {
  std::vector<CallWindowArguments> cases;
  cases.push_back(sample());
  for (const auto preference : {ThemePreference::dark, ThemePreference::light, ThemePreference::system}) {
    for (const auto palette : {VelmoDarkPalette::graphite, VelmoDarkPalette::mist, VelmoDarkPalette::plum}) {
      for (const auto language : {LanguagePreference::system, LanguagePreference::russian, LanguagePreference::english}) {
        CallWindowArguments arguments = sample();
        arguments.themeSettings = {preference, std::nullopt, palette};
        arguments.language = language;
        arguments.request.video = preference == ThemePreference::dark;
        arguments.request.imageAsset.reset();
        cases.push_back(arguments);
      }
    }
  }
  CallWindowArguments odd = sample();
  // Quotes, a backslash and a line break need escaping in JSON, and the emoji takes two UTF-16
  // units.
  odd.request.name = QStringLiteral("\"quoted\" \\ line\nbreak 🌿");
  // A null string is written as "" and comes back empty; QString compares the two as equal.
  odd.request.chatId = QString();
  cases.push_back(odd);
  for (const CallWindowArguments& arguments : cases) {
    const auto decoded = CallWindowArguments::decode(arguments.encode());
    ASSERT_TRUE(decoded.has_value()) << arguments.encode().toStdString();
    EXPECT_EQ(*decoded, arguments) << arguments.encode().toStdString();
  }
}

// The alpha byte is replaced when writing: 0x3312ABEF becomes #FF12ABEF, so a translucent accent
// does not survive the round trip unchanged.
TEST(CallWindowArguments, TheAccentIsWrittenWithFullAlpha) {
  CallWindowArguments arguments = sample();
  arguments.themeSettings.customAccentArgb = 0x3312ABEFu;
  EXPECT_TRUE(arguments.encode().contains(QStringLiteral("\"accent\":\"#FF12ABEF\"")));
  EXPECT_EQ(CallWindowArguments::decode(arguments.encode())->themeSettings.customAccentArgb, 0xFF12ABEFu);
}

// A valid object to vary: members replaced or removed through `edit`.
QString withMember(const char* key, const char* valueJson) {
  QString text = sample().encode();
  // The quotes and the colon are part of the search text, so a value that happens to equal the key
  // is not matched.
  const QString name = QStringLiteral("\"%1\":").arg(QLatin1String(key));
  const qsizetype at = text.indexOf(name);
  if (at < 0) return text;
  qsizetype end = at + name.size();
  // The member's value runs to the next top-level comma or the closing brace.
  bool inString = false;
  for (; end < text.size(); ++end) {
    const QChar c = text[end];
    // Skips the escaped character as well, so that \" does not end the string. Brackets are not
    // tracked, which is enough because the sample's own values are strings and a boolean.
    if (c == QLatin1Char('\\')) { ++end; continue; }
    if (c == QLatin1Char('"')) inString = !inString;
    if (!inString && (c == QLatin1Char(',') || c == QLatin1Char('}'))) break;
  }
  if (valueJson == nullptr) {  // remove the member and its comma
    const bool last = text[end] == QLatin1Char('}');
    // The last member takes the comma before it along: removal starts at `at - 1` and stops short
    // of the brace. Any other member takes the comma after it, at `end`. In the sample only
    // "language" is last.
    return last ? text.remove(at - 1, end - at + 1) : text.remove(at, end - at + 1);
  }
  return text.replace(at + name.size(), end - at - name.size(), QString::fromUtf8(valueJson));
}

// The type is judged before the other members: "velmo.main" with a string for "video" gives none,
// not an error. A type that is null or a number also gives none.
TEST(CallWindowArguments, DecodingGivesNoneForTextThatIsNotACallWindowsArguments) {
  const QString cases[] = {
      QString(),
      QStringLiteral("[1,2]"),
      QStringLiteral("\"velmo.call\""),
      QStringLiteral("{}"),
      QStringLiteral("{\"chatId\":\"irva\"}"),
      QStringLiteral("{\"type\":\"velmo.main\",\"video\":\"yes\"}"),
      withMember("type", "\"velmo.settings\""),
      withMember("type", "null"),
      withMember("type", "7"),
  };
  for (const QString& text : cases) {
    EXPECT_FALSE(CallWindowArguments::decode(text).has_value()) << text.toStdString();
  }
}

// Once the type is right, a missing member or one of the wrong JSON type is an error. "imageAsset"
// and "accent" may be null but must still be present.
TEST(CallWindowArguments, AMalformedCallWindowObjectFailsWithTheFormatError) {
  struct Case {
    const char* key;
    const char* value;  // null: the member is missing
  };
  const Case cases[] = {
      {"video", "\"true\""}, {"video", "null"},    {"video", nullptr},     {"parentId", "1"},
      {"parentId", nullptr}, {"chatId", "null"},   {"name", "[]"},         {"initials", nullptr},
      {"imageAsset", "3"},   {"imageAsset", nullptr}, {"theme", "null"},   {"palette", "{}"},
      {"accent", "255"},     {"accent", nullptr},  {"language", "false"},  {"language", nullptr},
  };
  for (const Case& c : cases) {
    const QString text = withMember(c.key, c.value);
    // Caught by hand because EXPECT_THROW could not check the message.
    try {
      CallWindowArguments::decode(text);
      ADD_FAILURE() << "accepted " << text.toStdString();
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), "Invalid call window arguments") << text.toStdString();
    }
  }
}

TEST(CallWindowArguments, DecodingFailsOnTextThatIsNotJsonAndOnAnUnknownLanguage) {
  for (const char* text : {"{", "velmo.call", "{\"type\":\"velmo.call\",}"}) {
    EXPECT_THROW(CallWindowArguments::decode(QString::fromUtf8(text)), FormatError) << text;
  }
  // An unknown language has the right JSON type but no matching value, so it fails with an
  // ArgumentError naming the member instead of the FormatError above.
  try {
    CallWindowArguments::decode(withMember("language", "\"German\""));
    ADD_FAILURE() << "accepted an unknown language";
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.name(), "language");
  }
}

TEST(CallWindowArguments, ThemeValuesFallBackAsTheStoredSettingsDo) {
  struct Case {
    const char* key;
    const char* value;
    ThemePreference preference;
    VelmoDarkPalette palette;
    std::optional<quint32> accent;
  };
  // Each case changes one member of the sample, so the other two expected values stay light, plum
  // or 0xFF2F6FD6. Names are case-sensitive: "Light" falls back to dark. An accent may have spaces
  // around it and no "#", and its alpha is forced: " 00a1b2c3 " gives 0xFFA1B2C3, while "#12"
  // gives none.
  const Case cases[] = {
      {"theme", "\"Light\"", ThemePreference::dark, VelmoDarkPalette::plum, 0xFF2F6FD6u},
      {"palette", "\"sepia\"", ThemePreference::light, VelmoDarkPalette::graphite, 0xFF2F6FD6u},
      {"accent", "null", ThemePreference::light, VelmoDarkPalette::plum, std::nullopt},
      {"accent", "\"#12\"", ThemePreference::light, VelmoDarkPalette::plum, std::nullopt},
      {"accent", "\" 00a1b2c3 \"", ThemePreference::light, VelmoDarkPalette::plum, 0xFFA1B2C3u},
  };
  for (const Case& c : cases) {
    const auto decoded = CallWindowArguments::decode(withMember(c.key, c.value));
    ASSERT_TRUE(decoded.has_value()) << c.key << c.value;
    EXPECT_EQ(decoded->themeSettings.preference, c.preference) << c.key << c.value;
    EXPECT_EQ(decoded->themeSettings.darkPalette, c.palette) << c.key << c.value;
    EXPECT_EQ(decoded->themeSettings.customAccentArgb, c.accent) << c.key << c.value;
  }
  // Members it does not know are ignored.
  QString extra = sample().encode();
  // Position 1 is just after the opening brace, so the new member becomes the first one.
  extra.insert(1, QStringLiteral("\"extra\":[1],"));
  EXPECT_EQ(CallWindowArguments::decode(extra), sample());
}

}  // namespace
}  // namespace velmo::calls
