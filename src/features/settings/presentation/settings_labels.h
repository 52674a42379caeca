#pragma once

// The display labels of the theme and language choices: the home's Appearance and Language rows,
// the language page and the theme mode selector show the same texts.

#include "core/theme/theme_settings.h"
#include "l10n/app_localizations.h"

#include <QString>

namespace velmo::settings {

l10n::LocalizedText themePreferenceText(theme::ThemePreference preference);
l10n::LocalizedText languagePreferenceText(theme::LanguagePreference preference);

QString themePreferenceLabel(const l10n::AppLocalizations& catalogue, theme::ThemePreference preference);
QString languagePreferenceLabel(const l10n::AppLocalizations& catalogue, theme::LanguagePreference preference);

}  // namespace velmo::settings
