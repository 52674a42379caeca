/*
 * Decides which platform the application behaves as: the one it was built for, unless an override
 * is set. The override is one process-wide atomic integer, and setting, resetting and reading it
 * all go through that value. The scoped guard saves and restores it through the same functions,
 * and the desktop check without an argument follows it too.
 */
#include "core/platform/target_platform.h"

#include <QtGlobal>

#include <array>
#include <atomic>

namespace velmo::platform {
namespace {

// Enumerators count from 0 (Android), so -1 can never be a stored platform.
constexpr int kNoOverride = -1;
std::atomic<int> gOverride{kNoOverride};

// Must list every enumerator: parseTargetPlatform() searches only this array, so a platform left
// out would have a name that does not parse back.
constexpr std::array<TargetPlatform, 6> kAll = {TargetPlatform::Android, TargetPlatform::Ios,
                                                TargetPlatform::Linux,   TargetPlatform::Macos,
                                                TargetPlatform::Windows, TargetPlatform::Fuchsia};

}  // namespace

// Fuchsia is never the answer here; targetPlatform() gives it only under an override.
TargetPlatform runningPlatform() {
#if defined(Q_OS_ANDROID)
  return TargetPlatform::Android;
#elif defined(Q_OS_IOS)
  return TargetPlatform::Ios;
#elif defined(Q_OS_MACOS)
  return TargetPlatform::Macos;
#elif defined(Q_OS_WIN)
  return TargetPlatform::Windows;
#else
  // Linux and the other Unix desktops behave alike.
  return TargetPlatform::Linux;
#endif
}

TargetPlatform targetPlatform() {
  // Loaded once for both the test and the cast: with a second load, a reset in between could turn
  // -1 into a platform.
  const int value = gOverride.load(std::memory_order_acquire);
  return value == kNoOverride ? runningPlatform() : static_cast<TargetPlatform>(value);
}

void setTargetPlatformOverride(TargetPlatform platform) {
  gOverride.store(static_cast<int>(platform), std::memory_order_release);
}

void resetTargetPlatformOverride() { gOverride.store(kNoOverride, std::memory_order_release); }

std::optional<TargetPlatform> targetPlatformOverride() {
  const int value = gOverride.load(std::memory_order_acquire);
  if (value == kNoOverride) return std::nullopt;
  return static_cast<TargetPlatform>(value);
}

bool isDesktop(TargetPlatform platform) {
  switch (platform) {
    case TargetPlatform::Windows:
    case TargetPlatform::Linux:
    case TargetPlatform::Macos:
      return true;
    case TargetPlatform::Android:
    case TargetPlatform::Ios:
    case TargetPlatform::Fuchsia:
      return false;
  }
  return false;
}

bool isDesktop() { return isDesktop(targetPlatform()); }

QString targetPlatformName(TargetPlatform platform) {
  switch (platform) {
    case TargetPlatform::Android: return QStringLiteral("android");
    case TargetPlatform::Ios: return QStringLiteral("ios");
    case TargetPlatform::Linux: return QStringLiteral("linux");
    case TargetPlatform::Macos: return QStringLiteral("macos");
    case TargetPlatform::Windows: return QStringLiteral("windows");
    case TargetPlatform::Fuchsia: return QStringLiteral("fuchsia");
  }
  return {};
}

std::optional<TargetPlatform> parseTargetPlatform(const QString& name) {
  for (TargetPlatform platform : kAll) {
    if (targetPlatformName(platform) == name) return platform;
  }
  return std::nullopt;
}

// The previous override is read before the new one is set. Nested guards must end in reverse
// order: with Ios set, a guard for Linux puts Ios back.
ScopedTargetPlatformOverride::ScopedTargetPlatformOverride(TargetPlatform platform)
    : _previous(targetPlatformOverride()) {
  setTargetPlatformOverride(platform);
}

ScopedTargetPlatformOverride::~ScopedTargetPlatformOverride() {
  if (_previous) {
    setTargetPlatformOverride(*_previous);
  } else {
    resetTargetPlatformOverride();
  }
}

}  // namespace velmo::platform
