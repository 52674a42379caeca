// The notification settings page in the whole main window: what it shows in its loading, ready
// and error states, and its switches and buttons driven through the accessibility actions, as a
// screen reader would.
#include "app/router/app_routes.h"
#include "app/screen_table.h"
#include "app/shell_harness.h"
#include "core/errors/errors.h"
#include "core/platform/notification_service.h"
#include "core/platform/notification_settings.h"
#include "core/platform/platform_providers.h"
#include "core/state/pending_value.h"
#include "features/notifications/notification_providers.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QtQml/qqmlextensionplugin.h>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

// Runs the notification settings page inside a ShellHarness and checks its items, accessibility
// nodes and stored preferences. The fixture's tests hold the answers of the notification service
// behind gates: open() starts the page, the page's call creates a gate, answer() resolves that
// gate and settles the shell, and the test then reads the screen. A test must therefore make sure
// a new call has arrived before it answers. The last test leaves the fixture aside and replaces
// the desktop service one layer lower, so it waits on conditions instead of gates.
Q_IMPORT_QML_PLUGIN(Velmo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_NotificationsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_AuthPlugin)

namespace velmo::test {
namespace {

using notifications::NotificationAvailability;
using state::PendingValue;

// All switches are stored under this one key as a single JSON object. The tests compare or seed
// the raw text.
const QString kKey = QStringLiteral("settings.notifications");

// Local notifications whose answers wait for the test.
class GatedLocalNotifications final : public notifications::LocalNotifications {
 public:
  // Every call makes a fresh gate and puts it in the member, where the test can resolve it. The
  // coroutine waits on its own local copy, so a later call that replaces the member doesn't change
  // what this one waits for.
  QCoro::Task<NotificationAvailability> availability() override {
    // Counted before the wait, so a test can see a call that has no answer yet.
    ++availabilityCalls;
    const PendingValue<NotificationAvailability> gate = availabilityGate =
        PendingValue<NotificationAvailability>::create();
    co_return co_await gate.get();
  }
  // Resolving the gate with true ends the task normally, and with false makes it fail with a
  // StateError. The failure comes after the wait, so the page first goes through its busy state.
  QCoro::Task<void> openSystemSettings() override {
    ++openCalls;
    const PendingValue<bool> gate = openGate = PendingValue<bool>::create();
    const bool opened = co_await gate.get();
    if (!opened) throw StateError(QStringLiteral("Notification settings are unavailable"));
  }
  void dispose() override {}

  // Ends whatever still waits, so no coroutine outlives the test.
  void openGates() {
    // Both gates are resolved whether or not they were used: a test may have answered this one
    // already, and openGate may never have been replaced by a call. Only the newest gate of each
    // kind can be reached here.
    availabilityGate.resolve(NotificationAvailability::systemManaged);
    openGate.resolve(true);
  }

  int availabilityCalls = 0;
  int openCalls = 0;
  // Replaced by each availability() call. Resolving it before the expected call arrives would
  // reach the previous gate and leave the new call waiting.
  PendingValue<NotificationAvailability> availabilityGate;
  PendingValue<bool> openGate;
};

// The preferences and the service exist from construction, but the shell only from open(). That
// gap lets a test seed a stored value before the page reads it.
class NotificationSettingsScreenTest : public ::testing::Test {
 protected:
  // Brings up the shell with the fixture's fakes and goes to the page, but leaves the availability
  // unanswered, so a test starts in the loading state. It returns void because ASSERT_NE requires
  // that.
  void open() {
    ShellHarness::Options options;
    options.screens.set(router::ScreenNames::notifications,
                        {QUrl(QStringLiteral("qrc:/Velmo/Settings/NotificationSettingsScreen.qml")), {}});
    options.preferences = preferences;
    // The page gets the same object the fixture keeps, so resolving a gate here ends the page's
    // own wait.
    options.overrides.push_back(notifications::localNotificationsProvider.overrideWithValue(
        std::static_pointer_cast<notifications::LocalNotifications>(service)));
    ui = std::make_unique<ShellHarness>(options);
    ui->openSession();
    ui->go(QStringLiteral("/settings/notifications"));
    ASSERT_NE(shown("notification-settings-screen"), nullptr);
  }
  // The order matters: the gates open first, settle() lets the resumed coroutines finish while the
  // shell still exists, the warnings are read after that so late ones count too, and only then is
  // the shell destroyed.
  void TearDown() override {
    service->openGates();
    if (ui) {
      ui->settle();
      EXPECT_TRUE(ui->warnings().isEmpty()) << ui->warnings().join('\n').toStdString();
    }
    ui.reset();
  }

