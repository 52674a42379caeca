/*
 * Covers the notification switches from the stored JSON text up to the published state. The first
 * part runs the repository over a fake key-value store and checks what is read, refused and
 * written. The second part drives the controller over a repository whose loads and saves wait on
 * gates, so a test can decide which of several overlapping operations ends first and how. The
 * controller shows a change at once and then saves it, one save at a time; the tests compare what
 * it applied, what it published and what reached the repository. The last test joins the real
 * repository and the controller over one store and two scopes.
 */
#include "core/json/json.h"
#include "core/platform/platform_providers.h"
#include "core/state/async_value.h"
#include "core/state/provider_scope.h"
#include "core/state/subscription.h"
#include "features/notifications/notification_preferences.h"
#include "features/notifications/notification_providers.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::notifications {
namespace {

using state::AsyncValue;
using state::PendingValue;
using NP = NotificationPreference;

const QString kKey = QStringLiteral("settings.notifications");
// The exact text of a save with every switch on. It is compared as a string, so the order of the
// members and the absence of spaces count as well.
const QString kAllOn =
    QStringLiteral(R"({"personal":true,"groups":true,"sound":true,"vibration":true,"names":true,"previews":true})");

// ---- over the preferences ---------------------------------------------------------------------

TEST(LocalNotificationPreferences, LoadsWhatIsStored) {
  // An empty optional means that the key is not set at all. That is different from an empty text
  // under the key, which fails the load in the next test.
  struct Case {
    const char* label;
    std::optional<QString> stored;
    NotificationPreferences expected;
  };
  const Case cases[] = {
      {"no key: all on", std::nullopt, NotificationPreferences()},
      {"sound off; a foreign member and a text groups are ignored",
       QStringLiteral(R"({"sound":false,"colour":"red","groups":"false"})"),
       NotificationPreferences().withValue(NP::sound, false)},
      {"every switch stored", QStringLiteral(R"({"previews":false,"personal":true,"names":false})"),
       NotificationPreferences().withValue(NP::previews, false).withValue(NP::personal, true).withValue(NP::names, false)},
      {"null and numbers are not booleans", QStringLiteral(R"({"vibration":null,"names":0})"), NotificationPreferences()},
  };
  for (const Case& c : cases) {
    auto preferences = std::make_shared<platform::FakePreferences>();
    if (c.stored) preferences->setValue(kKey, *c.stored);
    const NotificationPreferences loaded = velmo::test::await(LocalNotificationPreferences(preferences).load());
    // The comparison covers the entries and not only the resulting switches. A stored
    // "personal":true is therefore expected as an entry of its own, although the switch would be
    // on without it.
    EXPECT_EQ(loaded, c.expected) << c.label;
  }
  // A text member keeps its entry absent: it reads as on rather than as stored "false".
  auto preferences = std::make_shared<platform::FakePreferences>();
  preferences->setValue(kKey, QStringLiteral(R"({"groups":"false"})"));
  const NotificationPreferences loaded = velmo::test::await(LocalNotificationPreferences(preferences).load());
  // entry() tells what is stored and enabled() what applies: a missing entry reads as on. Had the
  // text "false" been taken as a boolean, both checks would fail.
  EXPECT_EQ(loaded.entry(NP::groups), std::nullopt);
  EXPECT_TRUE(loaded.enabled(NP::groups));
}

TEST(LocalNotificationPreferences, StoredValuesThatAreNotAnObjectFailTheLoad) {
  struct Case {
    const char* label;
    QString stored;
    QString message;
  };
  // There are two kinds of failure. A text that parses but is not an object, such as 7 or
  // [true,false], is called invalid; a text that does not parse is called malformed, and the empty
  // text belongs to the second kind.
  const Case cases[] = {
      {"array", QStringLiteral("[true,false]"), QStringLiteral("Invalid notification preferences")},
      {"number", QStringLiteral("7"), QStringLiteral("Invalid notification preferences")},
      {"text", QStringLiteral(R"("personal")"), QStringLiteral("Invalid notification preferences")},
      {"not JSON", QStringLiteral("{personal:false"), QStringLiteral("Malformed JSON")},
      {"empty", QString(), QStringLiteral("Malformed JSON")},
  };
  for (const Case& c : cases) {
    auto preferences = std::make_shared<platform::FakePreferences>();
    preferences->setValue(kKey, c.stored);
    try {
      velmo::test::await(LocalNotificationPreferences(preferences).load());
      // Only a load that returned gets here. The failure is recorded without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << c.label << ": loaded";
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), c.message) << c.label;
    }
  }
}

