// The storage page: its size labels, its controller over the cache registry, and the page in the
// whole main window with a fake media file cache plugged in through the hook provider.
#include "app/router/app_routes.h"
#include "app/screen_table.h"
#include "app/shell_harness.h"
#include "core/cache/cache_providers.h"
#include "core/errors/errors.h"
#include "core/session/client_session.h"
#include "core/state/override.h"
#include "core/state/pending_value.h"
#include "core/state/provider_scope.h"
#include "core/state/ref.h"
#include "core/state/subscription.h"
#include "features/settings/presentation/cache_settings.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QtQml/qqmlextensionplugin.h>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

Q_IMPORT_QML_PLUGIN(Velmo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_NotificationsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_AuthPlugin)

namespace velmo::test {
namespace {

using cache::CacheLimit;
using cache::CachePolicy;
using cache::CacheRetention;
using cache::CacheUsage;
using settings::CacheSettingsState;
using state::PendingValue;

const QString kNbsp = QStringLiteral("\u00a0");

// Sizes count in steps of 1024 with at most one fraction digit, which is dropped when it would be
// zero. The language decides the unit names and the separators: English writes "1,023" and "1.5",
// Russian writes a no-break space and a decimal comma.
TEST(CacheSizeLabels, BothLanguages) {
  // 1023 and 1024 lie on either side of the first unit change. In the last row 5 × 2^30 / 4 is
  // 1.25 GB, which has to round up to 1.3 and not down to 1.2.
  const struct {
    qint64 bytes;
    const char* en;
    const char* ru;
  } cases[] = {
      {0, "0 B", "0 Б"},
      {1023, "1,023 B", "1\u00a0023 Б"},
      {1024, "1 KB", "1 КБ"},
      {1536, "1.5 KB", "1,5 КБ"},
      {1572864, "1.5 MB", "1,5 МБ"},
      {2097100, "2 MB", "2 МБ"},  // 1.99996 rounds to a whole number: no fraction
      {qint64(1) << 30, "1 GB", "1 ГБ"},
      {(qint64(5) << 30) / 4, "1.3 GB", "1,3 ГБ"},  // 1.25: one fraction digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The flag selects Russian when true, so each row is formatted twice from the same byte count.
    EXPECT_EQ(settings::cacheSizeText(c.bytes, false), QString::fromUtf8(c.en));
    EXPECT_EQ(settings::cacheSizeText(c.bytes, true), QString::fromUtf8(c.ru));
  }
  QStringList limits;
  QStringList limitsRu;
  // The order matters, as the collected labels are compared as whole lists.
  for (CacheLimit limit : {CacheLimit::small, CacheLimit::medium, CacheLimit::large, CacheLimit::extraLarge,
                           CacheLimit::unlimited}) {
    limits << settings::cacheLimitLabel(limit).en;
    limitsRu << settings::cacheLimitLabel(limit).ru;
  }
  EXPECT_EQ(limits, QStringList({"128 MB", "512 MB", "1 GB", "2 GB", "No limit"}));
  EXPECT_EQ(limitsRu, QStringList({"128 МБ", "512 МБ", "1 ГБ", "2 ГБ", "Без ограничений"}));
  EXPECT_EQ(settings::cacheRetentionLabel(CacheRetention::week).en, QStringLiteral("1 week"));
  EXPECT_EQ(settings::cacheRetentionLabel(CacheRetention::week).ru, QStringLiteral("1 неделю"));
  EXPECT_EQ(settings::cacheRetentionLabel(CacheRetention::forever).ru, QStringLiteral("Всегда"));
}

// A media file cache whose figures the test sets; clearing and applying a policy may wait for
// the test or fail.
class FakeFileCache final : public cache::ManagedFileCache {
 public:
  CacheUsage usage() const override { return current; }
  // Nothing is measured: the figures are whatever the test last put into `current`.
  QCoro::Task<void> refresh() override { co_return; }
  // Records the policy and ends at once, so a test can tell from the list whether and how often a
  // policy reached the file cache.
  QCoro::Task<void> applyPolicy(CachePolicy policy) override {
    applied.push_back(policy);
    co_return;
  }
  QCoro::Task<void> clear() override {
    // Counted before any waiting or failing, so the number covers each call that got this far,
    // including those that end in an error.
    ++clears;
    // A default gate is not valid, and clearing then finishes at once. A test that wants to hold
    // it installs a created gate first.
    if (clearGate.isValid()) {
      // The copy lives in the coroutine frame. A test may put a new gate into the member for its
      // next step without disturbing a clear that still waits on the old one.
      const PendingValue<bool> gate = clearGate;
      const bool ok = co_await gate.get();
      // The test answers the gate with false to make this clear fail.
      if (!ok) throw FileSystemError(QStringLiteral("disk gone"));
    }
    // Protected bytes survive a clear. With 5000 bytes in total and 1000 protected, 1000 remain;
    // with none protected the cache ends up empty.
    current.fileBytes = current.protectedFileBytes;
    current.fileCount = 0;
  }

