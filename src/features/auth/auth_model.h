#pragma once

#include "core/errors/errors.h"
#include "core/session/client_session.h"
#include "core/time/date_time.h"

#include <QString>

#include <array>
#include <exception>
#include <optional>

// The model of signing in and signing up: the steps of the flow, the state the sign-in screen
// shows, the failures, the field rules and the device approval state.
namespace velmo::auth {

// The steps of the flow, in this order (the index is part of the contract).
// register_: "register" is a C++ keyword; its name is "register".
enum class AuthStep { welcome, login, register_, verify, profile, recover, sent, reset, resetDone, link, approve };

inline constexpr int kAuthStepCount = 11;
// "welcome", "login", "register", ... as screens and tests spell them.
QString authStepName(AuthStep step);
std::optional<AuthStep> authStepFromName(const QString& name);
const std::array<AuthStep, kAuthStepCount>& allAuthSteps();

// Why a request of the account service or of the controller failed.
enum class AuthFailure {
  invalidCredentials,       // no account for the e-mail, or another password
  unavailable,              // refused input at the profile or new-password stage; any other error
  rateLimited,              // a new code asked for too early
  invalidCode,              // the e-mail code does not match
  expiredCode,              // the registration challenge is missing, expired or not verified
  usernameTaken,            // reserved or another account's user name
  expiredLink,              // the reset challenge is missing, expired or used
  registrationUnavailable,  // the e-mail or password is refused, or the account exists
};
QString authFailureName(AuthFailure failure);

// How an AuthFailure travels: thrown by the account service and by the controller's checks.
class AuthFailureError : public VelmoError {
 public:
  explicit AuthFailureError(AuthFailure failure);
  AuthFailure failure() const noexcept { return _failure; }

 private:
  AuthFailure _failure;
};

// The failure of an error: the value of an AuthFailureError, `unavailable` for anything else.
AuthFailure authFailureOf(std::exception_ptr error) noexcept;

// The outcome of validating one field.
enum class AuthFieldIssue { required, email, passwordShort, passwordLong, nameLong, username };

// A pending e-mail code or password reset, issued by the account service.
struct AuthChallenge {
  QString id;
  DateTime expiresAt;          // from this instant on, the code or the link is refused
  DateTime resendAvailableAt;  // before this instant, a new code is refused
  bool operator==(const AuthChallenge&) const = default;
};

// What the sign-in screen shows. Immutable; every change is a new value.
struct AuthState {
  AuthStep step = AuthStep::welcome;
  // Of the last successful sign-in, registration or reset request: trimmed, case as typed.
  QString email;
  bool busy = false;
  std::optional<AuthFailure> failure;
  std::optional<AuthChallenge> challenge;
  // Of a successful sign-in, profile save or device approval; read once to open the session.
  std::optional<ClientProfile> profile;

  // Absent fields keep their value, except `failure`, which is always replaced: a copy made
  // without one has none. A challenge or a profile cannot be removed here.
  struct Changes {
    std::optional<AuthStep> step{};
    std::optional<QString> email{};
    std::optional<bool> busy{};
    std::optional<AuthFailure> failure{};
    std::optional<AuthChallenge> challenge{};
    std::optional<ClientProfile> profile{};
  };
  AuthState copyWith(const Changes& changes) const;

  bool operator==(const AuthState&) const = default;
};

// Step welcome, no e-mail, not busy, nothing else.
const AuthState& initialAuthState();

// The field rules; the forms show their issues and the account service checks them again.
namespace AuthValidation {
// Trimmed; empty is `required`; otherwise it must look like "a@b.c" without white space.
std::optional<AuthFieldIssue> email(const QString& value);
// Not trimmed; empty is `required`; when creating, 15 to 128 code points.
std::optional<AuthFieldIssue> password(const QString& value, bool creating = true);
// Trimmed; empty is `required`; at most 64 code points.
std::optional<AuthFieldIssue> name(const QString& value);
// Trimmed; empty is fine (optional); else a Latin letter or digit, then 2 to 31 of those, "." or "_".
std::optional<AuthFieldIssue> username(const QString& value);
}  // namespace AuthValidation

// The device approval card of the Devices page.
enum class DeviceApprovalStatus { ready, waiting, busy, approved, denied };

struct DeviceApprovalState {
  DeviceApprovalStatus status = DeviceApprovalStatus::ready;
  std::optional<AuthFailure> failure;
  bool operator==(const DeviceApprovalState&) const = default;
};

}  // namespace velmo::auth
