/*
 * Plays the account service from in-memory maps: sign-in, registration, password reset and device
 * approval. Registration runs registerAccount, verifyEmail and saveProfile in that order, joined
 * by a challenge id, and of these only saveProfile adds an account; resendCode swaps the id for a
 * new one. A reset runs requestPasswordReset, then resetPassword, with an id from the same
 * counter. The operations are coroutines that hold a shared_from_this() copy across the delay and
 * touch the maps only after it, so no iterator lives through a suspension.
 */
#include "features/auth/mock_auth_repository.h"

#include "core/text/text.h"

namespace velmo::auth {

namespace {

// Does not return, so the lines after a failed check may dereference the iterator that was just
// compared with end().
[[noreturn]] void fail(AuthFailure failure) { throw AuthFailureError(failure); }

}  // namespace

DemoAccountSettings DemoAccountSettings::standard() {
  return DemoAccountSettings{
      .email = QStringLiteral("mirna@velmo.demo"),
      .password = QStringLiteral("brisk mountainpaths"),
      .profile = ClientProfile(QStringLiteral("Мирна"), QStringLiteral("mirna.k")),
      .acceptedCode = QStringLiteral("913572"),
  };
}

MockAuthRepository::MockAuthRepository(MockAuthSettings settings, std::shared_ptr<async::TimerService> timers,
                                       std::shared_ptr<const Clock> clock)
    : _settings(std::move(settings)), _timers(std::move(timers)), _clock(std::move(clock)) {
  // Read from the member, because the settings parameter has already been moved from. Seeding
  // hashes the demo password, so construction costs one full key derivation and throws if the
  // iteration count is below 1.
  const DemoAccountSettings& demo = _settings.demo;
  _accounts.emplace(normalizeEmail(demo.email),
                    DemoAccount{PasswordHash::create(demo.password, _settings.passwordHashIterations), demo.profile});
}

QString MockAuthRepository::normalizeEmail(const QString& email) { return text::trimmed(email).toLower(); }

QCoro::Task<void> MockAuthRepository::_latency() { return _timers->delay(_settings.latencyMs); }

// Both times are measured from one reading of the clock. With the default settings, a challenge
// issued at 12:00:00 may be replaced from 12:00:30 and expires at 12:10:00; the first one gets the
// id "demo-1". The caller must still file the id under _registrations or _resets, since the
// challenge itself does not say what it is for.
AuthChallenge MockAuthRepository::_issueChallenge() {
  const DateTime now = _now();
  ++_counter;
  AuthChallenge challenge{
      .id = QStringLiteral("demo-") + QString::number(_counter),
      .expiresAt = now.addSeconds(_settings.codeLifetimeSeconds),
      .resendAvailableAt = now.addSeconds(_settings.resendDelaySeconds),
  };
  _challenges.insert_or_assign(challenge.id, challenge);
  return challenge;
}

void MockAuthRepository::_checkChallenge(const QString& id, AuthFailure failure) const {
  const auto it = _challenges.find(id);
  // The end of the lifetime is exclusive: at exactly expiresAt the challenge already counts as
  // expired. An unknown id gives the same failure as an expired one.
  if (it == _challenges.end() || !(_now() < it->second.expiresAt)) fail(failure);
}

QCoro::Task<ClientProfile> MockAuthRepository::signIn(QString email, QString password) {
  // Kept in the coroutine frame, so the maps outlive the wait even if the caller drops its last
  // reference. The other operations do the same.
  const auto self = shared_from_this();
  co_await _latency();
  const auto it = _accounts.find(normalizeEmail(email));
  // An unknown e-mail and a wrong password give the same failure, so the caller cannot tell them
  // apart.
  if (it == _accounts.end() || !it->second.password.matches(password)) fail(AuthFailure::invalidCredentials);
  // A copy: QCoro moves from a non-const lvalue handed to co_return.
  ClientProfile profile = it->second.profile;
  co_return profile;
}

QCoro::Task<AuthChallenge> MockAuthRepository::registerAccount(QString email, QString password) {
  const auto self = shared_from_this();
  co_await _latency();
  const QString normalized = normalizeEmail(email);
  // Three causes share one failure: a malformed e-mail, a refused password and an address that
  // already has an account. Pending registrations are not looked at, so one address may have
  // several at once.
  if (AuthValidation::email(email) || AuthValidation::password(password, true) || _accounts.contains(normalized)) {
    fail(AuthFailure::registrationUnavailable);
  }
  PasswordHash hash = PasswordHash::create(password, _settings.passwordHashIterations);
  const AuthChallenge challenge = _issueChallenge();
  // Only the hash waits here for saveProfile; the plain password ends with this coroutine.
  _registrations.insert_or_assign(challenge.id, DemoRegistration{normalized, std::move(hash), false});
  co_return challenge;
}

QCoro::Task<void> MockAuthRepository::verifyEmail(QString challengeId, QString code) {
  const auto self = shared_from_this();
  co_await _latency();
  _checkChallenge(challengeId, AuthFailure::expiredCode);
  const auto registration = _registrations.find(challengeId);
  // A password reset challenge passes the check above but has no registration, so its id is
  // refused here.
  if (registration == _registrations.end()) fail(AuthFailure::expiredCode);
  if (code != _settings.demo.acceptedCode) fail(AuthFailure::invalidCode);
  // The challenge stays, so the step may be repeated.
  registration->second.verified = true;
}

QCoro::Task<AuthChallenge> MockAuthRepository::resendCode(QString challengeId) {
  const auto self = shared_from_this();
  co_await _latency();
  const auto registration = _registrations.find(challengeId);
  const auto old = _challenges.find(challengeId);
  // The old code's expiry plays no part: an expired code may be replaced.
  if (registration == _registrations.end() || old == _challenges.end()) fail(AuthFailure::expiredCode);
  // The waiting time ends inclusively: with a 30 second delay, a request exactly 30 seconds after
  // the issue is accepted.
  if (_now() < old->second.resendAvailableAt) fail(AuthFailure::rateLimited);
  // The registration is moved out before its entry is erased, then filed again under the new id.
  // The e-mail and password hash carry over, while the old id stops working and the address must
  // be verified again.
  DemoRegistration moved = std::move(registration->second);
  moved.verified = false;
  _registrations.erase(registration);
  _challenges.erase(old);
  const AuthChallenge challenge = _issueChallenge();
  _registrations.insert_or_assign(challenge.id, std::move(moved));
  co_return challenge;
}

QCoro::Task<ClientProfile> MockAuthRepository::saveProfile(QString challengeId, QString displayName,
                                                           QString userName) {
  const auto self = shared_from_this();
  co_await _latency();
  // The challenge's expiry plays no part here: a verified registration may finish.
  const auto registration = _registrations.find(challengeId);
  if (registration == _registrations.end() || !registration->second.verified) fail(AuthFailure::expiredCode);
  // The form in which user names are compared and stored: "  Mirna.K " becomes "mirna.k" and so
  // collides with the seeded account.
  const QString key = text::trimmed(userName).toLower();
  if (AuthValidation::name(displayName) || AuthValidation::username(userName)) fail(AuthFailure::unavailable);
  // A blank user name skips the uniqueness checks and is stored as nullopt, so many accounts may
  // go without one.
  if (!key.isEmpty()) {
    if (reservedUserNames.contains(key)) fail(AuthFailure::usernameTaken);
    for (const auto& [email, account] : _accounts) {
      // Lower-cased here too, because a seeded profile comes from the settings and may hold
      // capitals.
      const std::optional<QString>& taken = account.profile.userName();
      if (taken && taken->toLower() == key) fail(AuthFailure::usernameTaken);
    }
  }
  const QString email = registration->second.email;
  // Checked again because another registration for the same address may have finished since
  // registerAccount. The first to get here wins.
  if (_accounts.contains(email)) fail(AuthFailure::registrationUnavailable);

  ClientProfile profile(text::trimmed(displayName), key.isEmpty() ? std::nullopt : std::optional<QString>(key));
  // Moves the hash out of the registration, so the entry must be erased afterwards and not used
  // again.
  _accounts.insert_or_assign(email, DemoAccount{std::move(registration->second.password), profile});
  _registrations.erase(registration);
  _challenges.erase(challengeId);
  co_return profile;
}

QCoro::Task<AuthChallenge> MockAuthRepository::requestPasswordReset(QString email) {
  const auto self = shared_from_this();
  co_await _latency();
  // Whatever the e-mail, and whether an account exists for it: the answer tells nothing.
  const AuthChallenge challenge = _issueChallenge();
  _resets.insert_or_assign(challenge.id, normalizeEmail(email));
  co_return challenge;
}

QCoro::Task<void> MockAuthRepository::resetPassword(QString challengeId, QString newPassword) {
  const auto self = shared_from_this();
  co_await _latency();
  _checkChallenge(challengeId, AuthFailure::expiredLink);
  // A refused password leaves the reset usable.
  if (AuthValidation::password(newPassword, true)) fail(AuthFailure::unavailable);
  const auto reset = _resets.find(challengeId);
  // A registration challenge passes the expiry check but was never filed as a reset, so it ends
  // here.
  if (reset == _resets.end()) fail(AuthFailure::expiredLink);
  const QString email = reset->second;
  // Hashing can throw, so it comes before the first erase; a failure then leaves the reset usable.
  PasswordHash hash = PasswordHash::create(newPassword, _settings.passwordHashIterations);
  _resets.erase(reset);
  // requestPasswordReset also issues challenges for addresses without an account. For those the
  // reset completes normally and the new hash is dropped.
  if (const auto account = _accounts.find(email); account != _accounts.end()) {
    account->second.password = std::move(hash);
  }
  // The link cannot be used twice.
  _challenges.erase(challengeId);
}

QCoro::Task<void> MockAuthRepository::approveDevice() {
  const auto self = shared_from_this();
  co_await _latency();
}

}  // namespace velmo::auth
