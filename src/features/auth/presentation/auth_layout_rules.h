#pragma once

#include "core/platform/target_platform.h"
#include "core/time/date_time.h"
#include "features/auth/auth_model.h"

#include <QtGlobal>

#include <optional>

// The sizes and layout decisions of the sign-in screens.
namespace velmo::auth {

using platform::TargetPlatform;

namespace AuthMetrics {
// Minimum height of the screen header: 80 on desktop, 60 on Android, 56 elsewhere.
int headerHeight(TargetPlatform platform);
// Minimum height of a text field: 52, 56, 54.
int fieldHeight(TargetPlatform platform);
// Height of the verification code field: 62, 64, 64.
int codeHeight(TargetPlatform platform);
// The step title's size: 30, but 22 on a narrow width (below 360) with a text scale that turns 16
// into more than 22.
qreal headingSize(qreal width, qreal textScale);
}  // namespace AuthMetrics

namespace AuthLayoutRules {
// The brand panel beside the form: desktop, at least 1000 wide, text scale at most 1.3.
bool showsBrandPanel(bool desktop, qreal width, qreal textScale);
// The header shows an icon back button instead of a labelled one.
bool compactHeader(qreal width, qreal textScale);
// The registration counter: 1 at `register`, 2 at `verify`, 3 at `profile`, none elsewhere.
std::optional<int> registrationStep(AuthStep step);
// Steps whose view is a form that places its own heading (login, register, verify, profile,
// recover, reset).
bool isFormStep(AuthStep step);
// Steps shown below their heading by the screen itself (sent, resetDone, link, approve).
bool hasScreenHeading(AuthStep step);
}  // namespace AuthLayoutRules

// The verification form's clock: the code counts as expired without a challenge or once `now`
// is no longer before its expiry; the resend countdown is the whole seconds (rounded up) until
// a new code may be asked for, never below 0, and 0 without a challenge.
bool verificationCodeExpired(const std::optional<AuthChallenge>& challenge, DateTime now);
int resendCountdownSeconds(const std::optional<AuthChallenge>& challenge, DateTime now);

}  // namespace velmo::auth