  // Null means that no visible item has this name, which is how the tests check that a button or
  // an error block is absent.
  QQuickItem* shown(const char* name) const { return ui->visibleItem(QString::fromLatin1(name)); }
  // A missing item gives an empty string, so a comparison with the expected text fails instead of
  // dereferencing null.
  QString text(const char* name) const {
    QQuickItem* item = shown(name);
    return item ? item->property("text").toString() : QString();
  }
  // The parts of the two previews share names such as "notification-sample-title", so a part is
  // looked up under its owner. findChild searches the owner's QObject descendants at any depth.
  QString within(const char* owner, const char* name, const char* property = "text") const {
    QQuickItem* parent = shown(owner);
    QQuickItem* item = parent ? parent->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
    return item ? item->property(property).toString() : QString();
  }
  // Runs an accessibility action on the named item, as an assistive technology does.
  bool act(const char* name, const QString& action) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(shown(name));
    if (!node || !node->actionInterface() || !node->actionInterface()->actionNames().contains(action)) return false;
    node->actionInterface()->doAction(action);
    ui->settle();
    return true;
  }
  bool checked(const char* name) const {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(shown(name));
    return node && node->state().checked;
  }
  // isEnabled() also takes disabled ancestors into account, so this is false when a whole section
  // is disabled. It is false for a missing item too, so a true result also proves the item is on
  // screen.
  bool enabled(const char* name) const {
    QQuickItem* item = shown(name);
    return item && item->isEnabled();
  }
  void answer(NotificationAvailability availability = NotificationAvailability::systemManaged) {
    service->availabilityGate.resolve(availability);
    ui->settle();
  }

  std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
  std::shared_ptr<GatedLocalNotifications> service = std::make_shared<GatedLocalNotifications>();
  std::unique_ptr<ShellHarness> ui;
};

// With nothing stored, and also with a corrupt value, the tests expect all six to be on.
const char* const kSwitches[] = {"notification-switch-personal", "notification-switch-groups",
                                 "notification-switch-names", "notification-switch-previews",
                                 "notification-switch-sound", "notification-switch-vibration"};

TEST_F(NotificationSettingsScreenTest, SwitchesDrivePreviewAndStoredTextThroughAccessibility) {
  open();
  // The preferences answer at once; the service has not yet.
  EXPECT_EQ(text("notification-status-text"), QStringLiteral("Loading"));
  EXPECT_FALSE(enabled("notification-system-settings"));  // busy reading the availability
  for (const char* name : kSwitches) {
    EXPECT_TRUE(checked(name)) << name;
    EXPECT_TRUE(enabled(name)) << name;
  }
  expectAccessibleTree(ui->window(), QStringLiteral("reading the availability"));
  answer();
  EXPECT_EQ(text("notification-status-text"),
            QStringLiteral("Ready to show. Notification visibility is controlled by system settings."));
  // The allow button belongs to the denied state: it is absent here for systemManaged, appears
  // below after denied, and goes away again after granted.
  EXPECT_EQ(shown("notification-allow"), nullptr);
  EXPECT_EQ(shown("settings-save-error"), nullptr);
  EXPECT_EQ(shown("notification-settings-loading"), nullptr);
  expectAccessibleTree(ui->window(), QStringLiteral("ready"));

  // Each switch through an accessibility action; the sample or chip follows at once and the
  // stored text follows the save.
  const struct {
    const char* name;
    QString action;
    const char* owner;  // the preview part that changes
    const char* part;
    const char* property;
    const char* expected;
    // The whole object as exact text, so the key order counts as well. Vibration is never switched
    // here and stays true in every row.
    const char* stored;
  } steps[] = {
      {"notification-switch-personal", QAccessibleActionInterface::toggleAction(), "notification-preview-personal",
       "notification-sample-title", "text", "Personal chats",
       R"({"personal":false,"groups":true,"sound":true,"vibration":true,"names":true,"previews":true})"},
      {"notification-switch-personal", QAccessibleActionInterface::pressAction(), "notification-preview-personal",
       "notification-sample-title", "text", "Siana",
       R"({"personal":true,"groups":true,"sound":true,"vibration":true,"names":true,"previews":true})"},
      {"notification-switch-names", QAccessibleActionInterface::toggleAction(), "notification-preview-group",
       "notification-sample-title", "text", "Velmo",
       R"({"personal":true,"groups":true,"sound":true,"vibration":true,"names":false,"previews":true})"},
      {"notification-switch-previews", QAccessibleActionInterface::pressAction(), "notification-preview-personal",
       "notification-sample-text", "text", "New message",
       R"({"personal":true,"groups":true,"sound":true,"vibration":true,"names":false,"previews":false})"},
      {"notification-switch-sound", QAccessibleActionInterface::toggleAction(), "notification-chip-sound",
       "notification-chip-text", "text", "Sound: Off",
       R"({"personal":true,"groups":true,"sound":false,"vibration":true,"names":false,"previews":false})"},
      {"notification-switch-groups", QAccessibleActionInterface::toggleAction(), "notification-preview-group",
       "notification-sample-icon", "name", "bellOff",
       R"({"personal":true,"groups":false,"sound":false,"vibration":true,"names":false,"previews":false})"},
  };
  // The rows build on each other and can't be reordered alone. Personal goes off and on again,
  // names goes off in the third row, and so the fourth row stores both names and previews as
  // false.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const bool before = checked(step.name);
    ASSERT_TRUE(act(step.name, step.action));
    EXPECT_EQ(checked(step.name), !before);
    EXPECT_EQ(within(step.owner, step.part, step.property), QString::fromUtf8(step.expected));
    // The save may finish after the switch has moved, so this waits for it. It also means each
    // step's save is done before the next action starts.
    EXPECT_TRUE(processUntil([&] { return preferences->values().value(kKey) == QString::fromUtf8(step.stored); }))
        << preferences->values().value(kKey).toStdString();
  }
  EXPECT_EQ(within("notification-chip-sound", "notification-chip-icon", "name"), QStringLiteral("close"));
  // Previews went off in the fourth row, so the personal sample still hides its message. The group
  // sample, whose category is now off, says that instead.
  EXPECT_EQ(within("notification-preview-personal", "notification-sample-text"), QStringLiteral("New message"));
  EXPECT_EQ(within("notification-preview-group", "notification-sample-text"),
            QStringLiteral("Notifications for this category are off"));