  CacheUsage current;
  std::vector<CachePolicy> applied;
  int clears = 0;
  PendingValue<bool> clearGate;
};

// The registry with a local data measurement the test answers (or a fixed size).
struct RegistryFixture {
  // With a value, a measurement answers at once, by default with 3 × 2^20 bytes, shown as "3 MB".
  // Without one it waits for the test to answer through `localGate`.
  std::optional<qint64> fixedLocalBytes = qint64(3) << 20;
  PendingValue<qint64> localGate;
  int measurements = 0;

  // The lambdas hold a plain pointer to this fixture, so it has to outlive the scope that uses the
  // override. The test classes declare it before their scope or window for that reason.
  state::Override registryOverride() {
    return cache::cacheRegistryProvider.overrideWith([this](state::Ref& ref) {
      auto registry = std::make_shared<cache::CacheRegistry>([this]() -> QCoro::Task<qint64> {
        ++measurements;
        if (fixedLocalBytes) co_return *fixedLocalBytes;
        // Each measurement gets a gate of its own and publishes it in the member, where the next
        // measurement replaces it. The local copy keeps this one waiting on the right gate, and a
        // test that wants to answer an older measurement must copy its gate in time.
        const PendingValue<qint64> gate = localGate = PendingValue<qint64>::create();
        co_return co_await gate.get();
      });
      ref.onDispose([registry] { registry->dispose(); });
      return registry;
    });
  }
};

// Plugs the fake in the way a real file cache would be: it registers when the provider is built
// and unregisters when it is disposed. Both lambdas share ownership of the fake, so it lasts until
// the unregistering is done.
state::Override fileCacheHook(std::shared_ptr<FakeFileCache> files) {
  return cache::mediaFileCacheHookProvider.overrideWith(
      [files](state::Ref& ref) -> std::shared_ptr<cache::ManagedFileCache> {
        const std::shared_ptr<cache::CacheRegistry> registry = ref.read(cache::cacheRegistryProvider);
        registry->registerFiles(files);
        ref.onDispose([registry, files] { registry->unregisterFiles(files); });
        return files;
      });
}

void openAccount(state::ProviderScope& scope, const QString& email) {
  scope.read(sessionControllerProvider.controller())
      ->open(ClientProfile(email.section('@', 0, 0)), ClientHistory::examples, email);
  scope.flush();
}

// Tests the controller in a bare provider scope without a window. No file cache is plugged in
// here; a test that needs one registers it with the registry itself.
class CacheSettingsControllerTest : public ::testing::Test {
 protected:
  // The account is opened first, so the controller is built for it. The subscription's callback is
  // empty because the tests read the state through `current()` and poll for changes.
  void SetUp() override {
    openAccount(scope, QStringLiteral("ada@example.com"));
    subscription = scope.subscribe(settings::cacheSettingsControllerProvider, [](const CacheSettingsState&) {});
  }
  // Answers the gates that a test may have left open and drains the events, so that waiting
  // coroutines can end while the objects they use still exist.
  void TearDown() override {
    registry.localGate.resolve(0);
    files->clearGate.resolve(true);
    drainEvents();
  }
  CacheSettingsState current() { return subscription.read(); }
  std::shared_ptr<settings::CacheSettingsController> controller() {
    return scope.read(settings::cacheSettingsControllerProvider.controller());
  }

