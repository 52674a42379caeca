#pragma once

#include "core/settings/settings_controllers.h"
#include "core/state/provider.h"
#include "core/theme/theme_settings.h"

namespace velmo::settings {

using theme::LanguagePreference;
using theme::ThemeSettings;

// The theme settings the application applies now: watched by the application root, read by the
// call launcher when it builds a call window's arguments. Never loading and never an error: it
// follows every published state of the theme settings controller and gives the controller's
// applied settings, which are the defaults (dark, no accent, graphite) until the stored ones
// have loaded or a change is made. Tests override it with a value.
inline const state::Provider<ThemeSettings> effectiveThemeSettingsProvider{
    state::Lifetime::kept, [](state::Ref& ref) {
      ref.watch(themeSettingsControllerProvider);
      return ref.read(themeSettingsControllerProvider.controller())->applied();
    }};

// The language choice the application applies now (initially `system`), following the language
// settings controller in the same way.
inline const state::Provider<LanguagePreference> effectiveLanguagePreferenceProvider{
    state::Lifetime::kept, [](state::Ref& ref) {
      ref.watch(languageSettingsControllerProvider);
      return ref.read(languageSettingsControllerProvider.controller())->applied();
    }};

}  // namespace velmo::settings
