/*
 * Checks how the notification feature answers whether notifications are available, how a tap on a
 * notification becomes a route, and which settings program a desktop gets. The fixture puts a fake
 * service and a fake settings opener into a provider scope, so a question goes from the feature
 * object to the fake and back without a real desktop. Answers can be held, refused or released,
 * and the fake's counters show whether a question reached it or was answered from a kept result.
 * The last two tests use no scope: they pass the desktop name, the program lookup and the starter
 * straight to the settings class.
 */
#include "core/platform/notification_service.h"
#include "core/platform/notification_settings.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_scope.h"
#include "features/notifications/notification_providers.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::notifications {
namespace {

using platform::DesktopNotificationSettings;

// The fakes are declared before the scope, so they exist when its overrides are built and are
// still there when the scope is destroyed and releases the service.
class LocalNotificationsTest : public ::testing::Test {
 protected:
  std::optional<QString> route() { return scope.read(notificationRouteProvider); }
  LocalNotifications& notifications() { return *scope.read(localNotificationsProvider); }

  std::shared_ptr<platform::FakeNotificationService> service = std::make_shared<platform::FakeNotificationService>();
  std::shared_ptr<platform::FakeSystemNotificationSettings> settings =
      std::make_shared<platform::FakeSystemNotificationSettings>();
  state::ProviderScope scope{{platform::notificationServiceProvider.overrideWithValue(service),
                              platform::systemNotificationSettingsProvider.overrideWithValue(settings)}};
};

TEST_F(LocalNotificationsTest, InitialisesOnceWithTheApplicationsIdentity) {
  // Held answers keep the first initialisation pending, so the second question arrives while it is
  // unanswered and has to share it. Without this the second question could be served by a finished
  // result and the overlap would not be tested.
  service->holdAnswers();
  QCoro::Task<NotificationAvailability> first = notifications().availability();
  QCoro::Task<NotificationAvailability> second = notifications().availability();
  EXPECT_EQ(service->initializeCount(), 1);
  EXPECT_FALSE(first.isReady());
  service->answer();
  EXPECT_EQ(velmo::test::await(std::move(first)), NotificationAvailability::systemManaged);
  EXPECT_EQ(velmo::test::await(std::move(second)), NotificationAvailability::systemManaged);
  // Asked after the success, this question is answered from the kept result, so the count below
  // stays at 1.
  EXPECT_EQ(velmo::test::await(notifications().availability()), NotificationAvailability::systemManaged);
  EXPECT_EQ(service->initializeCount(), 1);
  ASSERT_TRUE(service->identity().has_value());
  EXPECT_EQ(service->identity()->applicationName, QStringLiteral("Velmo"));
  EXPECT_EQ(service->identity()->desktopEntry, QStringLiteral("velmo"));
}

// No service on the desktop is an answer, not a failure: notifications are unavailable, and each
// question asks again until a service answers; then that success is kept.
TEST_F(LocalNotificationsTest, WithoutAServiceNotificationsAreUnavailableUntilOneAnswers) {
  service->setAvailable(false);
  EXPECT_EQ(velmo::test::await(notifications().availability()), NotificationAvailability::denied);
  EXPECT_EQ(velmo::test::await(notifications().availability()), NotificationAvailability::denied);
  // A refusal is not kept, so two questions make two initialisations. The third question succeeds
  // and makes it 3; the fourth comes when the service is off again, yet it still gets the kept
  // success and the count stays at 3.
  EXPECT_EQ(service->initializeCount(), 2);
  service->setAvailable(true);
  EXPECT_EQ(velmo::test::await(notifications().availability()), NotificationAvailability::systemManaged);
  service->setAvailable(false);
  EXPECT_EQ(velmo::test::await(notifications().availability()), NotificationAvailability::systemManaged);
  EXPECT_EQ(service->initializeCount(), 3);
}

TEST_F(LocalNotificationsTest, OnlyALocalTestTapOfALiveServiceRequestsTheSettings) {
  velmo::test::await(notifications().availability());
  // The payload has to match as a whole: "local-test-2" begins with the right text and is still
  // ignored, as is an empty payload.
  service->respond(QStringLiteral("local-test-2"));
  service->respond(QString());
  EXPECT_EQ(route(), std::nullopt);
  const quint32 id = velmo::test::await(service->post(QStringLiteral("Velmo"), QStringLiteral("Test"),
                                                      QStringLiteral("local-test")));
  // The post above returned `id`, and `id + 1` was never handed out, so activating it must reach
  // nobody. The same call with the real id then sets the route.
  service->activate(id + 1);
  EXPECT_EQ(route(), std::nullopt);
  service->activate(id);
  EXPECT_EQ(route(), std::optional<QString>(QStringLiteral("/settings/notifications")));

  // The route is cleared first. Otherwise the value left by the earlier tap would still be there,
  // and the empty route at the end would prove nothing about the tap after dispose().
  scope.read(notificationRouteProvider.controller())->reset();
  notifications().dispose();
  EXPECT_EQ(service->releaseCount(), 1);
  service->respond(QStringLiteral("local-test"));
  EXPECT_EQ(route(), std::nullopt);
}

TEST(LocalNotificationsProvider, ATapAfterTheProviderIsGoneChangesNothing) {
  auto service = std::make_shared<platform::FakeNotificationService>();
  // This pointer lives outside the block, so the object outlives the scope that made it and can be
  // examined after its disposal.
  std::shared_ptr<LocalNotifications> kept;
  {
    state::ProviderScope scope{{platform::notificationServiceProvider.overrideWithValue(service),
                                platform::systemNotificationSettingsProvider.overrideWithValue(
                                    std::make_shared<platform::FakeSystemNotificationSettings>())}};
    kept = scope.read(localNotificationsProvider);
    velmo::test::await(kept->availability());
  }
  // The scope's end disposed it: the service was released and the object ignores taps.
  EXPECT_EQ(service->releaseCount(), 1);
  // The cast is unchecked: it relies on the provider building a PlatformLocalNotifications, the
  // class through which disposed() is read here.
  EXPECT_TRUE(static_cast<PlatformLocalNotifications&>(*kept).disposed());
  service->respond(QStringLiteral("local-test"));  // nothing left to reach; must not crash
}

TEST_F(LocalNotificationsTest, SystemSettingsOpenOrFailWithTheirText) {
  velmo::test::await(notifications().openSystemSettings());
  EXPECT_EQ(settings->openCount(), 1);
  settings->setAvailable(false);
  try {
    velmo::test::await(notifications().openSystemSettings());
    // Reached only when opening returned normally. ADD_FAILURE records the failure without
    // throwing, so the handler below sees nothing but the error of the call itself.
    ADD_FAILURE() << "opened";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Notification settings are unavailable"));
  }
}

TEST(DesktopNotificationSettings, ChoosesFromTheFixedTableByDesktop) {
  using Command = DesktopNotificationSettings::Command;
  const Command gnome{QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}};
  const Command plasma{QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}};
  const Command plasma5{QStringLiteral("systemsettings5"), {QStringLiteral("kcm_notifications")}};
  struct Case {
    QString desktops;
    QList<Command> expected;
  };
  // The desktop name is a colon-separated list, and each part is looked up whole: "ubuntu:GNOME"
  // gives the GNOME command through its second part. KDE gives two commands, in the order in which
  // they are tried. A name outside the table gives an empty list, and no part of the given text
  // ever ends up in an expected command.
  const Case cases[] = {
      {QStringLiteral("GNOME"), {gnome}},
      {QStringLiteral("ubuntu:GNOME"), {gnome}},
      {QStringLiteral("KDE"), {plasma, plasma5}},
      {QStringLiteral("XFCE"), {Command{QStringLiteral("xfce4-notifyd-config"), {}}}},
      {QStringLiteral("X-Cinnamon"), {Command{QStringLiteral("cinnamon-settings"), {QStringLiteral("notifications")}}}},
      {QStringLiteral("Unity:GNOME"), {gnome}},  // one command however often it is named
      {QString(), {}},
      {QStringLiteral("sway"), {}},
      {QStringLiteral("gnome; rm -rf ~"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopNotificationSettings::commandsFor(c.desktops), c.expected) << c.desktops.toStdString();
}

TEST(DesktopNotificationSettings, StartsTheFirstProgramFoundOnPathWithItsFixedArguments) {
  QStringList started;
  // Records the call instead of starting a process. Path and arguments are joined by spaces, so
  // one start gives "/usr/bin/systemsettings5 kcm_notifications".
  const auto start = [&](const QString& path, const QStringList& arguments) {
    started.append(path + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
    return true;
  };
  // Finds only the second of KDE's two programs, so the first has to be passed over before
  // anything starts.
  const auto onlyPlasma5 = [](const QString& program) {
    return program == QLatin1String("systemsettings5") ? QStringLiteral("/usr/bin/systemsettings5") : QString();
  };
  EXPECT_TRUE(velmo::test::await(DesktopNotificationSettings(QStringLiteral("KDE"), onlyPlasma5, start).open()));
  EXPECT_EQ(started, QStringList{QStringLiteral("/usr/bin/systemsettings5 kcm_notifications")});

  // Nothing installed, or a desktop we do not know: nothing starts.
  started.clear();
  // The GNOME entry exists but its program is not found here, while "sway" has no entry at all.
  // Both end in false without a call to `start`.
  EXPECT_FALSE(velmo::test::await(DesktopNotificationSettings(QStringLiteral("GNOME"), onlyPlasma5, start).open()));
  EXPECT_FALSE(velmo::test::await(DesktopNotificationSettings(QStringLiteral("sway"), onlyPlasma5, start).open()));
  EXPECT_TRUE(started.isEmpty());

  // A program that does not start is a failure too.
  const auto refuse = [](const QString&, const QStringList&) { return false; };
  EXPECT_FALSE(velmo::test::await(DesktopNotificationSettings(QStringLiteral("KDE"), onlyPlasma5, refuse).open()));
}

}  // namespace
}  // namespace velmo::notifications
