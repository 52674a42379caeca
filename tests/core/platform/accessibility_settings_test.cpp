#include "core/platform/accessibility_settings.h"

#include "core/errors/errors.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace velmo::platform {
namespace {

class EnvironmentGuard {
 public:
  ~EnvironmentGuard() {
    for (const char* name : {"VELMO_REDUCED_MOTION", "VELMO_HIGH_CONTRAST", "VELMO_TEXT_SCALE"}) qunsetenv(name);
  }
};

TEST(PlatformAccessibilitySettingsTest, ReadsTheEnvironmentAndIgnoresWhatItCannotParse) {
  EnvironmentGuard guard;
  struct Case {
    const char* motion;
    const char* contrast;
    const char* scale;
    bool disableAnimations;
    bool highContrast;
    double textScale;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false, false, 1.0},  // the defaults
      {"1", "true", "1.3", true, true, 1.3},
      {"yes", "ON", " 2 ", true, true, 2.0},
      {"0", "off", "0.85", false, false, 0.85},
      {"maybe", "", "0", false, false, 1.0},
      {"", "2", "-1.5", false, false, 1.0},
      {"true", "no", "inf", true, false, 1.0},
      {"false", "yes", "nan", false, true, 1.0},
      {"on", "on", "1,3", true, true, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.motion ? c.motion : "-") << " " << (c.contrast ? c.contrast : "-") << " "
                                      << (c.scale ? c.scale : "-"));
    auto set = [](const char* name, const char* value) {
      if (value) {
        qputenv(name, value);
      } else {
        qunsetenv(name);
      }
    };
    set("VELMO_REDUCED_MOTION", c.motion);
    set("VELMO_HIGH_CONTRAST", c.contrast);
    set("VELMO_TEXT_SCALE", c.scale);
    PlatformAccessibilitySettings settings;
    EXPECT_EQ(settings.disableAnimations(), c.disableAnimations);
    EXPECT_EQ(settings.highContrast(), c.highContrast);
    EXPECT_DOUBLE_EQ(settings.textScaleFactor(), c.textScale);
  }
}

TEST(FakeAccessibilitySettingsTest, StartsAtTheDefaultsAndSignalsRealChangesOnly) {
  FakeAccessibilitySettings settings;
  EXPECT_FALSE(settings.disableAnimations());
  EXPECT_FALSE(settings.highContrast());
  EXPECT_EQ(settings.textScaleFactor(), 1.0);

  QSignalSpy spy(&settings, &AccessibilitySettings::changed);
  settings.setDisableAnimations(false);
  settings.setHighContrast(false);
  settings.setTextScaleFactor(1.0);
  EXPECT_EQ(spy.count(), 0);

  settings.setDisableAnimations(true);
  settings.setHighContrast(true);
  settings.setTextScaleFactor(1.5);
  EXPECT_EQ(spy.count(), 3);
  EXPECT_TRUE(settings.property("disableAnimations").toBool());
  EXPECT_TRUE(settings.property("highContrast").toBool());
  EXPECT_EQ(settings.property("textScaleFactor").toDouble(), 1.5);

  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_THROW(settings.setTextScaleFactor(bad), ArgumentError);
  }
  EXPECT_EQ(settings.textScaleFactor(), 1.5);
  EXPECT_EQ(spy.count(), 3);
}

}  // namespace
}  // namespace velmo::platform