  // No fixed size here, so the tests decide when a measurement ends.
  RegistryFixture registry{std::nullopt, {}};
  std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
  std::shared_ptr<FakeFileCache> files = std::make_shared<FakeFileCache>();
  state::ProviderScope scope{{registry.registryOverride(), platform::preferencesProvider.overrideWithValue(
                                                               std::static_pointer_cast<platform::Preferences>(
                                                                   preferences))}};
  // Members are destroyed in reverse order: the subscription goes before its scope, and the scope
  // before the registry fixture and the preferences that its overrides refer to.
  state::Subscription<CacheSettingsState> subscription;
};

TEST_F(CacheSettingsControllerTest, MeasuresAfterTheCurrentTaskAndDropsAStaleMeasurement) {
  // Loading, and nothing measured before the current task has ended.
  EXPECT_TRUE(current().loading);
  EXPECT_EQ(registry.measurements, 0);
  ASSERT_TRUE(processUntil([&] { return registry.measurements == 1; }));
  // Copied now, because the second measurement puts its own gate into the member and the first
  // could no longer be answered.
  const PendingValue<qint64> first = registry.localGate;

  // Another account signs in while the first measurement runs: a new build measures again, and
  // the first one's answer is dropped.
  openAccount(scope, QStringLiteral("bob@example.com"));
  ASSERT_TRUE(processUntil([&] { return registry.measurements == 2; }));
  first.resolve(111);
  drainEvents();
  // The late 111 has been delivered by now. The state must still be loading and hold no size,
  // since the second measurement has not been answered.
  EXPECT_TRUE(current().loading);
  EXPECT_FALSE(current().localDataBytes.has_value());
  registry.localGate.resolve(222);
  ASSERT_TRUE(processUntil([&] { return !current().loading; }));
  EXPECT_EQ(current().localDataBytes, 222);
  EXPECT_FALSE(current().failed);

  // A failed measurement keeps the last size and says so.
  controller()->refresh();
  // Loading is set as soon as the refresh is called, before the new measurement has started.
  EXPECT_TRUE(current().loading);
  ASSERT_TRUE(processUntil([&] { return registry.measurements == 3; }));
  registry.localGate.fail(std::make_exception_ptr(FileSystemError(QStringLiteral("vault gone"))));
  ASSERT_TRUE(processUntil([&] { return !current().loading; }));
  EXPECT_TRUE(current().failed);
  EXPECT_EQ(current().localDataBytes, 222);
}

TEST_F(CacheSettingsControllerTest, PolicyChangesAndClearingFollowTheRegistry) {
  // This still takes effect although the controller exists already: the first measurement starts
  // after the current task, and the fixture reads the value when it runs.
  registry.fixedLocalBytes = 10;
  ASSERT_TRUE(processUntil([&] { return !current().loading; }));
  scope.read(cache::cacheRegistryProvider)->registerFiles(files);
  files->current = CacheUsage{5000, 1000, 3, 0};
  // Changing the fake's figures tells nobody. The registry has to announce the change before the
  // controller's state can follow.
  scope.read(cache::cacheRegistryProvider)->notifyChanged();
  ASSERT_TRUE(processUntil([&] { return current().usage.fileBytes == 5000; }));

  // A stored policy is applied to the file cache.
  const CachePolicy policy{CacheLimit::large, CacheRetention::month};
  await(controller()->setPolicy(policy));
  EXPECT_FALSE(current().busy);
  EXPECT_FALSE(current().failed);
  EXPECT_EQ(scope.read(cache::effectiveCachePolicyProvider), policy);
  // Exactly one entry: the policy reached the file cache once, after being stored. The failing
  // save below is checked against this same count.
  ASSERT_EQ(files->applied.size(), 1u);
  EXPECT_EQ(files->applied.back(), policy);

  // A save that fails applies nothing and fails.
  preferences->setFailing(true);
  await(controller()->setPolicy(CachePolicy{CacheLimit::small, CacheRetention::day}));
  EXPECT_TRUE(current().failed);
  EXPECT_EQ(files->applied.size(), 1u);
  preferences->setFailing(false);

  // Clearing: busy while it runs, a second clear answers false; the usage follows.
  files->clearGate = PendingValue<bool>::create();
  // The coroutine runs at once up to its first real wait, so the busy state can be checked right
  // after the call without running the event loop.
  QCoro::Task<bool> clearing = controller()->clear();
  EXPECT_TRUE(current().busy);
  EXPECT_FALSE(current().failed);
  // The refused clear must not reach the file cache; the count of one at the end of this step
  // confirms it.
  EXPECT_FALSE(await(controller()->clear()));
  files->clearGate.resolve(true);
  EXPECT_TRUE(await(std::move(clearing)));
  EXPECT_FALSE(current().busy);
  // Of the 5000 bytes just the 1000 protected ones are left, and the state shows that without
  // another notification from the test.
  EXPECT_EQ(current().usage.fileBytes, 1000);
  EXPECT_EQ(files->clears, 1);

  // A clearing that fails answers false and fails.
  files->clearGate = PendingValue<bool>::create();
  QCoro::Task<bool> failing = controller()->clear();
  files->clearGate.resolve(false);
  // The fake throws when its gate is answered with false. The controller has to turn that
  // exception into a false answer and the failed state, not let it reach the caller.
  EXPECT_FALSE(await(std::move(failing)));
  EXPECT_TRUE(current().failed);
}

// ---- the page -----------------------------------------------------------------------------------

class CacheSettingsPageTest : public ::testing::Test {
 protected:
  // The overrides must be in the options before the harness is built. Without a file cache the
  // hook keeps its normal provider. The function returns once the progress indicator is gone, so a
  // test can read the measured sizes straight away.
  void open(bool withFileCache, theme::LanguagePreference language = theme::LanguagePreference::english) {
    ShellHarness::Options options;
    options.screens.set(router::ScreenNames::storage,
                        {QUrl(QStringLiteral("qrc:/Velmo/Settings/ApplicationCacheSettings.qml")), {}});
    options.preferences = preferences;
    options.language = language;
    options.overrides.push_back(registry.registryOverride());
    if (withFileCache) options.overrides.push_back(fileCacheHook(files));
    ui = std::make_unique<ShellHarness>(options);
    ui->openSession();
    ui->go(QStringLiteral("/settings/storage"));
    ASSERT_NE(shown("cache-settings-screen"), nullptr);
    ASSERT_TRUE(processUntil([&] { return shown("cache-progress") == nullptr; }));
  }
  // Releases a clear that may still wait, settles, and checks the warnings here for each test that
  // opened a page. The window is then reset by hand, so it goes before the fixture members it
  // refers to.
  void TearDown() override {
    files->clearGate.resolve(true);
    if (ui) {
      ui->settle();
      EXPECT_TRUE(ui->warnings().isEmpty()) << ui->warnings().join('\n').toStdString();
    }
    ui.reset();
  }

