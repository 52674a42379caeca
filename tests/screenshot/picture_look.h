#pragma once

#include "core/theme/theme.h"
#include "l10n/localization.h"

#include <QQmlEngine>

namespace velmo::screenshot {

// Puts a picture tool's engine in one look: the light or dark theme and the English or Russian
// texts, with animations off so that every picture shows where its scene settles. Returns the
// engine's theme for what a tool sets on top (the platform, for a phone's picture).
inline theme::Theme* applyPictureLook(QQmlEngine& engine, bool dark, bool russian) {
  auto* theme = theme::Theme::of(&engine);
  theme->setAnimationsDisabled(true);
  theme::ThemeSettings settings;
  settings.preference = dark ? theme::ThemePreference::dark : theme::ThemePreference::light;
  theme->setSettings(settings);
  l10n::Localization::of(&engine)->setLanguagePreference(russian ? theme::LanguagePreference::russian
                                                                 : theme::LanguagePreference::english);
  return theme;
}

}  // namespace velmo::screenshot
