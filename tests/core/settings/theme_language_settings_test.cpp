/*
 * Checks theme and language settings from the stored texts up to the effective values that the
 * application reads. A controller loads from its repository, shows a change at once and saves it
 * afterwards, publishing an AsyncValue that can also carry an error. GatedThemeRepository lets a
 * test stop a load or save halfway and choose how it ends, which fixes the order of overlapping
 * operations. The local repositories are then tested over fake preferences, first alone and then
 * under controllers whose scope is closed and opened again.
 */
#include "core/platform/platform_providers.h"
#include "core/settings/effective_settings.h"
#include "core/settings/settings_controllers.h"
#include "core/state/async_value.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/state/subscription.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::settings {
namespace {

using state::AsyncValue;
using state::PendingValue;
using theme::kDefaultThemeSettings;

// The default settings with only the preference changed to light, which is why several tests end
// up with it.
const ThemeSettings kLight{ThemePreference::light, std::nullopt, VelmoDarkPalette::graphite};

// A theme store whose load and saves finish only when the test says so.
class GatedThemeRepository final : public ThemeSettingsRepository {
 public:
  struct Save {
    ThemeSettings settings;
    PendingValue<bool> gate;  // true: stored; false: fails
  };

  QCoro::Task<ThemeSettings> load() override {
    // The coroutine keeps its own handle to the gate in its frame, so once suspended it no longer
    // needs the member. Copies of a gate share one outcome.
    const PendingValue<ThemeSettings> gate = loadGate;
    co_return co_await gate.get();
  }
  // Taken by value, so the settings stay valid in the coroutine frame while the save waits.
  QCoro::Task<void> save(ThemeSettings settings) override {
    const PendingValue<bool> gate = PendingValue<bool>::create();
    // Recorded before the wait, so the size of this list tells how many saves have started,
    // finished or not.
    saves.push_back({settings, gate});
    const bool stored = co_await gate.get();
    if (!stored) throw FileSystemError(QStringLiteral("Preferences could not be saved"));
  }

  // Exists from construction on, so a test may resolve it before load() is even called.
  PendingValue<ThemeSettings> loadGate = PendingValue<ThemeSettings>::create();
  std::vector<Save> saves;
};

class ThemeControllerTest : public ::testing::Test {
 protected:
  ThemeSettingsController& controller() { return *scope.read(themeSettingsControllerProvider.controller()); }
  AsyncValue<ThemeSettings> published() { return scope.read(themeSettingsControllerProvider); }
  ThemeSettings effective() { return scope.read(settings::effectiveThemeSettingsProvider); }

