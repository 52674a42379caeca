/*
 * Stateless functions that turn a platform, a size, a text scale, a step or a time into the
 * numbers and choices of the sign-in screens. The step functions name the steps they accept and
 * give a negative answer for the rest. The time functions take `now` from the caller and read no
 * clock, so the same input gives the same result.
 */
#include "features/auth/presentation/auth_layout_rules.h"

namespace velmo::auth {

namespace AuthMetrics {

namespace {
int byPlatform(TargetPlatform platform, int desktop, int android, int other) {
  if (platform::isDesktop(platform)) return desktop;
  return platform == TargetPlatform::Android ? android : other;
}
}  // namespace

int headerHeight(TargetPlatform platform) { return byPlatform(platform, 80, 60, 56); }
int fieldHeight(TargetPlatform platform) { return byPlatform(platform, 52, 56, 54); }
int codeHeight(TargetPlatform platform) { return byPlatform(platform, 62, 64, 64); }

// Both conditions must hold: width 320 at scale 1.5 gives 16 * 1.5 = 24 and so 22, while scale
// 1.375 gives exactly 22 and keeps 30.
qreal headingSize(qreal width, qreal textScale) { return width < 360 && 16 * textScale > 22 ? 22 : 30; }

}  // namespace AuthMetrics

namespace AuthLayoutRules {

bool showsBrandPanel(bool desktop, qreal width, qreal textScale) {
  return desktop && width >= 1000 && textScale <= 1.3;
}

bool compactHeader(qreal width, qreal textScale) { return width < 360 || textScale > 1.3; }

std::optional<int> registrationStep(AuthStep step) {
  switch (step) {
    case AuthStep::register_:
      return 1;
    case AuthStep::verify:
      return 2;
    case AuthStep::profile:
      return 3;
    default:
      return std::nullopt;
  }
}

bool isFormStep(AuthStep step) {
  switch (step) {
    case AuthStep::login:
    case AuthStep::register_:
    case AuthStep::verify:
    case AuthStep::profile:
    case AuthStep::recover:
    case AuthStep::reset:
      return true;
    default:
      return false;
  }
}

bool hasScreenHeading(AuthStep step) {
  return step == AuthStep::sent || step == AuthStep::resetDone || step == AuthStep::link || step == AuthStep::approve;
}

}  // namespace AuthLayoutRules

bool verificationCodeExpired(const std::optional<AuthChallenge>& challenge, DateTime now) {
  return !challenge || !(now < challenge->expiresAt);
}

int resendCountdownSeconds(const std::optional<AuthChallenge>& challenge, DateTime now) {
  if (!challenge) return 0;
  // Whole milliseconds (truncated), then up to the next whole second.
  const qint64 micros = challenge->resendAvailableAt.microsecondsSinceEpoch() - now.microsecondsSinceEpoch();
  const qint64 ms = micros / 1000;
  // Less than a whole millisecond left, such as 999 microseconds, has become 0 by now and ends the
  // countdown, as does a time already past.
  if (ms <= 0) return 0;
  // Adding 999 before the integer division rounds up: 11 001 ms gives 12, 11 000 ms gives 11, and
  // 1 ms still gives 1.
  return int((ms + 999) / 1000);
}

}  // namespace velmo::auth
