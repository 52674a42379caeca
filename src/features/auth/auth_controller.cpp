/*
 * Carries out the sign-in flow's requests and publishes each result as a new state value. A
 * request method binds its arguments and the account repository into an action and hands it to
 * `_run`, which marks the state busy, awaits the action and writes the outcome back. A generation
 * counter ties a result to its request: once the counter has moved on, the result is dropped.
 * Requests given a session opening finish by passing the profile to the session controller. The
 * device approval controller applies the same scheme to its own smaller state.
 */
#include "features/auth/auth_controller.h"

#include "core/text/text.h"
#include "features/auth/auth_providers.h"

namespace velmo::auth {

namespace {

// The actions of the requests: each turns the state S in force when the request started into its
// outcome, built from S. Plain coroutines with parameters by value, so nothing they use can go
// away while they wait for the service.

QCoro::Task<AuthState> signInAction(std::shared_ptr<AuthRepository> repository, QString email, QString password,
                                    AuthState start) {
  ClientProfile profile = co_await repository->signIn(email, password);
  // The service gets the e-mail as typed; the state keeps it trimmed, and `_openSession` later
  // uses that form as the account key.
  co_return start.copyWith({.email = text::trimmed(email), .profile = std::move(profile)});
}

QCoro::Task<AuthState> registerAction(std::shared_ptr<AuthRepository> repository, QString email, QString password,
                                      AuthState start) {
  AuthChallenge challenge = co_await repository->registerAccount(email, password);
  // Step and challenge change in one value, so the verify step is not published without the
  // challenge its code belongs to.
  co_return start.copyWith({.step = AuthStep::verify, .email = text::trimmed(email), .challenge = std::move(challenge)});
}

QCoro::Task<AuthState> verifyAction(std::shared_ptr<AuthRepository> repository, QString code, AuthState start) {
  // Thrown before the service is called; `_run` catches it like a service error and shows it as
  // the state's failure.
  if (!start.challenge) throw AuthFailureError(AuthFailure::expiredCode);
  const QString id = start.challenge->id;
  co_await repository->verifyEmail(id, code);
  // The challenge stays in the state because `saveProfileAction` needs its id next.
  co_return start.copyWith({.step = AuthStep::profile});
}

QCoro::Task<AuthState> resendAction(std::shared_ptr<AuthRepository> repository, AuthState start) {
  if (!start.challenge) throw AuthFailureError(AuthFailure::expiredCode);
  const QString id = start.challenge->id;
  AuthChallenge challenge = co_await repository->resendCode(id);
  // The new challenge replaces the old one, so the next `verifyAction` sends the new id; the step
  // stays as it was.
  co_return start.copyWith({.challenge = std::move(challenge)});
}

QCoro::Task<AuthState> saveProfileAction(std::shared_ptr<AuthRepository> repository, QString displayName,
                                         QString userName, AuthState start) {
  if (!start.challenge) throw AuthFailureError(AuthFailure::expiredCode);
  const QString id = start.challenge->id;
  ClientProfile profile = co_await repository->saveProfile(id, displayName, userName);
  co_return start.copyWith({.profile = std::move(profile)});
}

QCoro::Task<AuthState> requestResetAction(std::shared_ptr<AuthRepository> repository, QString email,
                                          AuthState start) {
  AuthChallenge challenge = co_await repository->requestPasswordReset(email);
  co_return start.copyWith({.step = AuthStep::sent, .email = text::trimmed(email), .challenge = std::move(challenge)});
}

QCoro::Task<AuthState> resetPasswordAction(std::shared_ptr<AuthRepository> repository, QString password,
                                           AuthState start) {
  // The challenge here comes from a reset request, hence a link failure rather than a code
  // failure.
  if (!start.challenge) throw AuthFailureError(AuthFailure::expiredLink);
  const QString id = start.challenge->id;
  co_await repository->resetPassword(id, password);
  co_return start.copyWith({.step = AuthStep::resetDone});
}

QCoro::Task<AuthState> approveDeviceAction(std::shared_ptr<AuthRepository> repository, ClientProfile profile,
                                           AuthState start) {
  co_await repository->approveDevice();
  co_return start.copyWith({.profile = std::move(profile)});
}

}  // namespace

// ---- AuthController ---------------------------------------------------------------------------

AuthState AuthController::build(state::Ref& ref) {
  // A rebuild (the router invalidates this provider on every session change) or disposal makes
  // every running request stale.
  ref.onDispose([this] { ++_generation; });
  return initialAuthState();
}

std::shared_ptr<AuthRepository> AuthController::_repository() const { return ref().read(authRepositoryProvider); }

// Following it repeatedly ends at welcome, for example approve, link, login, welcome. Welcome
// leads to itself, so `back` there still drops a running request and clears a failure.
AuthStep AuthController::previousStep(AuthStep step) {
  switch (step) {
    case AuthStep::welcome:
    case AuthStep::login:
    case AuthStep::register_:
      return AuthStep::welcome;
    case AuthStep::verify:
      return AuthStep::register_;
    case AuthStep::profile:
      return AuthStep::verify;
    case AuthStep::sent:
      return AuthStep::recover;
    case AuthStep::recover:
    case AuthStep::reset:
    case AuthStep::resetDone:
    case AuthStep::link:
      return AuthStep::login;
    case AuthStep::approve:
      return AuthStep::link;
  }
  return AuthStep::welcome;
}

// Starts from a fresh state instead of `copyWith`, which cannot remove a challenge or a profile.
// Only the e-mail, and for some steps the challenge, are carried over, so busy and failure are
// cleared too. A request already sent goes on at the service, but its result no longer matches the
// generation.
void AuthController::navigate(AuthStep step) {
  ++_generation;
  const AuthState& current = state();
  AuthState next;
  next.step = step;
  next.email = current.email;
  // Verify and profile need the registration challenge, sent and reset the one for the password.
  // Going from sent to reset keeps it; going from reset back to login drops it.
  const bool keepsChallenge =
      step == AuthStep::verify || step == AuthStep::profile || step == AuthStep::sent || step == AuthStep::reset;
  if (keepsChallenge) next.challenge = current.challenge;
  setState(std::move(next));
}

void AuthController::back() { navigate(previousStep(state().step)); }

QCoro::Task<void> AuthController::_run(Action action, std::optional<SessionOpening> opening) {
  // Checked before the counter is raised, so a second call during a request leaves the running one
  // valid.
  if (state().busy) co_return;
  const quint64 generation = ++_generation;
  // Kept in the coroutine's own frame, so it can still be asked after the controller is gone.
  const async::LifetimeToken alive = _lifetime.token();
  const AuthState start = state();
  // This copy names no failure, so the message of an earlier attempt disappears as the new one
  // starts.
  setState(start.copyWith({.busy = true}));

  std::optional<AuthState> outcome;
  std::exception_ptr error;
  try {
    // Called inside the try block, so an error thrown while the task is being created is handled
    // like one thrown while waiting.
    QCoro::Task<AuthState> pending = action(start);
    outcome = co_await std::move(pending);
  } catch (...) {
    error = std::current_exception();
  }
  // The token comes first: `mounted()` and `_generation` belong to the controller and may be read
  // only while it exists.
  if (!alive || !mounted() || generation != _generation) co_return;  // stale: drop it
  if (error) {
    // Step, e-mail and challenge stay as they are, so the user can try again from the same step.
    setState(state().copyWith({.busy = false, .failure = authFailureOf(error)}));
    co_return;
  }
  setState(outcome->copyWith({.busy = false}));
  // Comes after the outcome is published, because `_openSession` takes the profile and the e-mail
  // from the state.
  if (opening) _openSession(*opening);
}

void AuthController::_openSession(const SessionOpening& opening) {
  // A copy, not a reference, since the state is replaced below while the profile is still needed.
  const AuthState current = state();
  if (!current.profile) return;
  const QString accountKey = opening.accountKey.value_or(current.email);
  ++_generation;
  // The flow is reset before the session opens, so the profile does not linger in the state.
  // Opening comes last because the session change invalidates this controller's provider.
  setState(initialAuthState());
  ref().read(sessionControllerProvider.controller())->open(*current.profile, opening.history, accountKey);
}

QCoro::Task<void> AuthController::signIn(QString email, QString password) {
  // The history is chosen before the request starts.
  const QString demoEmail = ref().read(authServiceSettingsProvider).demo.email;
  // Only the typed e-mail is trimmed and lowercased, so the configured one must already be in that
  // form to match.
  const ClientHistory history =
      text::trimmed(email).toLower() == demoEmail ? ClientHistory::examples : ClientHistory::empty;
  auto repository = _repository();
  // The lambda is not a coroutine itself; it copies its captures into the parameters of one, which
  // then owns them while it waits.
  Action action = [repository, email, password](AuthState start) {
    return signInAction(repository, email, password, std::move(start));
  };
  return _run(std::move(action), SessionOpening{history, std::nullopt});
}

QCoro::Task<void> AuthController::registerAccount(QString email, QString password) {
  auto repository = _repository();
  Action action = [repository, email, password](AuthState start) {
    return registerAction(repository, email, password, std::move(start));
  };
  return _run(std::move(action), std::nullopt);
}

QCoro::Task<void> AuthController::verifyEmail(QString code) {
  auto repository = _repository();
  Action action = [repository, code](AuthState start) { return verifyAction(repository, code, std::move(start)); };
  return _run(std::move(action), std::nullopt);
}

QCoro::Task<void> AuthController::resendCode() {
  auto repository = _repository();
  Action action = [repository](AuthState start) { return resendAction(repository, std::move(start)); };
  return _run(std::move(action), std::nullopt);
}

QCoro::Task<void> AuthController::saveProfile(QString displayName, QString userName) {
  auto repository = _repository();
  Action action = [repository, displayName, userName](AuthState start) {
    return saveProfileAction(repository, displayName, userName, std::move(start));
  };
  // Without an explicit key the session uses the state's e-mail, which registration stored and
  // `navigate` carries along.
  return _run(std::move(action), SessionOpening{ClientHistory::empty, std::nullopt});
}

QCoro::Task<void> AuthController::requestReset(QString email) {
  auto repository = _repository();
  Action action = [repository, email](AuthState start) {
    return requestResetAction(repository, email, std::move(start));
  };
  return _run(std::move(action), std::nullopt);
}

QCoro::Task<void> AuthController::resetPassword(QString newPassword) {
  auto repository = _repository();
  Action action = [repository, newPassword](AuthState start) {
    return resetPasswordAction(repository, newPassword, std::move(start));
  };
  return _run(std::move(action), std::nullopt);
}

QCoro::Task<void> AuthController::approveDevice() {
  const DemoAccountSettings demo = ref().read(authServiceSettingsProvider).demo;
  auto repository = _repository();
  // The service's approval returns no profile, so the one to open the session with is taken from
  // the settings beforehand.
  ClientProfile profile = demo.profile;
  Action action = [repository, profile](AuthState start) {
    return approveDeviceAction(repository, profile, std::move(start));
  };
  // The demonstration account's session, whatever e-mail an earlier request left in the state.
  return _run(std::move(action), SessionOpening{ClientHistory::examples, demo.email});
}

// ---- DeviceApprovalController -----------------------------------------------------------------

DeviceApprovalState DeviceApprovalController::build(state::Ref& ref) {
  ref.onDispose([this] { ++_generation; });
  return DeviceApprovalState{};
}

// Also works during an approval and makes it stale. If approval 1 is running, this raises the
// counter to 2 and a new approval takes 3; when the first one returns, 1 differs from 3 and its
// result is dropped.
void DeviceApprovalController::previewRequest() {
  ++_generation;
  setState(DeviceApprovalState{DeviceApprovalStatus::waiting, std::nullopt});
}

void DeviceApprovalController::deny() {
  ++_generation;
  setState(DeviceApprovalState{DeviceApprovalStatus::denied, std::nullopt});
}

QCoro::Task<void> DeviceApprovalController::approve() {
  if (state().status == DeviceApprovalStatus::busy) co_return;
  const quint64 generation = ++_generation;
  const async::LifetimeToken alive = _lifetime.token();
  std::shared_ptr<AuthRepository> repository = ref().read(authRepositoryProvider);
  // Publishing busy blocks a second approval and removes the failure of an earlier one.
  setState(DeviceApprovalState{DeviceApprovalStatus::busy, std::nullopt});
  std::exception_ptr error;
  try {
    co_await repository->approveDevice();
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive || !mounted() || generation != _generation) co_return;
  if (error) {
    // Waiting is not busy, so the request can be approved again or denied after a failure.
    setState(DeviceApprovalState{DeviceApprovalStatus::waiting, authFailureOf(error)});
  } else {
    setState(DeviceApprovalState{DeviceApprovalStatus::approved, std::nullopt});
  }
}

}  // namespace velmo::auth
