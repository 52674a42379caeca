/*
 * Tests the model behind the notification settings page together with the sample notifications and
 * chips it shows. Attaching the model to a scope loads the switches and starts one availability
 * read; the fake store answers at once, while the availability and the opening of the system
 * settings wait on gates that the test resolves. That makes the time in between visible: whether
 * the page is busy, what its status says and which presses are ignored. A failed load, save or
 * platform action ends in the same error block, and the tests follow how a retry or the next
 * action clears it.
 */
#include "core/platform/app_lifecycle.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_scope.h"
#include "features/notifications/notification_settings_model.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::notifications {
namespace {

using state::PendingValue;
using NP = NotificationPreference;

// Local notifications whose answers wait for the test.
class GatedLocalNotifications final : public LocalNotifications {
 public:
  QCoro::Task<NotificationAvailability> availability() override {
    ++availabilityCalls;
    // Each call puts a new gate in the member and keeps a copy of it. The test therefore answers
    // the newest question, while an older one stays tied to its own gate.
    const PendingValue<NotificationAvailability> gate = availabilityGate = PendingValue<NotificationAvailability>::create();
    co_return co_await gate.get();
  }
  QCoro::Task<void> openSystemSettings() override {
    ++openCalls;
    // Works like the gate above, but with a yes or no: false makes the call throw, which is how an
    // unavailable settings program is reported.
    const PendingValue<bool> gate = openGate = PendingValue<bool>::create();
    if (!co_await gate.get()) throw StateError(QStringLiteral("Notification settings are unavailable"));
  }
  void dispose() override {}

  int availabilityCalls = 0;
  int openCalls = 0;
  PendingValue<NotificationAvailability> availabilityGate;
  PendingValue<bool> openGate;
};

class NotificationSettingsModelTest : public ::testing::Test {
 protected:
  // Every test starts with the first availability read already running. Most of them answer it
  // first, because platform actions are ignored while the model is busy.
  void SetUp() override { model.attach(scope); }
  void answerAvailability(NotificationAvailability answer = NotificationAvailability::systemManaged) {
    notifications->availabilityGate.resolve(answer);
  }

