// The shell's destinations as a screen-reader user meets them: each passes the accessibility
// tree walker at a desktop and a narrow width, and assistive presses on the rail and the app menu
// navigate as clicks do.
#include "shell_harness.h"
#include "support/accessibility_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>

namespace velmo::test {
namespace {

TEST(ShellAccessibility, EveryDestinationPassesTheTreeWalkerAtEveryWidth) {
  const char* locations[] = {"/chats", "/calls", "/contacts", "/saved", "/settings"};
  for (const QSize size : {QSize(1280, 800), QSize(700, 800)}) {
    ShellHarness::Options options;
    options.size = size;
    ShellHarness shell(options);
    shell.openSession();
    shell.settle();
    for (const char* location : locations) {
      shell.go(QString::fromLatin1(location));
      shell.settle();
      expectAccessibleTree(shell.window(), QStringLiteral("%1 at %2 px").arg(QLatin1String(location)).arg(size.width()));
    }
    EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
  }
}

TEST(ShellAccessibility, AssistivePressesOnTheRailAndTheAppMenuNavigate) {
  QAccessible::setActive(true);
  ShellHarness shell;
  shell.openSession();
  shell.settle();
  // The current destination is marked selected from the first show after sign-in.
  QAccessibleInterface* chats = findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Chats"));
  ASSERT_NE(chats, nullptr);
  EXPECT_TRUE(chats->state().selected);
  EXPECT_FALSE(chats->state().checked);
  const struct {
    const char* name;
    const char* location;
  } rail[] = {{"Calls", "/calls"}, {"Contacts", "/contacts"}, {"Saved messages", "/saved"},
              {"Settings", "/settings"}, {"Chats", "/chats"}};
  for (const auto& destination : rail) {
    QAccessibleInterface* button =
        findAccessible(shell.window(), QAccessible::Button, QString::fromUtf8(destination.name));
    ASSERT_TRUE(pressAccessible(button)) << destination.name;
    shell.settle();
    EXPECT_TRUE(shell.router().location().startsWith(QLatin1String(destination.location))) << destination.name;
    EXPECT_TRUE(button->state().selected) << destination.name;
  }

  ASSERT_TRUE(pressAccessible(findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Velmo"))));
  QAccessibleInterface* item = nullptr;
  ASSERT_TRUE(processUntil([&] {  // once the menu has faded in
    item = findAccessible(shell.window(), QAccessible::MenuItem, QStringLiteral("Settings"));
    return item != nullptr;
  })) << dumpAccessibleTree(shell.window()).toStdString();
  expectAccessibleTree(shell.window(), QStringLiteral("app menu"));
  ASSERT_TRUE(pressAccessible(item));
  shell.settle();
  EXPECT_TRUE(shell.router().location().startsWith(QLatin1String("/settings")));
  EXPECT_TRUE(processUntil([&] { return findAccessible(shell.window(), QAccessible::MenuItem, QStringLiteral("Settings")) == nullptr; }))
      << "the menu closes after the press";
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
