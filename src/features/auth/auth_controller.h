#pragma once

#include "core/async/lifetime.h"
#include "core/session/client_session.h"
#include "core/state/state_controller.h"
#include "features/auth/auth_model.h"
#include "features/auth/auth_repository.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::auth {

// Runs the sign-in flow and opens the client session on success.
//
// `navigate` and `back` act at once. Every other operation is a request: it does nothing while
// another request runs (busy), shows busy, awaits the account service and publishes its outcome
// only while it is still the current request. Navigation, a newer request, the opening of a
// session and the end of the controller's build all make a running request stale, so its later
// result or failure is dropped. Requests never fail: a failure becomes the state's `failure`.
class AuthController : public state::StateController<AuthState> {
 public:
  void navigate(AuthStep step);
  void back();

  // On success opens the session: `examples` history for the demonstration account, else `empty`.
  QCoro::Task<void> signIn(QString email, QString password);
  QCoro::Task<void> registerAccount(QString email, QString password);
  QCoro::Task<void> verifyEmail(QString code);
  QCoro::Task<void> resendCode();
  // On success opens the session of the new account with the `empty` history.
  QCoro::Task<void> saveProfile(QString displayName, QString userName);
  QCoro::Task<void> requestReset(QString email);
  QCoro::Task<void> resetPassword(QString newPassword);
  // On success opens the session of the demonstration account with the `examples` history.
  QCoro::Task<void> approveDevice();

  // Where `back` goes from `step`.
  static AuthStep previousStep(AuthStep step);

 protected:
  AuthState build(state::Ref& ref) override;

 private:
  // Turns the state the request started from into its outcome.
  using Action = std::function<QCoro::Task<AuthState>(AuthState)>;
  struct SessionOpening {
    ClientHistory history;
    // None: the state's e-mail is the account key.
    std::optional<QString> accountKey;
  };

  QCoro::Task<void> _run(Action action, std::optional<SessionOpening> opening);
  void _openSession(const SessionOpening& opening);
  std::shared_ptr<AuthRepository> _repository() const;

  quint64 _generation = 0;
  async::LifetimeGuard _lifetime;  // last: goes stale first
};

// The device approval card of the Devices page: preview, approve or deny a demonstration request.
class DeviceApprovalController : public state::StateController<DeviceApprovalState> {
 public:
  void previewRequest();
  void deny();
  // Ignored while busy; never fails (a failure returns to `waiting` with it).
  QCoro::Task<void> approve();

 protected:
  DeviceApprovalState build(state::Ref& ref) override;

 private:
  quint64 _generation = 0;
  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::auth
