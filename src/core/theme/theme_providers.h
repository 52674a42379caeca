#pragma once

#include "core/state/providers.h"
#include "core/theme/theme_settings.h"

namespace velmo::theme {

// The theme settings the application applies now: watched by the application root, read by the
// call launcher when it builds a call window's arguments. Never loading and never an error.
// Until the appearance settings controller feeds it, it holds the defaults (dark, no accent,
// graphite); tests override it with a value.
inline const state::Provider<ThemeSettings> effectiveThemeSettingsProvider{
    state::Lifetime::kept, [](state::Ref&) { return kDefaultThemeSettings; }};

// The language choice the application applies now (initially `system`), watched and read like
// the theme settings.
inline const state::Provider<LanguagePreference> effectiveLanguagePreferenceProvider{
    state::Lifetime::kept, [](state::Ref&) { return kDefaultLanguagePreference; }};

}  // namespace velmo::theme
