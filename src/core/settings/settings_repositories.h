#pragma once

// Where the appearance and language choices are kept: the platform's key-value preferences.
//
// Header-only on purpose: the effective theme and language providers of core/theme follow the
// controllers built on these, and every user of those providers must get them without linking
// a feature library.

#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/state/provider.h"
#include "core/theme/theme_settings.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace velmo::settings {

using theme::LanguagePreference;
using theme::ThemeSettings;

// Preference keys; every value is a text.
namespace preference_keys {
inline const QString themeMode = QStringLiteral("settings.theme.mode");
inline const QString themeDarkPalette = QStringLiteral("settings.theme.darkPalette");
inline const QString themeAccent = QStringLiteral("settings.theme.accent");
inline const QString language = QStringLiteral("settings.language");
}  // namespace preference_keys

class ThemeSettingsRepository {
 public:
  virtual ~ThemeSettingsRepository() = default;
  virtual QCoro::Task<ThemeSettings> load() = 0;
  // Completes when the value is stored.
  virtual QCoro::Task<void> save(ThemeSettings settings) = 0;
};

class LanguageSettingsRepository {
 public:
  virtual ~LanguageSettingsRepository() = default;
  virtual QCoro::Task<LanguagePreference> load() = 0;
  virtual QCoro::Task<void> save(LanguagePreference preference) = 0;
};

// The theme as three texts. Texts that do not decode fall back field by field to the defaults;
// only a failure of the preferences themselves fails a load.
class LocalThemeRepository final : public ThemeSettingsRepository {
 public:
  explicit LocalThemeRepository(std::shared_ptr<platform::Preferences> preferences)
      : _preferences(std::move(preferences)) {}

  QCoro::Task<ThemeSettings> load() override {
    const auto preferences = _preferences;  // the frame keeps the store alive while suspended
    const std::optional<QString> mode = co_await preferences->getString(preference_keys::themeMode);
    const std::optional<QString> accent = co_await preferences->getString(preference_keys::themeAccent);
    const std::optional<QString> palette = co_await preferences->getString(preference_keys::themeDarkPalette);
    co_return theme::ThemeSettingsCodec::decode(accent, palette, mode);
  }

  // One key after the other; a failing step fails the save and leaves the steps before it written.
  // Without an accent the accent key is removed and nothing else is touched.
  QCoro::Task<void> save(ThemeSettings settings) override {
    const auto preferences = _preferences;
    co_await preferences->setString(preference_keys::themeMode, theme::themePreferenceName(settings.preference));
    co_await preferences->setString(preference_keys::themeDarkPalette, theme::darkPaletteName(settings.darkPalette));
    if (settings.customAccentArgb) {
      co_await preferences->setString(preference_keys::themeAccent,
                                      theme::ThemeSettingsCodec::encodeAccentArgb(*settings.customAccentArgb));
    } else {
      co_await preferences->remove(preference_keys::themeAccent);
    }
  }

 private:
  std::shared_ptr<platform::Preferences> _preferences;
};

class LocalLanguageRepository final : public LanguageSettingsRepository {
 public:
  explicit LocalLanguageRepository(std::shared_ptr<platform::Preferences> preferences)
      : _preferences(std::move(preferences)) {}

  // The first of system, russian, english whose name equals the text exactly, else system.
  static LanguagePreference decode(const std::optional<QString>& text) { return theme::decodeLanguagePreference(text); }

  QCoro::Task<LanguagePreference> load() override {
    const auto preferences = _preferences;
    const std::optional<QString> text = co_await preferences->getString(preference_keys::language);
    co_return decode(text);
  }

  QCoro::Task<void> save(LanguagePreference preference) override {
    const auto preferences = _preferences;
    co_await preferences->setString(preference_keys::language, theme::languagePreferenceName(preference));
  }

 private:
  std::shared_ptr<platform::Preferences> _preferences;
};

// Both over the platform's preferences (tests override that provider).
inline const state::Provider<std::shared_ptr<ThemeSettingsRepository>> themeSettingsRepositoryProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<ThemeSettingsRepository> {
      return std::make_shared<LocalThemeRepository>(ref.read(platform::preferencesProvider));
    }};

inline const state::Provider<std::shared_ptr<LanguageSettingsRepository>> languageSettingsRepositoryProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<LanguageSettingsRepository> {
      return std::make_shared<LocalLanguageRepository>(ref.read(platform::preferencesProvider));
    }};

}  // namespace velmo::settings