  // Coming back from another application reads the availability again.
  const int calls = service->availabilityCalls;
  ui->lifecycle().setState(platform::AppLifecycle::State::Hidden);
  ui->lifecycle().setState(platform::AppLifecycle::State::Resumed);
  ui->settle();
  // Compared with the count taken before, so it doesn't matter how many reads opening the page
  // needed. It also proves that a new gate exists for the answer below.
  EXPECT_EQ(service->availabilityCalls, calls + 1);
  answer(NotificationAvailability::denied);
  EXPECT_EQ(text("notification-status-text"),
            QStringLiteral("Notifications are unavailable or denied in system settings"));
  EXPECT_EQ(within("notification-system-card", "notification-status-icon", "name"), QStringLiteral("bellOff"));
  ASSERT_NE(shown("notification-allow"), nullptr);
  ASSERT_TRUE(act("notification-allow", QAccessibleActionInterface::pressAction()));
  // Pressing the allow button reads the availability once more, and the page again waits for an
  // answer.
  EXPECT_EQ(service->availabilityCalls, calls + 2);
  answer(NotificationAvailability::granted);
  EXPECT_EQ(text("notification-status-text"), QStringLiteral("Notifications are allowed"));
  EXPECT_EQ(shown("notification-allow"), nullptr);
}

TEST_F(NotificationSettingsScreenTest, SystemSettingsRunsOnceAtATimeAndItsFailureShowsTheErrorBlock) {
  open();
  answer();
  ASSERT_TRUE(act("notification-system-settings", QAccessibleActionInterface::pressAction()));
  EXPECT_EQ(service->openCalls, 1);
  // While it runs the buttons are disabled; a second press does nothing.
  EXPECT_FALSE(enabled("notification-system-settings"));
  // Emits the signal directly, which passes by the button's disabled state, so this tests that the
  // page itself refuses a second run.
  QMetaObject::invokeMethod(shown("notification-system-settings"), "clicked");
  ui->settle();
  EXPECT_EQ(service->openCalls, 1);
  // Makes the waiting openSystemSettings() throw its StateError.
  service->openGate.resolve(false);  // no known settings application
  ui->settle();
  ASSERT_NE(shown("settings-save-error"), nullptr);
  EXPECT_EQ(text("settings-save-error-message"),
            QStringLiteral("Could not load or save notification settings. Try again."));
  expectAccessibleTree(ui->window(), QStringLiteral("error"));

  // "Try again" saves the switches again and reads the availability again, which clears it.
  ASSERT_TRUE(processUntil([&] { return enabled("settings-save-error-retry"); }));
  // The signal would be emitted even from a disabled button, hence the wait above until the retry
  // is enabled.
  QMetaObject::invokeMethod(shown("settings-save-error-retry"), "clicked");
  // The first read came from opening the page, the second comes from the retry. Without this wait,
  // answer() could resolve the old gate and the new read would never end.
  ASSERT_TRUE(processUntil([&] { return service->availabilityCalls == 2; }));
  answer();
  EXPECT_EQ(shown("settings-save-error"), nullptr);
  // No switch was touched in this test, so the key can only be there because the retry saved it.
  EXPECT_TRUE(preferences->values().contains(kKey));
}

