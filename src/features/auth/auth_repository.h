#pragma once

#include "core/session/client_session.h"
#include "features/auth/auth_model.h"

#include <QCoroTask>
#include <QString>

namespace velmo::auth {

// The account service. Every operation is asynchronous and fails by throwing AuthFailureError.
class AuthRepository {
 public:
  virtual ~AuthRepository() = default;

  virtual QCoro::Task<ClientProfile> signIn(QString email, QString password) = 0;
  virtual QCoro::Task<AuthChallenge> registerAccount(QString email, QString password) = 0;
  virtual QCoro::Task<void> verifyEmail(QString challengeId, QString code) = 0;
  // The challenge that replaces the given one.
  virtual QCoro::Task<AuthChallenge> resendCode(QString challengeId) = 0;
  virtual QCoro::Task<ClientProfile> saveProfile(QString challengeId, QString displayName, QString userName) = 0;
  virtual QCoro::Task<AuthChallenge> requestPasswordReset(QString email) = 0;
  virtual QCoro::Task<void> resetPassword(QString challengeId, QString newPassword) = 0;
  virtual QCoro::Task<void> approveDevice() = 0;
};

}  // namespace velmo::auth