  QQuickItem* shown(const char* name) const { return ui->visibleItem(QString::fromLatin1(name)); }
  // A missing item gives an empty text, so a failed lookup shows up as a mismatch in the calling
  // expectation.
  QString text(const char* name) const {
    QQuickItem* item = shown(name);
    return item ? item->property("text").toString() : QString();
  }
  // The size label has the same object name in each row, so it is searched for inside the given
  // row and not in the whole window.
  QString rowSize(const char* row) const {
    QQuickItem* item = shown(row);
    QQuickItem* size = item ? item->findChild<QQuickItem*>(QStringLiteral("cache-row-size")) : nullptr;
    return size ? size->property("text").toString() : QString();
  }
  bool enabled(const char* name) const {
    QQuickItem* item = shown(name);
    return item && item->isEnabled();
  }
  // The state of a row is read from its inner button, since that is the part a press goes to.
  bool rowEnabled(const char* row) const {
    QQuickItem* item = shown(row);
    QQuickItem* button = item ? item->findChild<QQuickItem*>(QStringLiteral("settings-row-button")) : nullptr;
    return button && button->isEnabled();
  }
  // Settles after the press, so the caller can look for a dialog or a changed value at once. It
  // returns false for a missing item and when the press is not accepted.
  bool press(QQuickItem* item) {
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!node || !pressAccessible(node)) return false;
    ui->settle();
    return true;
  }
  bool pressRow(const char* row) {
    QQuickItem* item = shown(row);
    return press(item ? item->findChild<QQuickItem*>(QStringLiteral("settings-row-button")) : nullptr);
  }
  // Waits until the title no longer exists at all, not just until it is hidden; the settle then
  // lets the page act on the dialog's answer.
  void waitForDialogToClose() {
    ASSERT_TRUE(processUntil([&] { return ui->anyItem(QStringLiteral("alert-dialog-title")) == nullptr; }));
    ui->settle();
  }
  // The snack bar host is found through a property on the window. Without a host the text is
  // empty, as if nothing were shown.
  QString snackBar() const {
    QObject* host = ui->window()->property("velmoSnackBarHost").value<QObject*>();
    return host ? host->property("currentText").toString() : QString();
  }

