/*
 * Maps theme and language choices to English and Russian text pairs, and resolves a pair through a
 * catalogue where a plain string is needed. The pair functions hold the wording; the label
 * functions only pick from it.
 */
#include "features/settings/presentation/settings_labels.h"

namespace velmo::settings {

using theme::LanguagePreference;
using theme::ThemePreference;

l10n::LocalizedText themePreferenceText(ThemePreference preference) {
  switch (preference) {
    case ThemePreference::dark:
      return {QStringLiteral("Dark"), QStringLiteral("Тёмная")};
    case ThemePreference::light:
      return {QStringLiteral("Light"), QStringLiteral("Светлая")};
    case ThemePreference::system:
      // Leaves the switch for the shared return below, which also gives a value outside the
      // enumerators a text.
      break;
  }
  return {QStringLiteral("System"), QStringLiteral("Системная")};
}

l10n::LocalizedText languagePreferenceText(LanguagePreference preference) {
  switch (preference) {
    case LanguagePreference::russian:
      // Both halves are equal, so a language's name reads the same whatever language the catalogue
      // uses.
      return {QStringLiteral("Русский"), QStringLiteral("Русский")};
    case LanguagePreference::english:
      return {QStringLiteral("English"), QStringLiteral("English")};
    case LanguagePreference::system:
      break;
  }
  return {QStringLiteral("Use system language"), QStringLiteral("Как в системе")};
}

QString themePreferenceLabel(const l10n::AppLocalizations& catalogue, ThemePreference preference) {
  return catalogue.text(themePreferenceText(preference));
}

QString languagePreferenceLabel(const l10n::AppLocalizations& catalogue, LanguagePreference preference) {
  return catalogue.text(languagePreferenceText(preference));
}

}  // namespace velmo::settings