TEST(LocalNotificationPreferences, WritesAllSixMembersInDeclarationOrder) {
  auto preferences = std::make_shared<platform::FakePreferences>();
  LocalNotificationPreferences repository(preferences);
  // The saved value has no entries, yet six members are written: each missing one is stored as
  // true, the value it reads as.
  velmo::test::await(repository.save(NotificationPreferences()));
  EXPECT_EQ(preferences->values().value(kKey), kAllOn);

  // The switches are changed in the order previews, groups, but the text below has groups second
  // and previews last. The order of the changes leaves no trace in what is stored.
  const NotificationPreferences changed =
      NotificationPreferences().withValue(NP::previews, false).withValue(NP::groups, false);
  velmo::test::await(repository.save(changed));
  EXPECT_EQ(preferences->values().value(kKey),
            QStringLiteral(
                R"({"personal":true,"groups":false,"sound":true,"vibration":true,"names":true,"previews":false})"));
  // Read back, absent entries come back stored as true: the same switches.
  const NotificationPreferences loaded = velmo::test::await(repository.load());
  // Compared switch by switch because the two values are not equal: `changed` has two entries,
  // while the loaded one has six.
  for (const NP preference : kNotificationPreferences) {
    EXPECT_EQ(loaded.enabled(preference), changed.enabled(preference)) << notificationPreferenceName(preference).toStdString();
  }

  // Set only now, so the saves above succeed and this one alone has to pass on the store's error.
  preferences->setFailing(true);
  EXPECT_TRUE(velmo::test::failsWith<FileSystemError>(repository.save(changed)));
}

TEST(NotificationPreferences, WithValueLeavesTheReceiverUnchanged) {
  const NotificationPreferences none;
  const NotificationPreferences off = none.withValue(NP::names, false);
  EXPECT_TRUE(none.enabled(NP::names));
  EXPECT_EQ(none.entry(NP::names), std::nullopt);
  EXPECT_FALSE(off.enabled(NP::names));
  EXPECT_EQ(off.withValue(NP::names, true).entry(NP::names), std::optional<bool>(true));
  EXPECT_NE(off.withValue(NP::names, true), none);  // a stored true is still an entry
}

// ---- controller -------------------------------------------------------------------------------

// A store whose load and saves finish only when the test says so.
class GatedRepository final : public NotificationPreferencesRepository {
 public:
  // One call of save(): the switches it was given and the gate that ends it. Copies of a gate
  // share one result, so resolving the copy kept here wakes the waiting save.
  struct Save {
    NotificationPreferences preferences;
    PendingValue<bool> gate;  // true: stored; false: fails
  };

  QCoro::Task<NotificationPreferences> load() override {
    ++loads;
    // The gate is copied before the wait, because a test may put a new one in `loadGate` for the
    // next load while this one still belongs to the old.
    const PendingValue<NotificationPreferences> gate = loadGate;
    co_return co_await gate.get();
  }
  // The switches are taken by value, so they stay valid while the save is suspended. The local
  // copy of the gate is needed as well: a further save may make the vector move its elements.
  QCoro::Task<void> save(NotificationPreferences preferences) override {
    const PendingValue<bool> gate = PendingValue<bool>::create();
    saves.push_back({preferences, gate});
    const bool stored = co_await gate.get();
    if (!stored) throw FileSystemError(QStringLiteral("Preferences could not be saved"));
  }

  int loads = 0;
  PendingValue<NotificationPreferences> loadGate = PendingValue<NotificationPreferences>::create();
  std::vector<Save> saves;
};

