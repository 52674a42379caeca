#pragma once

#include <QString>

#include <optional>

namespace velmo::platform {

// The platforms the application knows how to behave on. Desktop versus mobile behaviour is
// decided from this, never from the window width.
enum class TargetPlatform { Android, Ios, Linux, Macos, Windows, Fuchsia };

// The platform this binary was built for.
TargetPlatform runningPlatform();

// The platform every platform-dependent decision uses: the override when one is set, otherwise
// the running platform. Safe to call from any thread.
TargetPlatform targetPlatform();

// Process-wide override, so that the mobile behaviour can be built and tested on a desktop.
void setTargetPlatformOverride(TargetPlatform platform);
void resetTargetPlatformOverride();
std::optional<TargetPlatform> targetPlatformOverride();

// Windows, Linux and macOS are desktop platforms; Android, iOS and Fuchsia are not.
bool isDesktop(TargetPlatform platform);
// isDesktop of targetPlatform().
bool isDesktop();

// Lower-case names: "android", "ios", "linux", "macos", "windows", "fuchsia".
QString targetPlatformName(TargetPlatform platform);
std::optional<TargetPlatform> parseTargetPlatform(const QString& name);

// Sets the override for its lifetime and restores the previous one afterwards (tests).
class ScopedTargetPlatformOverride {
 public:
  explicit ScopedTargetPlatformOverride(TargetPlatform platform);
  ~ScopedTargetPlatformOverride();
  ScopedTargetPlatformOverride(const ScopedTargetPlatformOverride&) = delete;
  ScopedTargetPlatformOverride& operator=(const ScopedTargetPlatformOverride&) = delete;

 private:
  std::optional<TargetPlatform> _previous;
};

}  // namespace velmo::platform
