// The application root follows the route a notification tap requests, only while signed in.
#include "features/notifications/notification_providers.h"
#include "shell_harness.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::test {
namespace {

using notifications::notificationRouteProvider;

// The session is open before the request is made, so settling moves the window from /chats to the
// notification settings. The provider then reads nullopt, which shows that the request was used up
// and not merely followed.
TEST(NotificationRouteTest, WithASessionTheWindowGoesThereAndTheRequestIsDone) {
  ShellHarness shell;
  shell.openSession();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));
  shell.scope().read(notificationRouteProvider.controller())->openSettings();
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/settings/notifications"));
  EXPECT_EQ(shell.scope().read(notificationRouteProvider), std::nullopt);
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// Here the request comes first. The window stays on /auth and the route stays in the provider.
TEST(NotificationRouteTest, WithoutASessionTheRequestStaysPendingAndIsNotFollowedOnSignIn) {
  ShellHarness shell;
  shell.scope().read(notificationRouteProvider.controller())->openSettings();
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/auth"));
  EXPECT_EQ(shell.scope().read(notificationRouteProvider), std::optional<QString>(QStringLiteral("/settings/notifications")));

  shell.openSession();
  shell.settle();
  // Signing in leads to the usual start page, not to the route requested earlier, and the request
  // is still pending afterwards.
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));
  EXPECT_EQ(shell.scope().read(notificationRouteProvider), std::optional<QString>(QStringLiteral("/settings/notifications")));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