class NotificationControllerTest : public ::testing::Test {
 protected:
  // The controller is looked up in the scope at each call, so the tests hold no reference to it
  // across an invalidation.
  NotificationPreferencesController& controller() { return *scope.read(notificationPreferencesProvider.controller()); }
  AsyncValue<NotificationPreferences> published() { return scope.read(notificationPreferencesProvider); }

  std::shared_ptr<GatedRepository> repository = std::make_shared<GatedRepository>();
  state::ProviderScope scope{{notificationPreferencesRepositoryProvider.overrideWithValue(repository)}};
  state::Subscription<AsyncValue<NotificationPreferences>> watching =
      scope.subscribe(notificationPreferencesProvider, [this](const auto&, const auto& next) { history.push_back(next); });
  // The values the subscription has received, in order. Comparing the size before and after a step
  // shows whether that step published anything, even a value equal to the last one.
  std::vector<AsyncValue<NotificationPreferences>> history;
};

TEST_F(NotificationControllerTest, TwoQuickChangesShowAtOnceAndAreStoredInOrder) {
  EXPECT_TRUE(published().isLoading());
  repository->loadGate.resolve(NotificationPreferences());
  const NotificationPreferences first = NotificationPreferences().withValue(NP::sound, false);
  const NotificationPreferences both = first.withValue(NP::names, false);

  // Neither call is awaited: both stay suspended on their saves while the test checks that the two
  // changes are already applied and published.
  QCoro::Task<void> a = controller().setValue(NP::sound, false);
  QCoro::Task<void> b = controller().setValue(NP::names, false);
  EXPECT_EQ(controller().applied(), both);
  EXPECT_EQ(published(), AsyncValue<NotificationPreferences>::data(both));
  // The second save waits for the first.
  ASSERT_EQ(repository->saves.size(), 1u);
  // The first save carries only its own change, as the switches stood when it was made. The second
  // carries both, so the store ends up with the newest state when the saves finish in order.
  EXPECT_EQ(repository->saves[0].preferences, first);
  // Resolving a gate runs the waiting coroutine within this call, so the first task is finished
  // and the second save has begun without any event processing.
  repository->saves[0].gate.resolve(true);
  EXPECT_TRUE(a.isReady());
  ASSERT_EQ(repository->saves.size(), 2u);
  EXPECT_EQ(repository->saves[1].preferences, both);

  // A successful save publishes nothing of its own.
  const std::size_t published_before = history.size();
  repository->saves[1].gate.resolve(true);
  EXPECT_TRUE(b.isReady());
  EXPECT_EQ(history.size(), published_before);
  EXPECT_EQ(published(), AsyncValue<NotificationPreferences>::data(both));
}

TEST_F(NotificationControllerTest, AChangeDuringTheLoadWins) {
  QCoro::Task<void> change = controller().setValue(NP::personal, false);
  EXPECT_EQ(published(), AsyncValue<NotificationPreferences>::data(NotificationPreferences().withValue(NP::personal, false)));
  // The late load differs in two switches, and neither is taken over. Groups stays on, although
  // the loaded value has it off: the result is dropped as a whole and not merged with the change.
  repository->loadGate.resolve(NotificationPreferences().withValue(NP::groups, false).withValue(NP::personal, true));
  EXPECT_EQ(controller().applied(), NotificationPreferences().withValue(NP::personal, false));
  EXPECT_EQ(published().value(), controller().applied());
  // at() checks the index, so a missing save ends the test with an exception instead of reading
  // past the end of the vector.
  repository->saves.at(0).gate.resolve(true);
  EXPECT_TRUE(change.isReady());
}