  // The order of these members matters: the scope's override needs the repository, and the
  // subscription needs the scope. They are destroyed in reverse. The subscription keeps the
  // effective settings in use for the whole test, although its callback does nothing.
  std::shared_ptr<GatedThemeRepository> repository = std::make_shared<GatedThemeRepository>();
  state::ProviderScope scope{{themeSettingsRepositoryProvider.overrideWithValue(repository)}};
  state::Subscription<ThemeSettings> root = scope.subscribe(settings::effectiveThemeSettingsProvider, [](auto&&...) {});
};

TEST_F(ThemeControllerTest, LoadsThenPublishesTheStoredSettings) {
  EXPECT_TRUE(published().isLoading());
  // While the load is pending, readers already get usable settings, namely the defaults.
  EXPECT_EQ(effective(), kDefaultThemeSettings);
  const ThemeSettings stored{ThemePreference::system, 0xFF336699u, VelmoDarkPalette::plum};
  repository->loadGate.resolve(stored);
  // No event loop turn is needed in between: resolving the gate carries the load through to the
  // published value.
  EXPECT_EQ(published(), AsyncValue<ThemeSettings>::data(stored));
  EXPECT_EQ(effective(), stored);
}

TEST_F(ThemeControllerTest, AChangeWhileLoadingWinsOverTheLoadedValue) {
  // The task is kept, not awaited. It has already run up to its first wait, so the change is
  // visible on the next line.
  QCoro::Task<void> change = controller().setThemePreference(ThemePreference::light);
  EXPECT_EQ(effective().preference, ThemePreference::light);
  repository->loadGate.resolve(ThemeSettings{ThemePreference::system, 0xFF000000u, VelmoDarkPalette::mist});
  // The loaded value is dropped as a whole, not merged: neither its accent nor its mist palette
  // shows up beside the light preference.
  EXPECT_EQ(effective(), kLight);
  EXPECT_EQ(published(), AsyncValue<ThemeSettings>::data(kLight));
  // One save, for the user's change.
  ASSERT_EQ(repository->saves.size(), 1u);
  repository->saves[0].gate.resolve(true);
  EXPECT_TRUE(change.isReady());
}

TEST_F(ThemeControllerTest, SavesRunInOrderAndOnlyTheNewestOutcomeIsPublished) {
  repository->loadGate.resolve(kDefaultThemeSettings);
  QCoro::Task<void> first = controller().setThemePreference(ThemePreference::light);
  // The alpha byte is zero and stays so in the published settings; the repository makes it FF when
  // it stores the accent.
  QCoro::Task<void> second = controller().setCustomAccentArgb(0x00123456u);
  // Both show at once; the second waits for the first save to end before it starts.
  const ThemeSettings both{ThemePreference::light, 0x00123456u, VelmoDarkPalette::graphite};
  EXPECT_EQ(effective(), both);
  EXPECT_EQ(published(), AsyncValue<ThemeSettings>::data(both));
  ASSERT_EQ(repository->saves.size(), 1u);
  // The first save holds only the first change, though both were already showing when it was
  // checked. Each save carries the settings as they were when its change was made.
  EXPECT_EQ(repository->saves[0].settings, kLight);

  // The first save fails: nothing is published, as a newer change exists.
  repository->saves[0].gate.resolve(false);
  // Ready means only that the task has ended; whether the save succeeded is read from published().
  EXPECT_TRUE(first.isReady());
  EXPECT_TRUE(published().isData());
  ASSERT_EQ(repository->saves.size(), 2u);
  EXPECT_EQ(repository->saves[1].settings, both);

  // The newest fails: its error is published; the choice stays.
  repository->saves[1].gate.resolve(false);
  EXPECT_TRUE(second.isReady());
  EXPECT_TRUE(published().hasError());
  EXPECT_TRUE(published().errorAs<FileSystemError>().has_value());
  // The published value and the effective one part ways here: the first reports the failure, while
  // the second keeps the light theme with the accent.
  EXPECT_EQ(effective(), both);

  // The next change publishes data again at once.
  QCoro::Task<void> third = controller().clearCustomAccent();
  EXPECT_EQ(published(), AsyncValue<ThemeSettings>::data(kLight));
  EXPECT_EQ(effective(), kLight);
  // With no save left running, this one started straight away and is the third entry in the list.
  // Its success leaves the published data as it was.
  repository->saves[2].gate.resolve(true);
  EXPECT_EQ(published(), AsyncValue<ThemeSettings>::data(kLight));
}

TEST_F(ThemeControllerTest, AFailedLoadKeepsTheDefaults) {
  repository->loadGate.fail(std::make_exception_ptr(FileSystemError(QStringLiteral("Preferences are unavailable"))));
  EXPECT_TRUE(published().hasError());
  // The error goes into the published value only; the applied and the effective settings stay at
  // the defaults.
  EXPECT_EQ(controller().applied(), kDefaultThemeSettings);
  EXPECT_EQ(effective(), kDefaultThemeSettings);
}

TEST(ThemeSettingsController, SavesOfADisposedControllerStillRunButPublishNothing) {
  auto repository = std::make_shared<GatedThemeRepository>();
  // Resolved up front, so the load inside the short-lived scope does not have to wait.
  repository->loadGate.resolve(kDefaultThemeSettings);
  // The scope, and the controller with it, is gone when this lambda returns, while the save still
  // waits at its gate. The task and the repository are held outside so that they survive it.
  QCoro::Task<void> save = [&] {
    state::ProviderScope scope{{themeSettingsRepositoryProvider.overrideWithValue(repository)}};
    return scope.read(themeSettingsControllerProvider.controller())->setDarkPalette(VelmoDarkPalette::mist);
  }();
  ASSERT_EQ(repository->saves.size(), 1u);
  // Lets the save resume after its controller has been disposed; it must run to its end without
  // touching the closed scope.
  repository->saves[0].gate.resolve(true);
  EXPECT_TRUE(save.isReady());
}

// ---- over the preferences ---------------------------------------------------------------------

TEST(LocalThemeRepository, WritesEveryKeyAndRemovesTheAccentWhenThereIsNone) {
  auto preferences = std::make_shared<platform::FakePreferences>();
  // An unrelated key, there to prove that saving a theme leaves other preferences alone.
  preferences->setValue(QStringLiteral("settings.other"), QStringLiteral("kept"));
  LocalThemeRepository repository(preferences);

  velmo::test::await(repository.save(ThemeSettings{ThemePreference::system, 0x00A1B2C3u, VelmoDarkPalette::plum}));
  EXPECT_EQ(preferences->values().value(QStringLiteral("settings.theme.mode")), QStringLiteral("system"));
  EXPECT_EQ(preferences->values().value(QStringLiteral("settings.theme.darkPalette")), QStringLiteral("plum"));
  // The accent is stored opaque, as # and eight upper-case digits: 0x00A1B2C3 becomes "#FFA1B2C3".
  // Loading therefore returns 0xFFA1B2C3, not the number that was saved.
  EXPECT_EQ(preferences->values().value(QStringLiteral("settings.theme.accent")), QStringLiteral("#FFA1B2C3"));
  EXPECT_EQ(velmo::test::await(repository.load()),
            (ThemeSettings{ThemePreference::system, 0xFFA1B2C3u, VelmoDarkPalette::plum}));

  velmo::test::await(repository.save(kLight));
  // The key has to go, not just be skipped, or the old accent would come back with the next load.
  EXPECT_FALSE(preferences->values().contains(QStringLiteral("settings.theme.accent")));
  EXPECT_EQ(preferences->values().value(QStringLiteral("settings.other")), QStringLiteral("kept"));
  EXPECT_EQ(velmo::test::await(repository.load()), kLight);
}

TEST(LocalThemeRepository, StoredTextsThatDoNotDecodeFallBackFieldByField) {
  struct Case {
    const char* label;
    // No value means that the key is left unset, which differs from storing a text that cannot be
    // decoded.
    std::optional<QString> mode, palette, accent;
    ThemeSettings expected;
  };
  // Each field falls back alone, so a bad accent does not cost a good mode. Mode and palette must
  // match exactly: "LIGHT" and "mist " are both refused. The accent is looser: eight hex digits in
  // either case, at most one #, and spaces around it. Its alpha is replaced by FF, so "#80aabbcc"
  // gives 0xFFAABBCC.
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, std::nullopt, kDefaultThemeSettings},
      {"case and spaces count", QStringLiteral("LIGHT"), QStringLiteral("mist "), std::nullopt, kDefaultThemeSettings},
      {"lower-case accent with another alpha", QStringLiteral("light"), std::nullopt, QStringLiteral("#80aabbcc"),
       ThemeSettings{ThemePreference::light, 0xFFAABBCCu, VelmoDarkPalette::graphite}},
      {"accent without # and with spaces", std::nullopt, QStringLiteral("mist"), QStringLiteral("  00aabbcc "),
       ThemeSettings{ThemePreference::dark, 0xFFAABBCCu, VelmoDarkPalette::mist}},
      {"six digits", std::nullopt, std::nullopt, QStringLiteral("#aabbcc"), kDefaultThemeSettings},
      {"two #", std::nullopt, std::nullopt, QStringLiteral("##FFaabbcc"), kDefaultThemeSettings},
  };
  for (const Case& c : cases) {
    auto preferences = std::make_shared<platform::FakePreferences>();
    if (c.mode) preferences->setValue(QStringLiteral("settings.theme.mode"), *c.mode);
    if (c.palette) preferences->setValue(QStringLiteral("settings.theme.darkPalette"), *c.palette);
    if (c.accent) preferences->setValue(QStringLiteral("settings.theme.accent"), *c.accent);
    // The temporary repository lives until the end of the full expression, and so until the
    // awaited load has finished.
    EXPECT_EQ(velmo::test::await(LocalThemeRepository(preferences).load()), c.expected) << c.label;
  }
}

