/*
 * Drives the repository through its asynchronous operations on fake time and checks either the
 * value or the AuthFailure each one ends with. A test starts an operation, the fixture's helpers
 * move time on by 600 ms so that it can answer, and the finished task is then read. The ids in the
 * returned challenges link the steps: registration, code, profile, sign-in on one path, and reset
 * request, new password, sign-in on the other. Fake time adds up within a test, so every helper
 * call brings the challenge deadlines 600 ms nearer. PasswordHash is tested by itself, without the
 * service.
 */
#include "features/auth/mock_auth_repository.h"

#include "auth_test_support.h"

namespace velmo::auth {
namespace {

using test::failureOf;

// One service over fake time; every operation is started, the latency passes, and the outcome is
// read.
class MockAuthRepositoryTest : public ::testing::Test {
 protected:
  std::shared_ptr<MockAuthRepository> makeService(MockAuthSettings settings = test::testServiceSettings()) {
    return std::make_shared<MockAuthRepository>(std::move(settings), time.timers, time.clock);
  }

  // Lets the latency pass and hands back the finished task.
  template <typename T>
  QCoro::Task<T> answered(QCoro::Task<T> task) {
    // The operation was started when the caller built the argument, so its latency timer is
    // already running here. Advancing before the await is what lets the task finish, because
    // nothing else moves fake time.
    time.advance(600);
    return task;
  }
  template <typename T>
  T result(QCoro::Task<T> task) {
    // T can be void as well, since returning a void expression is allowed. A refusal is not
    // expected here; use failure() to read one.
    return velmo::test::await(answered(std::move(task)));
  }
  template <typename T>
  std::optional<AuthFailure> failure(QCoro::Task<T> task) {
    // Gives std::nullopt when the task succeeded, so comparing with std::nullopt is how the tests
    // say that an operation must work.
    return failureOf(answered(std::move(task)));
  }

  // Registers and confirms an account's e-mail; returns the challenge id.
  QString verifiedRegistration(const QString& email, const QString& password) {
    // Uses 1200 ms of fake time, 600 for each of the two operations. The account does not exist
    // yet afterwards: it comes into being with saveProfile, so a second registration of the same
    // e-mail can still reach this point.
    const AuthChallenge challenge = result(service->registerAccount(email, password));
    result(service->verifyEmail(challenge.id, kCode));
    return challenge.id;
  }

  // Must stay above the service: members are initialised in the order of declaration, and
  // makeService() reads the timers and the clock from here.
  test::FakeTime time;
  std::shared_ptr<MockAuthRepository> service = makeService();