TEST_F(NotificationControllerTest, OnlyTheNewestChangesFailedSaveIsPublished) {
  repository->loadGate.resolve(NotificationPreferences());
  QCoro::Task<void> older = controller().setValue(NP::vibration, false);
  QCoro::Task<void> newer = controller().setValue(NP::previews, false);
  const NotificationPreferences both = NotificationPreferences().withValue(NP::vibration, false).withValue(NP::previews, false);

  // The older save fails while the newer change still waits for its turn. Its error is not
  // published, because the switches it tried to store are no longer the current ones.
  repository->saves.at(0).gate.resolve(false);
  EXPECT_TRUE(older.isReady());  // the step itself never fails
  EXPECT_EQ(published(), AsyncValue<NotificationPreferences>::data(both));

  // This second entry exists only because the failed save before it did not stop the queue.
  repository->saves.at(1).gate.resolve(false);
  EXPECT_TRUE(newer.isReady());
  EXPECT_TRUE(published().hasError());
  // The published error keeps its type, so a reader can tell a failed save from a failed load,
  // which carries a FormatError in the next test.
  EXPECT_TRUE(published().errorAs<FileSystemError>().has_value());
  EXPECT_EQ(controller().applied(), both);  // never rolled back
}

// The page's retry: once loaded it saves the applied switches again, which clears the error at
// once; before any load it runs the load again on the same controller.
TEST_F(NotificationControllerTest, RetryReSavesAfterALoadAndReloadsOtherwise) {
  repository->loadGate.fail(std::make_exception_ptr(FormatError(QStringLiteral("Invalid notification preferences"))));
  EXPECT_TRUE(published().hasError());
  // A first load that fails leaves an error without a value, unlike a failed save, after which the
  // applied switches are still known.
  EXPECT_FALSE(published().hasValue());

  // The new gate has to be in place before the invalidation, because the next load takes whatever
  // `loadGate` holds. The old gate has already failed and would fail that load at once.
  repository->loadGate = PendingValue<NotificationPreferences>::create();
  scope.invalidate(notificationPreferencesProvider);
  EXPECT_TRUE(published().isLoading());
  EXPECT_EQ(repository->loads, 2);
  repository->loadGate.resolve(NotificationPreferences().withValue(NP::sound, false));
  EXPECT_EQ(published(), AsyncValue<NotificationPreferences>::data(NotificationPreferences().withValue(NP::sound, false)));

  QCoro::Task<void> failing = controller().setValue(NP::groups, false);
  repository->saves.at(0).gate.resolve(false);
  EXPECT_TRUE(published().hasError());
  const NotificationPreferences applied = controller().applied();
  // Sets sound to the value it already has. This changes no switch but still publishes and saves:
  // the second save carries sound off from the load and groups off from the change whose save
  // failed. The error is gone before this save has ended.
  QCoro::Task<void> again = controller().setValue(NP::sound, applied.enabled(NP::sound));
  EXPECT_EQ(published(), AsyncValue<NotificationPreferences>::data(applied));
  ASSERT_EQ(repository->saves.size(), 2u);
  EXPECT_EQ(repository->saves[1].preferences.enabled(NP::groups), false);
  repository->saves[1].gate.resolve(true);
  EXPECT_TRUE(again.isReady());
}

// Over the real store the switches survive a new scope (a restart).
TEST(NotificationPreferencesController, ChangesSurviveARestart) {
  // The store is created outside both scopes and is the only thing they share, so whatever the
  // second scope knows must have been written by the first.
  auto preferences = std::make_shared<platform::FakePreferences>();
  {
    state::ProviderScope scope({platform::preferencesProvider.overrideWithValue(preferences)});
    EXPECT_EQ(scope.read(notificationPreferencesProvider), AsyncValue<NotificationPreferences>::data({}));
    // Awaited so that the save has finished before the block ends and the scope is destroyed.
    velmo::test::await(scope.read(notificationPreferencesProvider.controller())->setValue(NP::names, false));
  }
  state::ProviderScope scope({platform::preferencesProvider.overrideWithValue(preferences)});
  // The fake store answers at once, so the first read already holds the data and never shows the
  // loading state here.
  const auto loaded = scope.read(notificationPreferencesProvider);
  ASSERT_TRUE(loaded.isData());
  EXPECT_FALSE(loaded.value().enabled(NP::names));
  EXPECT_TRUE(loaded.value().enabled(NP::personal));
}

}  // namespace
}  // namespace velmo::notifications
