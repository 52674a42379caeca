/*
 * Checks the table of platforms, names and desktop flags, and the override that targetPlatform()
 * prefers over the real host. An override changes targetPlatform() and the isDesktop() without
 * arguments, while runningPlatform() goes on reporting the host. The override outlives a single
 * call and is shared between tests, so the fixture clears it after each one.
 */
#include "core/platform/target_platform.h"

#include <gtest/gtest.h>

namespace velmo::platform {
namespace {

class TargetPlatformTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so an override cannot leak into the next test.
  void TearDown() override { resetTargetPlatformOverride(); }
};

TEST_F(TargetPlatformTest, DesktopPlatformsAndNames) {
  struct Case {
    TargetPlatform platform;
    bool desktop;
    const char* name;
  };
  const Case cases[] = {
      {TargetPlatform::Windows, true, "windows"}, {TargetPlatform::Linux, true, "linux"},
      {TargetPlatform::Macos, true, "macos"},     {TargetPlatform::Android, false, "android"},
      {TargetPlatform::Ios, false, "ios"},        {TargetPlatform::Fuchsia, false, "fuchsia"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isDesktop(c.platform), c.desktop);
    EXPECT_EQ(targetPlatformName(c.platform), QString::fromLatin1(c.name));
    // Name and parse are inverse: Macos gives "macos", and "macos" gives Macos.
    EXPECT_EQ(parseTargetPlatform(QString::fromLatin1(c.name)), c.platform);
  }
  // Parsing is case-sensitive and has no default: "Linux" and a null string both give no platform.
  EXPECT_EQ(parseTargetPlatform(QStringLiteral("Linux")), std::nullopt);
  EXPECT_EQ(parseTargetPlatform(QString()), std::nullopt);
}

TEST_F(TargetPlatformTest, OverrideDecidesUntilReset) {
  // This build runs on a desktop.
  EXPECT_EQ(runningPlatform(), TargetPlatform::Linux);
  EXPECT_EQ(targetPlatform(), runningPlatform());
  EXPECT_TRUE(isDesktop());
  EXPECT_EQ(targetPlatformOverride(), std::nullopt);

  setTargetPlatformOverride(TargetPlatform::Android);
  EXPECT_EQ(targetPlatform(), TargetPlatform::Android);
  EXPECT_FALSE(isDesktop());
  EXPECT_EQ(runningPlatform(), TargetPlatform::Linux);

  // A second override replaces the first without a reset in between.
  setTargetPlatformOverride(TargetPlatform::Macos);
  EXPECT_EQ(targetPlatform(), TargetPlatform::Macos);
  EXPECT_TRUE(isDesktop());

  resetTargetPlatformOverride();
  EXPECT_EQ(targetPlatform(), runningPlatform());
  EXPECT_EQ(targetPlatformOverride(), std::nullopt);
}

TEST_F(TargetPlatformTest, ScopedOverridesRestoreWhatWasThereBefore) {
  {
    ScopedTargetPlatformOverride ios(TargetPlatform::Ios);
    EXPECT_EQ(targetPlatform(), TargetPlatform::Ios);
    {
      ScopedTargetPlatformOverride windows(TargetPlatform::Windows);
      EXPECT_EQ(targetPlatform(), TargetPlatform::Windows);
    }
    // The inner scope puts back Ios, the override it found, instead of clearing it. The outer one
    // found none, so none is left at the end.
    EXPECT_EQ(targetPlatform(), TargetPlatform::Ios);
  }
  EXPECT_EQ(targetPlatformOverride(), std::nullopt);
}

}  // namespace
}  // namespace velmo::platform