TEST(LocalThemeRepository, AFailingStoreFailsTheSave) {
  auto preferences = std::make_shared<platform::FakePreferences>();
  preferences->setFailing(true);
  EXPECT_THROW(velmo::test::await(LocalThemeRepository(preferences).save(kLight)), FileSystemError);
  // A store that cannot be read is an error, unlike a missing or unreadable text, which falls back
  // to the default.
  EXPECT_THROW(velmo::test::await(LocalThemeRepository(preferences).load()), FileSystemError);
}

TEST(LanguageSettings, StoredByNameAndDecodedExactly) {
  auto preferences = std::make_shared<platform::FakePreferences>();
  LocalLanguageRepository repository(preferences);
  // Nothing is stored yet, and that reads as the system language.
  EXPECT_EQ(velmo::test::await(repository.load()), LanguagePreference::system);
  velmo::test::await(repository.save(LanguagePreference::russian));
  EXPECT_EQ(preferences->values().value(QStringLiteral("settings.language")), QStringLiteral("russian"));
  EXPECT_EQ(velmo::test::await(repository.load()), LanguagePreference::russian);
  preferences->setValue(QStringLiteral("settings.language"), QStringLiteral("English"));
  // "English" differs from a stored name by its capital letter alone, yet it is not matched and
  // falls back to system.
  EXPECT_EQ(velmo::test::await(repository.load()), LanguagePreference::system);
}