  RegistryFixture registry;
  std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
  std::shared_ptr<FakeFileCache> files = std::make_shared<FakeFileCache>();
  std::unique_ptr<ShellHarness> ui;
};

TEST_F(CacheSettingsPageTest, WithoutAFileCacheNothingIsCachedAndTheStoredDataIsMeasured) {
  open(false);
  EXPECT_EQ(text("content-page-title"), QStringLiteral("Storage usage"));
  EXPECT_EQ(text("cache-disk-size"), QStringLiteral("0 B"));
  EXPECT_EQ(text("cache-nothing-cached"), QStringLiteral("No cached files yet"));
  EXPECT_FALSE(enabled("cache-clear"));
  EXPECT_EQ(text("cache-memory-size"), QStringLiteral("0 B"));
  EXPECT_EQ(text("cache-local-size"), QStringLiteral("3 MB"));
  // The limit can be chosen although there is no file cache that it would apply to yet.
  EXPECT_TRUE(rowEnabled("cache-limit-row"));
  expectAccessibleTree(ui->window(), QStringLiteral("storage, empty"));

  // The short title above a text scale of 1.3.
  ui->accessibility().setTextScaleFactor(1.31);
  ui->settle();
  EXPECT_EQ(text("content-page-title"), QStringLiteral("Storage"));
}

TEST_F(CacheSettingsPageTest, AFileCacheShowsItsBreakdownAlsoWhenItRegistersWhileThePageIsOpen) {
  // 3 MB in total with 1 MB protected: the page has to split this into 2 MB that can be cleared
  // and 1 MB in use.
  files->current = CacheUsage{3 * 1048576, 1048576, 4, 0};
  open(true, theme::LanguagePreference::russian);
  EXPECT_EQ(text("cache-disk-size"), QStringLiteral("3 МБ"));
  EXPECT_EQ(rowSize("cache-available-row"), QStringLiteral("2 МБ"));
  EXPECT_EQ(rowSize("cache-in-use-row"), QStringLiteral("1 МБ"));
  EXPECT_EQ(shown("cache-memory-row"), nullptr);
  EXPECT_EQ(shown("cache-nothing-cached"), nullptr);
  EXPECT_TRUE(enabled("cache-clear"));
  expectAccessibleTree(ui->window(), QStringLiteral("storage, file cache"));

  // Only protected files: nothing to clear.
  files->current = CacheUsage{1048576, 1048576, 1, 0};
  ui->scope().read(cache::cacheRegistryProvider)->notifyChanged();
  ASSERT_TRUE(processUntil([&] { return text("cache-disk-size") == QStringLiteral("1 МБ"); }));
  // The total equals the protected part, so a clear would free nothing.
  EXPECT_FALSE(enabled("cache-clear"));
  // A screen reader hears the figures as they are now, not as they were when the page was built.
  QAccessibleInterface* disk = QAccessible::queryAccessibleInterface(shown("cache-disk-size"));
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->role(), QAccessible::StaticText);
  EXPECT_EQ(disk->text(QAccessible::Name), QStringLiteral("1 МБ"));

