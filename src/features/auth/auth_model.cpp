/*
 * Implements the value logic behind the sign-in flow: names for steps and failures, state copies,
 * the mapping from exceptions to failures, and the field checks. Enum values serve as indexes into
 * the name tables, so both must keep the same order. The field checks return the first issue
 * found, or nothing when the value is acceptable.
 */
#include "features/auth/auth_model.h"

#include "core/text/text.h"

#include <QRegularExpression>

namespace velmo::auth {

namespace {

// Indexed by the value of `AuthStep`. A missing entry would still compile and leave a null pointer
// at the end.
constexpr std::array<const char*, kAuthStepCount> kStepNames = {
    "welcome", "login", "register", "verify", "profile", "recover", "sent", "reset", "resetDone", "link", "approve"};

constexpr std::array<const char*, 8> kFailureNames = {"invalidCredentials", "unavailable",   "rateLimited",
                                                      "invalidCode",        "expiredCode",   "usernameTaken",
                                                      "expiredLink",        "registrationUnavailable"};

bool containsWhitespace(const QString& text) {
  for (const QChar c : text) {
    if (text::isWhitespace(c)) return true;
  }
  return false;
}

}  // namespace

QString authStepName(AuthStep step) { return QString::fromLatin1(kStepNames[std::size_t(step)]); }

// Compares exactly, including case: "register" gives `register_`, while "Register" gives nothing.
// Only steps listed in `allAuthSteps` can be found.
std::optional<AuthStep> authStepFromName(const QString& name) {
  for (AuthStep step : allAuthSteps()) {
    if (authStepName(step) == name) return step;
  }
  return std::nullopt;
}

const std::array<AuthStep, kAuthStepCount>& allAuthSteps() {
  static const std::array<AuthStep, kAuthStepCount> steps = {
      AuthStep::welcome, AuthStep::login,     AuthStep::register_, AuthStep::verify,
      AuthStep::profile, AuthStep::recover,   AuthStep::sent,      AuthStep::reset,
      AuthStep::resetDone, AuthStep::link, AuthStep::approve};
  return steps;
}

QString authFailureName(AuthFailure failure) { return QString::fromLatin1(kFailureNames[std::size_t(failure)]); }

AuthFailureError::AuthFailureError(AuthFailure failure)
    : VelmoError(QStringLiteral("Authentication failed: ") + authFailureName(failure)), _failure(failure) {}

AuthFailure authFailureOf(std::exception_ptr error) noexcept {
  // Rethrowing a null exception pointer is undefined behaviour, so this case is answered first.
  if (!error) return AuthFailure::unavailable;
  try {
    std::rethrow_exception(error);
  } catch (const AuthFailureError& failure) {
    return failure.failure();
  } catch (...) {
    return AuthFailure::unavailable;
  }
}

AuthState AuthState::copyWith(const Changes& changes) const {
  AuthState copy = *this;
  if (changes.step) copy.step = *changes.step;
  if (changes.email) copy.email = *changes.email;
  if (changes.busy) copy.busy = *changes.busy;
  // Assigned without a check, unlike the other fields: `copyWith({.busy = true})` also clears an
  // old failure.
  copy.failure = changes.failure;
  if (changes.challenge) copy.challenge = changes.challenge;
  if (changes.profile) copy.profile = changes.profile;
  return copy;
}

const AuthState& initialAuthState() {
  static const AuthState initial;
  return initial;
}

namespace AuthValidation {

std::optional<AuthFieldIssue> email(const QString& value) {
  const QString address = text::trimmed(value);
  if (address.isEmpty()) return AuthFieldIssue::required;
  // One "@" with something before it, and a domain with a "." that has something on both sides;
  // no white space anywhere.
  if (containsWhitespace(address) || address.count(QLatin1Char('@')) != 1) return AuthFieldIssue::email;
  const qsizetype at = address.indexOf(QLatin1Char('@'));
  const QString domain = address.mid(at + 1);
  const qsizetype dot = domain.indexOf(QLatin1Char('.'), 1);
  if (at == 0 || dot < 0 || dot >= domain.size() - 1) return AuthFieldIssue::email;
  return std::nullopt;
}

std::optional<AuthFieldIssue> password(const QString& value, bool creating) {
  if (value.isEmpty()) return AuthFieldIssue::required;
  // The length limits apply only to new passwords; signing in accepts any that is not empty.
  if (!creating) return std::nullopt;
  // Counts code points, so a character stored as a surrogate pair counts once, not twice.
  const qsizetype length = text::codePointCount(value);
  if (length < 15) return AuthFieldIssue::passwordShort;
  if (length > 128) return AuthFieldIssue::passwordLong;
  return std::nullopt;
}

std::optional<AuthFieldIssue> name(const QString& value) {
  const QString trimmed = text::trimmed(value);
  if (trimmed.isEmpty()) return AuthFieldIssue::required;
  if (text::codePointCount(trimmed) > 64) return AuthFieldIssue::nameLong;
  return std::nullopt;
}

std::optional<AuthFieldIssue> username(const QString& value) {
  // Anchored, so the whole name must match, 3 to 32 characters in all: "a.b" passes, "ab" is too
  // short and ".ab" starts wrongly. Static, so the pattern is built once.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9][a-zA-Z0-9._]{2,31}")));
  const QString trimmed = text::trimmed(value);
  if (trimmed.isEmpty()) return std::nullopt;
  if (!pattern.match(trimmed).hasMatch()) return AuthFieldIssue::username;
  return std::nullopt;
}

}  // namespace AuthValidation

}  // namespace velmo::auth
