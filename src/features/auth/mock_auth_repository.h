#pragma once

#include "core/async/timers.h"
#include "core/time/date_time.h"
#include "features/auth/auth_repository.h"
#include "features/auth/password_hash.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace velmo::auth {

// The demonstration account that the service is seeded with, and the one e-mail code it accepts.
// The sign-in page shows these values in its demo dialogs, so they live in one place.
struct DemoAccountSettings {
  QString email;  // in lower case
  QString password;
  ClientProfile profile;
  QString acceptedCode;

  // The values the application uses.
  static DemoAccountSettings standard();
};

struct MockAuthSettings {
  DemoAccountSettings demo = DemoAccountSettings::standard();
  // Awaited at the start of every operation.
  qint64 latencyMs = 600;
  // How long a code or a reset link stays valid, and how soon a new code may be asked for.
  qint64 codeLifetimeSeconds = 600;
  qint64 resendDelaySeconds = 30;
  // PBKDF2 work factor of the stored password hashes.
  int passwordHashIterations = 100'000;
};

// The in-process account service: accounts, pending registrations and challenges in memory,
// every answer after a fixed latency, refusals thrown as AuthFailureError. All checks of an
// operation come before its changes, so a refused operation changes nothing. Passwords are kept
// only as salted hashes and never logged. Make it with std::make_shared: a running operation
// keeps the service alive.
class MockAuthRepository final : public AuthRepository, public std::enable_shared_from_this<MockAuthRepository> {
 public:
  static inline const QStringList reservedUserNames = {QStringLiteral("admin"), QStringLiteral("velmo")};

  MockAuthRepository(MockAuthSettings settings, std::shared_ptr<async::TimerService> timers,
                     std::shared_ptr<const Clock> clock);

  QCoro::Task<ClientProfile> signIn(QString email, QString password) override;
  QCoro::Task<AuthChallenge> registerAccount(QString email, QString password) override;
  QCoro::Task<void> verifyEmail(QString challengeId, QString code) override;
  QCoro::Task<AuthChallenge> resendCode(QString challengeId) override;
  QCoro::Task<ClientProfile> saveProfile(QString challengeId, QString displayName, QString userName) override;
  QCoro::Task<AuthChallenge> requestPasswordReset(QString email) override;
  QCoro::Task<void> resetPassword(QString challengeId, QString newPassword) override;
  QCoro::Task<void> approveDevice() override;

  // Trimmed, then lower-cased.
  static QString normalizeEmail(const QString& email);

 private:
  struct DemoAccount {
    PasswordHash password;
    ClientProfile profile;
  };
  struct DemoRegistration {
    QString email;
    PasswordHash password;
    bool verified = false;
  };

  QCoro::Task<void> _latency();
  DateTime _now() const { return _clock->now().toLocal(); }
  AuthChallenge _issueChallenge();
  // Throws `failure` unless the challenge exists and has not expired.
  void _checkChallenge(const QString& id, AuthFailure failure) const;

  MockAuthSettings _settings;
  std::shared_ptr<async::TimerService> _timers;
  std::shared_ptr<const Clock> _clock;
  std::map<QString, DemoAccount> _accounts;            // by normalized e-mail
  std::map<QString, DemoRegistration> _registrations;  // by challenge id
  std::map<QString, AuthChallenge> _challenges;        // registration and reset challenges
  std::map<QString, QString> _resets;                  // challenge id -> normalized e-mail
  int _counter = 0;
};

}  // namespace velmo::auth
