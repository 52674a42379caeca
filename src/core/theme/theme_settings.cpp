/*
 * Turns theme and language choices into text and back, and builds changed copies of the settings.
 * The name functions hold the spellings, and the decoders compare the given text with what those
 * functions return, so a changed spelling takes effect in both directions at once. Text that can't
 * be read yields a default, or no accent, instead of an error.
 */
#include "core/theme/theme_settings.h"

#include "core/text/text.h"

#include <QRegularExpression>

namespace velmo::theme {

QString themePreferenceName(ThemePreference preference) {
  switch (preference) {
    case ThemePreference::light:
      return QStringLiteral("light");
    case ThemePreference::system:
      return QStringLiteral("system");
    case ThemePreference::dark:
      break;
  }
  // Reached through the break for dark, and also for a number outside the enumeration, so the
  // result is never empty.
  return QStringLiteral("dark");
}

QString darkPaletteName(VelmoDarkPalette palette) {
  switch (palette) {
    case VelmoDarkPalette::mist:
      return QStringLiteral("mist");
    case VelmoDarkPalette::plum:
      return QStringLiteral("plum");
    case VelmoDarkPalette::graphite:
      break;
  }
  return QStringLiteral("graphite");
}

QString languagePreferenceName(LanguagePreference preference) {
  switch (preference) {
    case LanguagePreference::russian:
      return QStringLiteral("russian");
    case LanguagePreference::english:
      return QStringLiteral("english");
    case LanguagePreference::system:
      break;
  }
  return QStringLiteral("system");
}

std::optional<QString> forcedLanguageCode(LanguagePreference preference) {
  switch (preference) {
    case LanguagePreference::russian:
      return QStringLiteral("ru");
    case LanguagePreference::english:
      return QStringLiteral("en");
    case LanguagePreference::system:
      break;
  }
  return std::nullopt;
}

ThemeSettings ThemeSettings::copyWith(const Changes& changes) const {
  ThemeSettings copy = *this;
  if (changes.preference) copy.preference = *changes.preference;
  if (changes.darkPalette) copy.darkPalette = *changes.darkPalette;
  // Clearing has its own flag because an empty customAccentArgb in the changes already means that
  // the accent stays as it is.
  if (changes.clearCustomAccent) {
    copy.customAccentArgb.reset();
  } else if (changes.customAccentArgb) {
    copy.customAccentArgb = changes.customAccentArgb;
  }
  return copy;
}

std::optional<QColor> customAccentColor(const ThemeSettings& settings) {
  if (!settings.customAccentArgb) return std::nullopt;
  const quint32 argb = *settings.customAccentArgb;
  // For 0xFF336699 the shifts give red 0x33, green 0x66 and blue 0x99; fromRgb takes the alpha,
  // here 0xFF, last.
  return QColor::fromRgb(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24));
}

namespace ThemeSettingsCodec {

// Each part is decoded by itself, so an unknown palette name doesn't cost the user a valid accent.
// The parameters share one type, so swapped arguments still compile.
ThemeSettings decode(const std::optional<QString>& accent, const std::optional<QString>& darkPalette,
                     const std::optional<QString>& themeMode) {
  ThemeSettings settings;
  settings.preference = decodePreference(themeMode);
  settings.customAccentArgb = decodeAccentArgb(accent);
  settings.darkPalette = decodeDarkPalette(darkPalette);
  return settings;
}

ThemePreference decodePreference(const std::optional<QString>& name) {
  for (ThemePreference p : {ThemePreference::dark, ThemePreference::light, ThemePreference::system}) {
    if (name && *name == themePreferenceName(p)) return p;
  }
  return ThemePreference::dark;
}

VelmoDarkPalette decodeDarkPalette(const std::optional<QString>& name) {
  for (VelmoDarkPalette p : {VelmoDarkPalette::graphite, VelmoDarkPalette::mist, VelmoDarkPalette::plum}) {
    if (name && *name == darkPaletteName(p)) return p;
  }
  return VelmoDarkPalette::graphite;
}

std::optional<quint32> decodeAccentArgb(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Anchored so that the whole text must match: toUInt alone would also take shorter numbers such
  // as "FFF".
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("#?[0-9a-fA-F]{8}")));
  QString value = velmo::text::trimmed(*text);
  if (!pattern.match(value).hasMatch()) return std::nullopt;
  if (value.startsWith(QLatin1Char('#'))) value.remove(0, 1);
  bool ok = false;
  const quint32 parsed = value.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // The alpha that was typed is dropped: "#80336699" gives 0xFF336699.
  return (parsed & 0x00FFFFFFu) | 0xFF000000u;
}

QString encodeAccentArgb(quint32 argb) {
  // With the alpha set, the number always fills eight digits: 0x00ab12cd becomes "#FFAB12CD",
  // which decodeAccentArgb reads back as 0xFFAB12CD.
  const quint32 opaque = (argb & 0x00FFFFFFu) | 0xFF000000u;
  return QLatin1Char('#') + QStringLiteral("%1").arg(opaque, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace ThemeSettingsCodec

LanguagePreference decodeLanguagePreference(const std::optional<QString>& name) {
  for (LanguagePreference p : {LanguagePreference::system, LanguagePreference::russian, LanguagePreference::english}) {
    if (name && *name == languagePreferenceName(p)) return p;
  }
  return LanguagePreference::system;
}

}  // namespace velmo::theme
