#pragma once

#include "core/theme/color_tokens.h"

#include <QColor>
#include <QString>

#include <optional>

// The user's appearance and language choices as values, and the text codec that binds both the
// stored preferences and the call-window arguments.
namespace velmo::theme {

// Stored by name, in this order.
enum class ThemePreference { dark = 0, light = 1, system = 2 };
enum class LanguagePreference { system = 0, russian = 1, english = 2 };

QString themePreferenceName(ThemePreference preference);
QString darkPaletteName(VelmoDarkPalette palette);
QString languagePreferenceName(LanguagePreference preference);

// The forced language of a preference: none for system (the platform's languages decide), "ru"
// for russian, "en" for english.
std::optional<QString> forcedLanguageCode(LanguagePreference preference);

struct ThemeSettings {
  ThemePreference preference = ThemePreference::dark;
  // ARGB as the user set it; the stored form always has alpha FF.
  std::optional<quint32> customAccentArgb{};
  VelmoDarkPalette darkPalette = VelmoDarkPalette::graphite;

  struct Changes {
    std::optional<ThemePreference> preference{};
    std::optional<quint32> customAccentArgb{};
    std::optional<VelmoDarkPalette> darkPalette{};
    // Wins over customAccentArgb; leaving the accent out never clears it.
    bool clearCustomAccent = false;
  };
  ThemeSettings copyWith(const Changes& changes) const;

  bool operator==(const ThemeSettings&) const = default;
};

// dark, no accent, graphite.
inline constexpr ThemeSettings kDefaultThemeSettings{};
inline constexpr LanguagePreference kDefaultLanguagePreference = LanguagePreference::system;

// The custom accent as an sRGB colour (each channel its byte / 255), or none.
std::optional<QColor> customAccentColor(const ThemeSettings& settings);

namespace ThemeSettingsCodec {
// Names are matched exactly (case and spaces count); unknown or absent names fall back to the default.
ThemeSettings decode(const std::optional<QString>& accent, const std::optional<QString>& darkPalette,
                     const std::optional<QString>& themeMode);
ThemePreference decodePreference(const std::optional<QString>& name);
VelmoDarkPalette decodeDarkPalette(const std::optional<QString>& name);
// A trimmed "#"-optional text of exactly eight hex digits (any case), alpha forced to FF; else none.
std::optional<quint32> decodeAccentArgb(const std::optional<QString>& text);
// "#" and eight upper-case hex digits with the alpha byte forced to FF.
QString encodeAccentArgb(quint32 argb);
}  // namespace ThemeSettingsCodec

// The first of system, russian, english whose name equals the text exactly, else system.
LanguagePreference decodeLanguagePreference(const std::optional<QString>& name);

}  // namespace velmo::theme