  // Another cache taking the file cache's place while the page is shown is followed as it is.
  auto later = std::make_shared<FakeFileCache>();
  // 1.5 × 1048576 bytes and none protected, so all of it can be cleared and the row for files in
  // use must disappear.
  later->current = CacheUsage{1572864, 0, 2, 0};
  // The first cache is not unregistered before this. Registering another one is enough to take its
  // place.
  ui->scope().read(cache::cacheRegistryProvider)->registerFiles(later);
  ui->scope().read(cache::cacheRegistryProvider)->notifyChanged();
  ASSERT_TRUE(processUntil([&] { return text("cache-disk-size") == QStringLiteral("1,5 МБ"); }));
  EXPECT_EQ(rowSize("cache-available-row"), QStringLiteral("1,5 МБ"));
  EXPECT_EQ(shown("cache-in-use-row"), nullptr);
  EXPECT_TRUE(enabled("cache-clear"));
}

TEST_F(CacheSettingsPageTest, ClearingAfterConfirmationAndNotAfterAnAccountSwitch) {
  files->current = CacheUsage{2048, 0, 1, 0};
  open(true);
  // Cancel clears nothing.
  ASSERT_TRUE(press(shown("cache-clear")));
  EXPECT_EQ(text("alert-dialog-title"), QStringLiteral("Clear cache?"));
  ASSERT_TRUE(press(shown("alert-dialog-cancel")));
  waitForDialogToClose();
  // Both answers go through the same dialog, so the count is what tells a cancelled clear from a
  // confirmed one.
  EXPECT_EQ(files->clears, 0);

  // Confirmed: cleared, "Cache cleared".
  ASSERT_TRUE(press(shown("cache-clear")));
  ASSERT_TRUE(press(shown("alert-dialog-confirm")));
  waitForDialogToClose();
  ASSERT_TRUE(processUntil([&] { return snackBar() == QStringLiteral("Cache cleared"); }));
  EXPECT_EQ(files->clears, 1);
  EXPECT_EQ(text("cache-nothing-cached"), QStringLiteral("No cached files yet"));

  // Another account signs in while the confirmation is open: confirming clears nothing.
  files->current = CacheUsage{2048, 0, 1, 0};
  ui->scope().read(cache::cacheRegistryProvider)->notifyChanged();
  ASSERT_TRUE(processUntil([&] { return enabled("cache-clear"); }));
  ASSERT_TRUE(press(shown("cache-clear")));
  // The switch happens in the scope while the dialog stays open. The confirmation given afterwards
  // belongs to the earlier account and must not clear the cache for the new one.
  openAccount(ui->scope(), QStringLiteral("bob@example.com"));
  ui->settle();
  ASSERT_TRUE(press(shown("alert-dialog-confirm")));
  waitForDialogToClose();
  // Still the one clear from the confirmed step above.
  EXPECT_EQ(files->clears, 1);
}