// Both choices survive a restart: a change made under one scope is what the next scope loads.
TEST(SettingsControllers, ChangesPersistAcrossScopes) {
  auto preferences = std::make_shared<platform::FakePreferences>();
  // Builds new repositories on every call over the same preferences object, so that object is all
  // the two scopes have in common.
  const auto overrides = [&] {
    return std::vector<state::Override>{
        themeSettingsRepositoryProvider.overrideWithValue(std::make_shared<LocalThemeRepository>(preferences)),
        languageSettingsRepositoryProvider.overrideWithValue(std::make_shared<LocalLanguageRepository>(preferences))};
  };
  {
    state::ProviderScope scope(overrides());
    // The first read gives data, not a loading state, because a load over the fake preferences
    // finishes without waiting.
    EXPECT_EQ(scope.read(languageSettingsControllerProvider), AsyncValue<LanguagePreference>::data(LanguagePreference::system));
    // Awaited, so the choice is stored before this scope closes.
    velmo::test::await(scope.read(languageSettingsControllerProvider.controller())->setPreference(LanguagePreference::english));
    velmo::test::await(scope.read(themeSettingsControllerProvider.controller())->setThemePreference(ThemePreference::light));
    EXPECT_EQ(scope.read(settings::effectiveLanguagePreferenceProvider), LanguagePreference::english);
  }
  state::ProviderScope scope(overrides());
  EXPECT_EQ(scope.read(settings::effectiveLanguagePreferenceProvider), LanguagePreference::english);
  EXPECT_EQ(scope.read(settings::effectiveThemeSettingsProvider), kLight);
}

TEST(EffectiveSettings, StartFromTheDefaultsAndTakeOverrides) {
  {
    // Only the preferences are replaced here, so the real repositories and controllers run and
    // find nothing stored.
    state::ProviderScope scope(
        {platform::preferencesProvider.overrideWithValue(std::make_shared<platform::FakePreferences>())});
    EXPECT_EQ(scope.read(effectiveThemeSettingsProvider), kDefaultThemeSettings);
    EXPECT_EQ(scope.read(effectiveLanguagePreferenceProvider), LanguagePreference::system);
  }
  const ThemeSettings light{theme::ThemePreference::light, 0xFF112233u, theme::VelmoDarkPalette::plum};
  // Here the effective providers themselves are overridden, and the values come straight from the
  // override with no preferences supplied.
  state::ProviderScope scope({effectiveThemeSettingsProvider.overrideWithValue(light),
                              effectiveLanguagePreferenceProvider.overrideWithValue(LanguagePreference::russian)});
  EXPECT_EQ(scope.read(effectiveThemeSettingsProvider), light);
  EXPECT_EQ(scope.read(effectiveLanguagePreferenceProvider), LanguagePreference::russian);
}

}  // namespace
}  // namespace velmo::settings