  // Tests sign in with these values, so they have to agree with the account in the settings that
  // makeService() uses by default.
  const DemoAccountSettings demo = DemoAccountSettings::standard();
  const QString kCode = QStringLiteral("913572");
  // Both passwords, of 16 and 19 characters, are longer than the 14 code points that registration
  // refuses, and they differ so that a test can tell which one an account has.
  const QString kPassword = QStringLiteral("fifteen letters!");
  const QString kOtherPassword = QStringLiteral("another long phrase");
};

TEST_F(MockAuthRepositoryTest, DemonstrationAccountIsASettingWithTheApplicationsValues) {
  // The address has to be in lower case already. The sign-in test types it in capitals with spaces
  // around it and still expects a match.
  EXPECT_EQ(demo.email, demo.email.toLower());
  EXPECT_EQ(AuthValidation::email(demo.email), std::nullopt);
  EXPECT_EQ(demo.password, QStringLiteral("brisk mountainpaths"));
  EXPECT_EQ(demo.profile, ClientProfile(QStringLiteral("Мирна"), QStringLiteral("mirna.k")));
  EXPECT_EQ(demo.acceptedCode, kCode);
  // Default-constructed on purpose, unlike the settings the fixture passes to its service: these
  // are the values that apply when nobody sets any.
  const MockAuthSettings settings;
  EXPECT_EQ(settings.latencyMs, 600);
  EXPECT_EQ(settings.codeLifetimeSeconds, 600);
  EXPECT_EQ(settings.resendDelaySeconds, 30);
}

TEST_F(MockAuthRepositoryTest, EveryOperationAnswersOnlyAfterTheLatency) {
  // The latency counts from this call and not from the await. At 599 ms the task is still pending,
  // and one more millisecond completes it.
  QCoro::Task<void> approval = service->approveDevice();
  time.advance(599);
  EXPECT_FALSE(approval.isReady());
  time.advance(1);
  EXPECT_TRUE(approval.isReady());
  velmo::test::await(std::move(approval));

  // A refusal waits just as long.
  QCoro::Task<ClientProfile> refused = service->signIn(QStringLiteral("nobody@example.com"), kPassword);
  time.advance(599);
  EXPECT_FALSE(refused.isReady());
  // failure() moves time on by another 600 ms, well past the 1 ms that was left, and then reads
  // the refusal.
  EXPECT_EQ(failure(std::move(refused)), AuthFailure::invalidCredentials);
}

TEST_F(MockAuthRepositoryTest, SignIn) {
  struct Case {
    const char* label;
    QString email;
    QString password;
    // std::nullopt means that the sign-in succeeds and returns the demonstration profile.
    std::optional<AuthFailure> expected;
  };
  // The e-mail is matched without regard to case or surrounding spaces, while the password has to
  // match exactly. An unknown address gets the same failure as a wrong password, so the answer
  // does not tell whether an account exists.
  const Case cases[] = {
      {"as set", demo.email, demo.password, std::nullopt},
      {"capitals and spaces around the e-mail", QStringLiteral("  ") + demo.email.toUpper() + QStringLiteral(" "),
       demo.password, std::nullopt},
      {"trailing space in the password", demo.email, demo.password + QStringLiteral(" "),
       AuthFailure::invalidCredentials},
      {"password in capitals", demo.email, demo.password.toUpper(), AuthFailure::invalidCredentials},
      {"empty password", demo.email, QString(), AuthFailure::invalidCredentials},
      {"no account", QStringLiteral("someone@example.com"), demo.password, AuthFailure::invalidCredentials},
  };
  for (const Case& c : cases) {
    QCoro::Task<ClientProfile> task = service->signIn(c.email, c.password);
    if (c.expected) {
      EXPECT_EQ(failure(std::move(task)), c.expected) << c.label;
    } else {
      EXPECT_EQ(result(std::move(task)), demo.profile) << c.label;
    }
  }
}

TEST_F(MockAuthRepositoryTest, RegistrationRefusalsChangeNothing) {
  struct Case {
    const char* label;
    QString email;
    QString password;
  };
  // A taken address, a bad password length and a malformed address all end in the same failure.
  // The lengths 14 and 129 lie on the refused side of the lower and the upper limit.
  const Case cases[] = {
      {"the demonstration e-mail in other case and spaces", QStringLiteral(" ") + demo.email.toUpper(), kPassword},
      {"a password of 14 code points", QStringLiteral("new@example.com"), QStringLiteral("fourteen chars")},
      {"a password of 129 code points", QStringLiteral("new@example.com"), QStringLiteral("p").repeated(129)},
      {"an invalid e-mail", QStringLiteral("new@example"), kPassword},
      {"an empty e-mail", QString(), kPassword},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(service->registerAccount(c.email, c.password)), AuthFailure::registrationUnavailable)
        << c.label;
  }
  // No challenge was issued by the refusals: the counter still starts at 1.
  EXPECT_EQ(result(service->registerAccount(QStringLiteral("new@example.com"), kPassword)).id,
            QStringLiteral("demo-1"));
}

TEST_F(MockAuthRepositoryTest, ChallengesShareOneCounterAndCarryTheirDeadlines) {
  // Read before the operation starts, because the challenge is dated when the service answers.
  // Relative to this moment the code expires at 600.6 s and a resend is allowed from 30.6 s.
  const DateTime start = time.clock->now();
  const AuthChallenge registration = result(service->registerAccount(QStringLiteral("new@example.com"), kPassword));
  EXPECT_EQ(registration.id, QStringLiteral("demo-1"));
  const DateTime issued = start.addMilliseconds(600);  // after the latency
  EXPECT_EQ(registration.expiresAt, issued.addSeconds(600));
  EXPECT_EQ(registration.resendAvailableAt, issued.addSeconds(30));
  EXPECT_FALSE(registration.expiresAt.isUtc());  // local time of the system

  // This address has no account, yet the request gets a challenge and takes the next number of the
  // counter that the registration used.
  const AuthChallenge reset = result(service->requestPasswordReset(QStringLiteral("whoever@example.com")));
  EXPECT_EQ(reset.id, QStringLiteral("demo-2"));
}

TEST_F(MockAuthRepositoryTest, VerificationChecksExpiryBeforeTheCode) {
  const AuthChallenge challenge = result(service->registerAccount(QStringLiteral("new@example.com"), kPassword));

  // A wrong code does not use up the challenge: the same id is accepted with the right code
  // further down.
  EXPECT_EQ(failure(service->verifyEmail(challenge.id, QStringLiteral("000000"))), AuthFailure::invalidCode);
  // The wrong code left the registration unverified.
  EXPECT_EQ(failure(service->saveProfile(challenge.id, QStringLiteral("Ann"), QString())), AuthFailure::expiredCode);
  // The leading space makes the code wrong; unlike an e-mail, a code is not trimmed. An id that
  // was never issued is reported as expired, not as invalid.
  EXPECT_EQ(failure(service->verifyEmail(challenge.id, QStringLiteral(" 913572"))), AuthFailure::invalidCode);
  EXPECT_EQ(failure(service->verifyEmail(QStringLiteral("demo-99"), kCode)), AuthFailure::expiredCode);

  // The right code may be given again; then the code's lifetime runs out.
  EXPECT_EQ(failure(service->verifyEmail(challenge.id, kCode)), std::nullopt);
  EXPECT_EQ(failure(service->verifyEmail(challenge.id, kCode)), std::nullopt);
  // failure() adds the 600 ms again, so the service answers at expiresAt itself. The right code is
  // refused there, which means the lifetime ends just before that moment.
  time.clock->set(challenge.expiresAt.addMilliseconds(-600));  // answered exactly at the expiry
  EXPECT_EQ(failure(service->verifyEmail(challenge.id, kCode)), AuthFailure::expiredCode);
}

TEST_F(MockAuthRepositoryTest, ResetChallengeIsNoRegistration) {
  // The demonstration account exists, so this is a real reset challenge. The three registration
  // steps still treat its id like an unknown one.
  const AuthChallenge reset = result(service->requestPasswordReset(demo.email));
  EXPECT_EQ(failure(service->verifyEmail(reset.id, kCode)), AuthFailure::expiredCode);
  EXPECT_EQ(failure(service->resendCode(reset.id)), AuthFailure::expiredCode);
  EXPECT_EQ(failure(service->saveProfile(reset.id, QStringLiteral("Ann"), QString())), AuthFailure::expiredCode);
}

TEST_F(MockAuthRepositoryTest, ResendIsRateLimitedAndMovesTheRegistration) {
  const AuthChallenge first = result(service->registerAccount(QStringLiteral("new@example.com"), kPassword));
  result(service->verifyEmail(first.id, kCode));

  // The challenge is issued when registerAccount answers, and verifyEmail then takes 0.6 s. With
  // 28.2 s here and 0.6 s for the resend, the answer comes at 29.4 s, just under the 30 s delay.
  // The next attempt answers at exactly 30.0 s and is accepted, so the limit is inclusive and a
  // refused attempt does not restart the delay.
  time.advance(28'200);  // the resend is answered 29.4 s after the challenge was issued
  EXPECT_EQ(failure(service->resendCode(first.id)), AuthFailure::rateLimited);
  const AuthChallenge second = result(service->resendCode(first.id));  // 30.0 s
  EXPECT_EQ(second.id, QStringLiteral("demo-2"));

  // The old id is gone for every step; the registration needs the code again.
  EXPECT_EQ(failure(service->verifyEmail(first.id, kCode)), AuthFailure::expiredCode);
  EXPECT_EQ(failure(service->resendCode(first.id)), AuthFailure::expiredCode);
  EXPECT_EQ(failure(service->saveProfile(first.id, QStringLiteral("Ann"), QString())), AuthFailure::expiredCode);
  EXPECT_EQ(failure(service->saveProfile(second.id, QStringLiteral("Ann"), QString())), AuthFailure::expiredCode);
  // Only the new id leads on to a profile. The confirmation given for the first id was not carried
  // over, as the refused saveProfile above shows.
  result(service->verifyEmail(second.id, kCode));
  EXPECT_EQ(result(service->saveProfile(second.id, QStringLiteral("Ann"), QString())).displayName(),
            QStringLiteral("Ann"));
}

TEST_F(MockAuthRepositoryTest, AnExpiredCodeCanBeReplaced) {
  const AuthChallenge first = result(service->registerAccount(QStringLiteral("new@example.com"), kPassword));
  // One second more than the 600 s lifetime. No operation is pending at this point, so moving the
  // clock alone is enough.
  time.clock->advanceMilliseconds(601'000);
  EXPECT_EQ(failure(service->verifyEmail(first.id, kCode)), AuthFailure::expiredCode);
  // Expiry, and even a refused attempt after it, keeps the registration: the old id can still be
  // exchanged for a new code, though it can no longer be confirmed.
  const AuthChallenge second = result(service->resendCode(first.id));
  EXPECT_EQ(failure(service->verifyEmail(second.id, kCode)), std::nullopt);
}

TEST_F(MockAuthRepositoryTest, ProfileUserNames) {
  struct Case {
    const char* label;
    QString userName;
    std::optional<AuthFailure> expected;
    std::optional<QString> stored;
  };
  // Reserved and used names are compared after trimming and without regard to case. A name that
  // breaks the naming rule gives unavailable instead of usernameTaken, so the two reasons stay
  // distinguishable.
  const Case cases[] = {
      {"reserved, capitalised", QStringLiteral("Admin"), AuthFailure::usernameTaken, std::nullopt},
      {"reserved, upper case", QStringLiteral("VELMO"), AuthFailure::usernameTaken, std::nullopt},
      {"the demonstration account's", QStringLiteral(" MIRNA.k "), AuthFailure::usernameTaken, std::nullopt},
      {"refused by the rule", QStringLiteral("ab"), AuthFailure::unavailable, std::nullopt},
      {"free, stored trimmed in lower case", QStringLiteral(" New.User "), std::nullopt, QStringLiteral("new.user")},
  };
  // Numbers the addresses, so that each case registers its own and none is refused because an
  // earlier case finished an account with the same e-mail.
  int n = 0;
  for (const Case& c : cases) {
    const QString email = QStringLiteral("user%1@example.com").arg(++n);
    const QString id = verifiedRegistration(email, kPassword);
    QCoro::Task<ClientProfile> task = service->saveProfile(id, QStringLiteral("  Ann Lee "), c.userName);
    if (c.expected) {
      EXPECT_EQ(failure(std::move(task)), c.expected) << c.label;
    } else {
      EXPECT_EQ(result(std::move(task)), ClientProfile(QStringLiteral("Ann Lee"), c.stored)) << c.label;
      // Signing in again shows that the profile was stored with the account and not merely echoed
      // by saveProfile.
      EXPECT_EQ(result(service->signIn(email, kPassword)), ClientProfile(QStringLiteral("Ann Lee"), c.stored));
    }
  }
  // The stored name is taken from now on, in any case.
  const QString id = verifiedRegistration(QStringLiteral("late@example.com"), kPassword);
  EXPECT_EQ(failure(service->saveProfile(id, QStringLiteral("Bo"), QStringLiteral("NEW.USER"))),
            AuthFailure::usernameTaken);
  // A refused display name.
  EXPECT_EQ(failure(service->saveProfile(id, QStringLiteral("   "), QString())), AuthFailure::unavailable);
  EXPECT_EQ(failure(service->saveProfile(id, QStringLiteral("n").repeated(65), QString())), AuthFailure::unavailable);
}

TEST_F(MockAuthRepositoryTest, AccountsWithoutUserNamesNeverCollide) {
  for (const char* email : {"one@example.com", "two@example.com"}) {
    const QString id = verifiedRegistration(QLatin1String(email), kPassword);
    // A blank user name is stored as no name at all. If it were kept as an empty text, the second
    // account would be refused with usernameTaken.
    EXPECT_EQ(result(service->saveProfile(id, QStringLiteral("Ann"), QStringLiteral("  "))),
              ClientProfile(QStringLiteral("Ann"), std::nullopt));
  }
}

TEST_F(MockAuthRepositoryTest, TwoRegistrationsOfOneEmailFinishOnce) {
  const QString first = verifiedRegistration(QStringLiteral("twin@example.com"), kPassword);
  // Accepted although it is the same address in other case, because the first registration has not
  // become an account yet. The conflict is decided at saveProfile, where the first to arrive wins.
  const QString second = verifiedRegistration(QStringLiteral("Twin@Example.com"), kOtherPassword);
  EXPECT_EQ(failure(service->saveProfile(first, QStringLiteral("First"), QString())), std::nullopt);
  EXPECT_EQ(failure(service->saveProfile(second, QStringLiteral("Second"), QString())),
            AuthFailure::registrationUnavailable);
  // The first registration's password is the account's.
  EXPECT_EQ(failure(service->signIn(QStringLiteral("twin@example.com"), kPassword)), std::nullopt);
  EXPECT_EQ(failure(service->signIn(QStringLiteral("twin@example.com"), kOtherPassword)),
            AuthFailure::invalidCredentials);
}

TEST_F(MockAuthRepositoryTest, PasswordResetReplacesThePasswordOnce) {
  // The account is found despite the capitals and the leading space, as at sign-in.
  const AuthChallenge reset = result(service->requestPasswordReset(QStringLiteral(" ") + demo.email.toUpper()));
  // A refused password leaves the link usable.
  EXPECT_EQ(failure(service->resetPassword(reset.id, QStringLiteral("too short"))), AuthFailure::unavailable);
  EXPECT_EQ(failure(service->resetPassword(reset.id, kOtherPassword)), std::nullopt);

  // The old password stops working as soon as the reset succeeds, and the link is spent with it:
  // the last line gets expiredLink although its password is long enough.
  EXPECT_EQ(failure(service->signIn(demo.email, demo.password)), AuthFailure::invalidCredentials);
  EXPECT_EQ(failure(service->signIn(demo.email, kOtherPassword)), std::nullopt);
  EXPECT_EQ(failure(service->resetPassword(reset.id, kPassword)), AuthFailure::expiredLink);
}

TEST_F(MockAuthRepositoryTest, PasswordResetRefusals) {
  // For an e-mail without an account every step succeeds and nothing changes.
  const AuthChallenge nobody = result(service->requestPasswordReset(QStringLiteral("not an address")));
  EXPECT_EQ(failure(service->resetPassword(nobody.id, kOtherPassword)), std::nullopt);
  EXPECT_EQ(failure(service->signIn(demo.email, demo.password)), std::nullopt);

  // A registration's challenge is no reset link; an unknown id neither.
  const AuthChallenge registration = result(service->registerAccount(QStringLiteral("new@example.com"), kPassword));
  EXPECT_EQ(failure(service->resetPassword(registration.id, kOtherPassword)), AuthFailure::expiredLink);
  EXPECT_EQ(failure(service->resetPassword(QStringLiteral("demo-42"), kOtherPassword)), AuthFailure::expiredLink);

  // An expired link is refused before the password is looked at.
  const AuthChallenge late = result(service->requestPasswordReset(demo.email));
  // This is the whole lifetime, and the latency of resetPassword comes on top, so the answer falls
  // 600.6 s after the issue. A password this short would give unavailable on a live link;
  // expiredLink proves which check runs first.
  time.clock->advanceMilliseconds(600'000);
  EXPECT_EQ(failure(service->resetPassword(late.id, QStringLiteral("short"))), AuthFailure::expiredLink);
  EXPECT_EQ(failure(service->signIn(demo.email, demo.password)), std::nullopt);
}

TEST(PasswordHash, SaltedAndExact) {
  // Both hashes are made from the same arguments, so only the salt can set them apart. Because of
  // it, equal passwords do not show as equal stored values.
  const PasswordHash first = PasswordHash::create(QStringLiteral("brisk mountainpaths"), 1000);
  const PasswordHash second = PasswordHash::create(QStringLiteral("brisk mountainpaths"), 1000);
  EXPECT_EQ(first.salt().size(), PasswordHash::kSaltBytes);
  EXPECT_NE(first.salt(), second.salt());
  EXPECT_TRUE(first.matches(QStringLiteral("brisk mountainpaths")));
  // Matching neither trims nor folds case: one trailing space or one capital is enough to fail,
  // and so is an empty password.
  EXPECT_FALSE(first.matches(QStringLiteral("brisk mountainpaths ")));
  EXPECT_FALSE(first.matches(QStringLiteral("Brisk mountainpaths")));
  EXPECT_FALSE(first.matches(QString()));
}

}  // namespace
}  // namespace velmo::auth