TEST_F(CacheSettingsPageTest, AChoiceKeepsTheOtherFieldAndAPolicyErrorDisablesTheRowsUntilRetry) {
  open(false);
  auto value = [&](const char* row) {
    QQuickItem* item = shown(row);
    QQuickItem* v = item ? item->findChild<QQuickItem*>(QStringLiteral("settings-row-value")) : nullptr;
    return v ? v->property("text").toString() : QString();
  };
  // Nothing is stored yet, so these are the defaults: the medium limit and one week.
  EXPECT_EQ(value("cache-limit-row"), QStringLiteral("512 MB"));
  EXPECT_EQ(value("cache-retention-row"), QStringLiteral("1 week"));

  // The retention first, then the limit: each keeps the other.
  ASSERT_TRUE(pressRow("cache-retention-row"));
  ASSERT_NE(shown("cache-retention-forever"), nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(shown("cache-retention-week"))->state().checked, 1u);
  expectAccessibleTree(ui->window(), QStringLiteral("retention dialog"));
  // Pressing an option both chooses it and closes the dialog; there is no separate confirming
  // step.
  ASSERT_TRUE(press(shown("cache-retention-month")));
  waitForDialogToClose();
  ASSERT_TRUE(processUntil([&] { return value("cache-retention-row") == QStringLiteral("1 month"); }));
  ASSERT_TRUE(pressRow("cache-limit-row"));
  QStringList labels;
  for (const char* key : {"cache-limit-small", "cache-limit-medium", "cache-limit-large", "cache-limit-extraLarge",
                          "cache-limit-unlimited"})
    labels << (shown(key) ? shown(key)->property("title").toString() : QString());
  EXPECT_EQ(labels, QStringList({"128 MB", "512 MB", "1 GB", "2 GB", "No limit"}));
  ASSERT_TRUE(press(shown("cache-limit-unlimited")));
  waitForDialogToClose();
  ASSERT_TRUE(processUntil([&] { return value("cache-limit-row") == QStringLiteral("No limit"); }));
  // The limit was changed after the retention. Still reading "1 month" shows that the second
  // choice started from the policy stored by the first and not from the defaults.
  EXPECT_EQ(value("cache-retention-row"), QStringLiteral("1 month"));
  // Limit and retention are kept together under one key, so each save writes both. The stored text
  // is polled for because the row may change before the save has finished.
  ASSERT_TRUE(processUntil([&] {
    return preferences->values().value(cache::CachePreferences::key).contains(QStringLiteral("unlimited"));
  })) << preferences->values().keys().join(',').toStdString();
  EXPECT_TRUE(preferences->values().value(cache::CachePreferences::key).contains(QStringLiteral("month")));

  // The policy cannot be read: the policy card, and the rows disabled until a retry reads it.
  preferences->setFailing(true);
  // Dropping the controller's state forces a new read of the policy, this time from preferences
  // that fail.
  ui->scope().invalidate(cache::cachePolicyControllerProvider);
  ASSERT_TRUE(processUntil([&] { return shown("settings-save-error") != nullptr; }));
  EXPECT_EQ(text("settings-save-error-message"),
            QStringLiteral("Could not read or save cache preferences. Please try again."));
  // A choice in one row carries the other field along, and here that field could not be read.
  EXPECT_FALSE(rowEnabled("cache-limit-row"));
  EXPECT_FALSE(rowEnabled("cache-retention-row"));
  expectAccessibleTree(ui->window(), QStringLiteral("policy error"));
  preferences->setFailing(false);
  ASSERT_TRUE(press(shown("settings-save-error-retry")));
  ASSERT_TRUE(processUntil([&] { return shown("settings-save-error") == nullptr && rowEnabled("cache-limit-row"); }));
  // Equal to the choice made earlier and not to the default of 512 MB, so the retry read the
  // stored policy again.
  EXPECT_EQ(value("cache-limit-row"), QStringLiteral("No limit"));
}

}  // namespace
}  // namespace velmo::test