TEST_F(NotificationSettingsScreenTest, ACorruptStoredValueShowsTheErrorBlockUntilARetryReloads) {
  // Valid JSON, but an array instead of an object. It has to be set before open(), because the
  // page loads it then.
  preferences->setValue(kKey, QStringLiteral("[1]"));
  open();
  answer();
  ASSERT_NE(shown("settings-save-error"), nullptr);
  for (const char* name : kSwitches) {
    EXPECT_TRUE(checked(name)) << name;
    EXPECT_FALSE(enabled(name)) << name;
  }
  expectAccessibleTree(ui->window(), QStringLiteral("corrupt value"));
  // A disabled switch ignores its actions.
  act("notification-switch-sound", QAccessibleActionInterface::toggleAction());
  // The result of act() is left unchecked, since a disabled switch may not offer the action at
  // all. What counts is that neither the switch nor the stored text changes.
  EXPECT_TRUE(checked("notification-switch-sound"));
  EXPECT_EQ(preferences->values().value(kKey), QStringLiteral("[1]"));

  // After a failed load the retry must read, not save: had it written the switches shown, sound
  // would still be on. The object also holds just one key, so the missing ones must not count as
  // corrupt.
  preferences->setValue(kKey, QStringLiteral(R"({"sound":false})"));
  QMetaObject::invokeMethod(shown("settings-save-error-retry"), "clicked");
  ASSERT_TRUE(processUntil([&] { return service->availabilityCalls == 2; }));
  answer();
  EXPECT_EQ(shown("settings-save-error"), nullptr);
  EXPECT_FALSE(checked("notification-switch-sound"));
  EXPECT_TRUE(enabled("notification-switch-sound"));
  EXPECT_EQ(within("notification-chip-sound", "notification-chip-text"), QStringLiteral("Sound: Off"));
}

// A desktop session without a notification service: an ordinary state, not a failure. The page
// reads "unavailable", the switches work, and "Allow notifications" asks the desktop again, so a
// service that has started since is found.
TEST(NotificationSettingsWithoutAService, ReadsUnavailableAndTheSwitchesStillWork) {
  // Only the platform services are replaced here, not localNotificationsProvider, so the code
  // between the page and the desktop service runs as well.
  auto desktop = std::make_shared<platform::FakeNotificationService>();
  desktop->setAvailable(false);
  auto preferences = std::make_shared<platform::FakePreferences>();
  ShellHarness::Options options;
  options.screens.set(router::ScreenNames::notifications,
                      {QUrl(QStringLiteral("qrc:/Velmo/Settings/NotificationSettingsScreen.qml")), {}});
  options.preferences = preferences;
  options.overrides.push_back(platform::notificationServiceProvider.overrideWithValue(
      std::static_pointer_cast<platform::NotificationService>(desktop)));
  options.overrides.push_back(platform::systemNotificationSettingsProvider.overrideWithValue(
      std::static_pointer_cast<platform::SystemNotificationSettings>(
          std::make_shared<platform::FakeSystemNotificationSettings>())));
  ShellHarness ui(options);
  ui.openSession();
  ui.go(QStringLiteral("/settings/notifications"));
  const auto shown = [&](const char* name) { return ui.visibleItem(QString::fromLatin1(name)); };
  const auto text = [&](const char* name) {
    QQuickItem* item = shown(name);
    return item ? item->property("text").toString() : QString();
  };
  // No gate controls this answer, so the test waits until the loading text is gone.
  ASSERT_TRUE(processUntil([&] { return text("notification-status-text") != QStringLiteral("Loading"); }));
  EXPECT_EQ(text("notification-status-text"), QStringLiteral("Notifications are unavailable or denied in system settings"));
  EXPECT_EQ(shown("settings-save-error"), nullptr);
  ASSERT_NE(shown("notification-allow"), nullptr);

  QAccessibleInterface* sound = QAccessible::queryAccessibleInterface(shown("notification-switch-sound"));
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(sound->actionInterface());
  sound->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  ui.settle();
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(shown("notification-switch-sound"))->state().checked);
  ASSERT_TRUE(processUntil([&] { return preferences->values().value(kKey).contains(QStringLiteral("\"sound\":false")); }));
  EXPECT_EQ(shown("settings-save-error"), nullptr);

  // The service starts; "Allow notifications" finds it.
  desktop->setAvailable(true);
  QMetaObject::invokeMethod(shown("notification-allow"), "clicked");
  ASSERT_TRUE(processUntil([&] {
    return text("notification-status-text") ==
           QStringLiteral("Ready to show. Notification visibility is controlled by system settings.");
  }));
  EXPECT_EQ(shown("notification-allow"), nullptr);
  // One attempt found no service and the second followed the press, so a failed first attempt must
  // not be kept as the final answer.
  EXPECT_EQ(desktop->initializeCount(), 2);
  expectAccessibleTree(ui.window(), QStringLiteral("notifications without a service"));
  // Does the fixture's closing check by hand: settle first, so that late warnings are included.
  ui.settle();
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