  std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
  std::shared_ptr<GatedLocalNotifications> notifications = std::make_shared<GatedLocalNotifications>();
  std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
  state::ProviderScope scope{
      {platform::preferencesProvider.overrideWithValue(preferences),
       platform::appLifecycleProvider.overrideWithValue(std::static_pointer_cast<platform::AppLifecycle>(lifecycle)),
       localNotificationsProvider.overrideWithValue(std::static_pointer_cast<LocalNotifications>(notifications))}};
  // Declared after the scope and so destroyed before it: the model never outlives the scope it is
  // attached to.
  NotificationSettingsModel model;
};

TEST_F(NotificationSettingsModelTest, FirstOpenReadsTheSwitchesAndTheAvailability) {
  // The fake store answers at once: loaded, all on, enabled.
  EXPECT_FALSE(model.loading());
  // The switches do not wait for the availability. They can be used as soon as the store has
  // answered, although the model is still busy with the platform question.
  EXPECT_TRUE(model.switchesEnabled());
  for (const NP preference : kNotificationPreferences) EXPECT_TRUE(model.enabled(preference));
  // The availability is being read: busy, "Loading".
  EXPECT_TRUE(model.busy());
  EXPECT_EQ(notifications->availabilityCalls, 1);
  EXPECT_EQ(model.statusText().en, QStringLiteral("Loading"));
  // No availability is known yet, so the text is empty. Once the answer is there, it is the name
  // of the enumerator.
  EXPECT_EQ(model.availability(), QString());
  answerAvailability();
  EXPECT_FALSE(model.busy());
  EXPECT_EQ(model.availability(), QStringLiteral("systemManaged"));
  EXPECT_EQ(model.statusText().en,
            QStringLiteral("Ready to show. Notification visibility is controlled by system settings."));
  EXPECT_EQ(model.statusIcon(), QStringLiteral("bell"));
  // The button belongs to the refused state. Here the system decides about visibility, so there is
  // nothing to request.
  EXPECT_FALSE(model.permissionButtonShown());
  EXPECT_FALSE(model.errorShown());
}

TEST_F(NotificationSettingsModelTest, ASwitchChangesThePreviewAndTheStoredText) {
  answerAvailability();
  // Switches are addressed by the same names that the stored text uses for its members.
  model.setValue(QStringLiteral("personal"), false);
  EXPECT_FALSE(model.personal());
  // A category that is switched off keeps its sample, but the title, text and icon now say that it
  // is off.
  EXPECT_FALSE(model.personalSample().on);
  EXPECT_EQ(model.personalSample().title.en, QStringLiteral("Personal chats"));
  EXPECT_EQ(model.personalSample().icon, QStringLiteral("bellOff"));
  EXPECT_TRUE(model.groupSample().on);  // the other sample is unchanged
  EXPECT_EQ(model.groupSample().title.en, QStringLiteral("Weekend plans"));
  // One change writes the whole set: the five untouched switches are stored as true although none
  // of them was in the store before.
  EXPECT_EQ(preferences->values().value(QStringLiteral("settings.notifications")),
            QStringLiteral(
                R"({"personal":false,"groups":true,"sound":true,"vibration":true,"names":true,"previews":true})"));
  model.setValue(QStringLiteral("unknown"), false);  // ignored
  EXPECT_FALSE(model.errorShown());
}

TEST(NotificationPreview, FollowsTheSwitches) {
  // Expected texts and icons for one set of switches. The label is printed with each failed
  // comparison, since the loop reports every case from the same lines.
  struct Case {
    const char* label;
    NotificationPreferences preferences;
    QString personalTitle, personalText, personalIcon, groupTitle, groupText, soundChip, soundIcon, vibrationChip,
        vibrationIcon;
  };
  const NotificationPreferences on;
  // Each case changes few switches, so the unchanged fields show what does not depend on them. The
  // last case shows the precedence: with both groups and names off, the group sample is titled
  // "Groups" and not "Velmo", so the switched-off category wins over the hidden name, while the
  // personal sample, still on, shows "Velmo".
  const Case cases[] = {
      {"all on", on, "Siana", "A Saturday without work chats?", "chat", "Weekend plans",
       "A Saturday without work chats?", "Sound: On", "bell", "Vibration: On", "phone"},
      {"personal off", on.withValue(NP::personal, false), "Personal chats", "Notifications for this category are off",
       "bellOff", "Weekend plans", "A Saturday without work chats?", "Sound: On", "bell", "Vibration: On", "phone"},
      {"names off", on.withValue(NP::names, false), "Velmo", "A Saturday without work chats?", "chat", "Velmo",
       "A Saturday without work chats?", "Sound: On", "bell", "Vibration: On", "phone"},
      {"previews off", on.withValue(NP::previews, false), "Siana", "New message", "chat", "Weekend plans",
       "New message", "Sound: On", "bell", "Vibration: On", "phone"},
      {"sound and vibration off", on.withValue(NP::sound, false).withValue(NP::vibration, false), "Siana",
       "A Saturday without work chats?", "chat", "Weekend plans", "A Saturday without work chats?", "Sound: Off",
       "close", "Vibration: Off", "close"},
      {"groups off, names off", on.withValue(NP::groups, false).withValue(NP::names, false), "Velmo",
       "A Saturday without work chats?", "chat", "Groups", "Notifications for this category are off", "Sound: On",
       "bell", "Vibration: On", "phone"},
  };
  // The samples and chips are computed from the switches alone, without a model or a scope, so the
  // cases cannot influence each other.
  for (const Case& c : cases) {
    const NotificationSample personal = NotificationSample::personal(c.preferences);
    const NotificationSample group = NotificationSample::group(c.preferences);
    EXPECT_EQ(personal.title.en, c.personalTitle) << c.label;
    EXPECT_EQ(personal.text.en, c.personalText) << c.label;
    EXPECT_EQ(personal.icon, c.personalIcon) << c.label;
    EXPECT_EQ(group.title.en, c.groupTitle) << c.label;
    EXPECT_EQ(group.text.en, c.groupText) << c.label;
    EXPECT_EQ(NotificationChip::sound(c.preferences).text.en, c.soundChip) << c.label;
    EXPECT_EQ(NotificationChip::sound(c.preferences).icon, c.soundIcon) << c.label;
    EXPECT_EQ(NotificationChip::vibration(c.preferences).text.en, c.vibrationChip) << c.label;
    EXPECT_EQ(NotificationChip::vibration(c.preferences).icon, c.vibrationIcon) << c.label;
  }
  // Russian texts come with them.
  const NotificationPreferences off = on.withValue(NP::sound, false).withValue(NP::names, false);
  // The English and Russian texts are filled together in one value; no language has to be chosen
  // before asking for them.
  EXPECT_EQ(NotificationChip::sound(off).text.ru, QStringLiteral("Звук: Выключено"));
  EXPECT_EQ(NotificationSample::personal(off).title.ru, QStringLiteral("Velmo"));
  EXPECT_EQ(NotificationSample::group(on.withValue(NP::previews, false)).text.ru, QStringLiteral("Новое сообщение"));
}

TEST_F(NotificationSettingsModelTest, ACorruptValueShowsTheErrorBlockAndTryAgainReloads) {
  // Ends the read of the fixture's own model. The page below asks through the same fake, and its
  // question replaces the gate, so this one could not be answered later.
  answerAvailability();
  // A page opened over a value that is not a JSON object.
  preferences->setValue(QStringLiteral("settings.notifications"), QStringLiteral("[1,2]"));
  // The fixture's scope has already loaded its switches. A second scope over the same fakes reads
  // the store anew and meets the corrupt text.
  state::ProviderScope fresh{
      {platform::preferencesProvider.overrideWithValue(preferences),
       platform::appLifecycleProvider.overrideWithValue(std::static_pointer_cast<platform::AppLifecycle>(lifecycle)),
       localNotificationsProvider.overrideWithValue(std::static_pointer_cast<LocalNotifications>(notifications))}};
  NotificationSettingsModel page;
  page.attach(fresh);
  answerAvailability();
  EXPECT_TRUE(page.errorShown());
  EXPECT_FALSE(page.switchesEnabled());
  // With nothing loaded every switch shows its default, which is on; only switchesEnabled() tells
  // that these are not the user's choices.
  for (const NP preference : kNotificationPreferences) EXPECT_TRUE(page.enabled(preference));
  page.setValue(QStringLiteral("sound"), false);  // disabled: nothing happens
  EXPECT_TRUE(page.sound());

  // Try again reloads (nothing was ever loaded) and reads the availability again.
  preferences->setValue(QStringLiteral("settings.notifications"), QStringLiteral(R"({"names":false})"));
  // Two reads have been made so far, one by the fixture's model and one by this page; the retry
  // makes the third.
  const int reads = notifications->availabilityCalls;
  QCoro::Task<void> retry = page.retry();
  // The retry waits for the availability, so it has to be answered before the task is awaited. In
  // the other order the test would wait for a gate that nothing resolves.
  answerAvailability();
  velmo::test::await(std::move(retry));
  EXPECT_EQ(notifications->availabilityCalls, reads + 1);
  EXPECT_FALSE(page.errorShown());
  EXPECT_TRUE(page.switchesEnabled());
  EXPECT_FALSE(page.names());
}

TEST_F(NotificationSettingsModelTest, AFailedSaveShowsTheErrorAndTryAgainSavesAgain) {
  answerAvailability();
  // Switched on after the load has succeeded, so only the save fails. This is the difference from
  // a corrupt value: the switches are known and stay usable.
  preferences->setFailing(true);
  model.setValue(QStringLiteral("groups"), false);
  // setValue() returns nothing to wait for, so pending events are processed to let the failed save
  // reach the model.
  velmo::test::drainEvents();
  EXPECT_TRUE(model.errorShown());
  EXPECT_FALSE(model.groups());  // the choice stays
  EXPECT_TRUE(model.switchesEnabled());

  // The store must work again before the retry starts, because the retry begins its save at once.
  preferences->setFailing(false);
  QCoro::Task<void> retry = model.retry();
  EXPECT_FALSE(model.errorShown());  // cleared at once by the re-save
  answerAvailability();
  velmo::test::await(std::move(retry));
  EXPECT_FALSE(model.errorShown());
  // The text contains the choice whose save failed earlier; the user did not have to make it
  // again.
  EXPECT_TRUE(preferences->values().value(QStringLiteral("settings.notifications")).contains(QStringLiteral(R"("groups":false)")));
}

TEST_F(NotificationSettingsModelTest, OnePlatformActionAtATime) {
  answerAvailability();
  // The gate of this call stays open, so the model is busy during the three presses that follow.
  model.openSystemSettings();
  EXPECT_TRUE(model.busy());
  model.openSystemSettings();   // a second press while it runs
  model.requestPermission();    // and any other platform action
  model.retrySettings();
  // The second press adds no call, and the availability count is still the one read from
  // attaching. The other presses were dropped and not queued: nothing runs once the gate opens.
  EXPECT_EQ(notifications->openCalls, 1);
  EXPECT_EQ(notifications->availabilityCalls, 1);
  notifications->openGate.resolve(true);
  EXPECT_FALSE(model.busy());
  EXPECT_FALSE(model.errorShown());

  // An unavailable launcher shows the error block until the next action starts.
  model.openSystemSettings();
  // The earlier call used up its gate, so this false goes to the new one. The failure also ends
  // the busy state, without which the next action would be ignored.
  notifications->openGate.resolve(false);
  EXPECT_TRUE(model.errorShown());
  EXPECT_FALSE(model.busy());
  // Asking for permission reads the availability again, and its start already clears the old
  // error. The answer that follows is a refusal, which is a status with its own icon and button
  // and not an error.
  model.requestPermission();
  EXPECT_FALSE(model.errorShown());
  answerAvailability(NotificationAvailability::denied);
  EXPECT_TRUE(model.permissionButtonShown());
  EXPECT_EQ(model.statusIcon(), QStringLiteral("bellOff"));
  EXPECT_EQ(model.statusText().ru, QStringLiteral("Уведомления недоступны или запрещены в системных настройках"));
}

TEST_F(NotificationSettingsModelTest, TheAvailabilityIsReadAgainOnResumeAndAFailureKeepsLoading) {
  // Fails the read that attaching began. No availability is known afterwards, so the status still
  // says "Loading" next to the error block.
  notifications->availabilityGate.fail(
      std::make_exception_ptr(StateError(QStringLiteral("Notification initialization failed"))));
  EXPECT_TRUE(model.errorShown());
  EXPECT_EQ(model.statusText().en, QStringLiteral("Loading"));

  lifecycle->setState(platform::AppLifecycle::State::Paused);
  // Leaving the foreground asks nothing. Only the return to it does, since the user may have
  // changed the system settings in the meantime.
  EXPECT_EQ(notifications->availabilityCalls, 1);
  lifecycle->setState(platform::AppLifecycle::State::Resumed);
  EXPECT_EQ(notifications->availabilityCalls, 2);
  EXPECT_FALSE(model.errorShown());  // cleared while the new read runs
  answerAvailability();
  EXPECT_EQ(model.availability(), QStringLiteral("systemManaged"));
}

// Uses no fixture, because the model has to be destroyed while the scope and the fake
// notifications live on.
TEST(NotificationSettingsModel, AResultAfterTheModelIsGoneIsDropped) {
  auto notifications = std::make_shared<GatedLocalNotifications>();
  state::ProviderScope scope{
      {platform::preferencesProvider.overrideWithValue(std::make_shared<platform::FakePreferences>()),
       platform::appLifecycleProvider.overrideWithValue(
           std::static_pointer_cast<platform::AppLifecycle>(std::make_shared<platform::FakeAppLifecycle>())),
       localNotificationsProvider.overrideWithValue(std::static_pointer_cast<LocalNotifications>(notifications))}};
  {
    NotificationSettingsModel model;
    model.attach(scope);
    // The read is under way when the block ends, so its coroutine is still waiting while the model
    // is destroyed.
    EXPECT_EQ(notifications->availabilityCalls, 1);
  }
  // The gate belongs to the fake, which the test still holds, so it can be resolved after the
  // model is gone. The waiting coroutine must then end without using the model.
  notifications->availabilityGate.resolve(NotificationAvailability::systemManaged);  // must not touch the model
}

}  // namespace
}  // namespace velmo::notifications
