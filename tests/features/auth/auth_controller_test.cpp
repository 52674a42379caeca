/*
 * Drives the sign-in flow on fake time and compares the states it publishes and the session it
 * opens. A typical test starts a request, which shows as busy before the call returns, moves the
 * clock with `answer()`, awaits the task and then reads the state. What the tests look at lives in
 * one provider scope, so replacing the scope restarts the flow. Going back or invalidating the
 * controller does not stop a running request; the task still completes and its outcome is ignored.
 * The device approval tests at the end repeat this for a controller that lives as long as its page
 * subscription.
 */
#include "features/auth/auth_controller.h"

#include "auth_test_support.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/state/subscription.h"

namespace velmo::auth {
namespace {

// The flow over the demonstration service and fake time; `answer()` lets the service's latency
// pass, so every request's outcome arrives exactly when the test says.
class AuthControllerTest : public ::testing::Test {
 protected:
  AuthState state() { return scope->read(authControllerProvider); }
  // Looked up in the current scope on every call, because several tests replace `scope`. A
  // reference kept across such a replacement would belong to the old scope.
  AuthController& controller() { return *scope->read(authControllerProvider.controller()); }
  ClientSessionPtr session() { return scope->read(sessionControllerProvider); }
  // One call covers one request: a test that sends three requests in a row answers three times.
  void answer() { time.advance(600); }

  // Every state published from now on.
  std::vector<AuthState>& record() {
    // The handle is stored in a member because the callback works as long as its subscription
    // does. Subscribing does not deliver the current value, which is why a list can still be empty
    // right after `record()`.
    recording = scope->subscribe(authControllerProvider, [this](const AuthState& next) { published.push_back(next); });
    return published;
  }

  // A fresh flow at `verify` with the challenge of a new registration.
  void startAtVerify() {
    // Has to return void, since ASSERT macros leave the function with a plain return. A failed
    // ASSERT in here ends the helper alone, and the calling test carries on. The spaces around the
    // address are deliberate: later checks expect the trimmed form in the state.
    controller().navigate(AuthStep::register_);
    QCoro::Task<void> request = controller().registerAccount(QStringLiteral(" new@example.com "), kPassword);
    answer();
    velmo::test::await(std::move(request));
    ASSERT_EQ(state().step, AuthStep::verify);
    ASSERT_TRUE(state().challenge.has_value());
  }

  // Declaration order matters: `scope` is initialised from `time.overrides()`, so the clock has to
  // exist first. Destruction runs the other way round, which ends the subscription before the
  // scope and the scope before the clock.
  test::FakeTime time;
  std::unique_ptr<state::ProviderScope> scope = std::make_unique<state::ProviderScope>(time.overrides());
  state::Subscription<AuthState> recording;
  std::vector<AuthState> published;
  const DemoAccountSettings demo = DemoAccountSettings::standard();
  // Sixteen characters, one more than the fifteen that the registration form asks for.
  const QString kPassword = QStringLiteral("fifteen letters!");
};

TEST_F(AuthControllerTest, StartsAtTheInitialState) { EXPECT_EQ(state(), initialAuthState()); }

TEST_F(AuthControllerTest, BackFollowsTheTableAndKeepsTheChallengeOnlyOnItsSteps) {
  struct Case {
    AuthStep from;
    AuthStep to;
    // True for profile to verify alone, where the code step still needs the challenge it was
    // opened with.
    bool keepsChallenge;
  };
  const Case cases[] = {
      {AuthStep::welcome, AuthStep::welcome, false},  {AuthStep::login, AuthStep::welcome, false},
      {AuthStep::register_, AuthStep::welcome, false}, {AuthStep::verify, AuthStep::register_, false},
      {AuthStep::profile, AuthStep::verify, true},     {AuthStep::sent, AuthStep::recover, false},
      {AuthStep::recover, AuthStep::login, false},     {AuthStep::reset, AuthStep::login, false},
      {AuthStep::resetDone, AuthStep::login, false},   {AuthStep::link, AuthStep::login, false},
      {AuthStep::approve, AuthStep::link, false},
  };
  for (const Case& c : cases) {
    const QString label = authStepName(c.from);
    // A new scope for each row keeps the step, failure and challenge of the previous row out of
    // this one.
    scope = std::make_unique<state::ProviderScope>(time.overrides());
    startAtVerify();
    // An earlier failure on screen, then the step under test.
    QCoro::Task<void> wrong = controller().verifyEmail(QStringLiteral("1"));
    answer();
    velmo::test::await(std::move(wrong));
    ASSERT_EQ(state().failure, AuthFailure::invalidCode);
    controller().navigate(c.from);
    // `state()` returns a value, so this snapshot stays as it was when `back()` changes the flow.
    const AuthState before = state();
    controller().back();
    const AuthState after = state();
    EXPECT_EQ(after.step, c.to) << label.toStdString();
    EXPECT_EQ(after.email, QStringLiteral("new@example.com")) << label.toStdString();
    // Going back may keep a challenge but cannot create one, so the row's flag counts only if a
    // challenge was there before. From profile that gives true && present; from verify the flag is
    // false, and the challenge has to be gone even though it was present.
    EXPECT_EQ(after.challenge.has_value(), c.keepsChallenge && before.challenge.has_value()) << label.toStdString();
    EXPECT_FALSE(after.busy);
    EXPECT_EQ(after.failure, std::nullopt);
    EXPECT_EQ(after.profile, std::nullopt);
  }
}

TEST_F(AuthControllerTest, BackDuringARequestDropsItsLaterOutcome) {
  // A success and a failure, each arriving after the user went back.
  controller().navigate(AuthStep::register_);
  // The request publishes its busy state before it first suspends, so the next line can see it
  // without any time passing.
  QCoro::Task<void> registration = controller().registerAccount(QStringLiteral("new@example.com"), kPassword);
  EXPECT_TRUE(state().busy);
  controller().back();
  EXPECT_EQ(state().step, AuthStep::welcome);
  EXPECT_FALSE(state().busy);
  const AuthState afterBack = state();
  answer();
  velmo::test::await(std::move(registration));
  // Comparing the whole state shows that neither the verify step nor the new challenge of the
  // successful registration got through.
  EXPECT_EQ(state(), afterBack);

  controller().navigate(AuthStep::login);
  // The second half uses a wrong password, so the outcome to be dropped is a failure. If it were
  // applied late, the welcome step would show an error for a form the user has already left.
  QCoro::Task<void> signIn = controller().signIn(demo.email, QStringLiteral("wrong"));
  controller().back();
  answer();
  velmo::test::await(std::move(signIn));
  EXPECT_EQ(state().step, AuthStep::welcome);
  EXPECT_EQ(state().failure, std::nullopt);
  EXPECT_EQ(session(), nullptr);
}

TEST_F(AuthControllerTest, ASecondSubmitWhileBusyChangesNothing) {
  controller().navigate(AuthStep::login);
  QCoro::Task<void> first = controller().signIn(demo.email, demo.password);
  const AuthState busy = state();
  ASSERT_TRUE(busy.busy);
  // Recording starts after the first request has published its busy state, so the list would hold
  // just what the second submit causes.
  auto& states = record();
  QCoro::Task<void> second = controller().signIn(QStringLiteral("other@example.com"), kPassword);
  // A task that is ready at once returned without waiting for the service, so no second answer is
  // outstanding.
  EXPECT_TRUE(second.isReady());
  EXPECT_EQ(state(), busy);
  EXPECT_TRUE(states.empty());
  answer();
  velmo::test::await(std::move(first));
  ASSERT_NE(session(), nullptr);
  EXPECT_EQ(session()->accountId(), demo.email);
}

TEST_F(AuthControllerTest, DemonstrationSignInOpensTheExamplesSessionAfterTheInitialState) {
  std::optional<AuthState> whenOpened;
  // The callback stores the flow's state at the moment the session changes. Whatever reacts to a
  // new session must find the flow already reset, and a check made after the request could not
  // tell which of the two came first. The handle is named so that it stays subscribed until the
  // test ends.
  state::Subscription<ClientSessionPtr> sessions =
      scope->subscribe(sessionControllerProvider, [&](const ClientSessionPtr&) { whenOpened = state(); });
  controller().navigate(AuthStep::login);
  // Upper case and outer spaces separate the two identifiers below: `accountKey` is the typed text
  // with the spaces trimmed and its case kept, while `accountId` equals the demonstration address
  // in its own spelling.
  const QString typed = QStringLiteral("  ") + demo.email.toUpper() + QStringLiteral(" ");
  QCoro::Task<void> request = controller().signIn(typed, demo.password);
  answer();
  velmo::test::await(std::move(request));

  const ClientSessionPtr opened = session();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->history(), ClientHistory::examples);
  EXPECT_EQ(opened->accountKey(), demo.email.toUpper());
  EXPECT_EQ(opened->accountId(), demo.email);
  EXPECT_EQ(opened->profile(), demo.profile);
  EXPECT_EQ(whenOpened, initialAuthState());
  EXPECT_EQ(state(), initialAuthState());
}

TEST_F(AuthControllerTest, RequestsWithoutAChallengeFailWithoutAskingTheService) {
  struct Case {
    const char* label;
    // Stored as a function so that the request starts inside the loop, after the scope of its row
    // has been built and recording has begun.
    std::function<QCoro::Task<void>(AuthController&)> request;
    AuthFailure expected;
  };
  const Case cases[] = {
      {"verify", [](AuthController& c) { return c.verifyEmail(QStringLiteral("913572")); }, AuthFailure::expiredCode},
      {"resend", [](AuthController& c) { return c.resendCode(); }, AuthFailure::expiredCode},
      {"profile", [](AuthController& c) { return c.saveProfile(QStringLiteral("Ann"), QString()); },
       AuthFailure::expiredCode},
      {"reset", [](AuthController& c) { return c.resetPassword(QStringLiteral("a long new password")); },
       AuthFailure::expiredLink},
  };
  for (const Case& c : cases) {
    scope = std::make_unique<state::ProviderScope>(time.overrides());
    // All four requests start from the same step without a challenge, including those that belong
    // to other steps. The failure has to leave that step alone.
    controller().navigate(AuthStep::verify);
    // Cleared because the vector is shared by the rows, and recorded after the navigation so that
    // the step change is not counted among the two expected states.
    published.clear();
    auto& states = record();
    QCoro::Task<void> request = c.request(controller());
    // Settled at once: the latency never started.
    ASSERT_TRUE(request.isReady()) << c.label;
    // Even a request that is refused at once publishes twice, first busy and then the failure, so
    // a listener sees the same sequence as for a real answer.
    ASSERT_EQ(states.size(), 2u) << c.label;
    EXPECT_TRUE(states[0].busy) << c.label;
    EXPECT_FALSE(states[1].busy) << c.label;
    EXPECT_EQ(states[1].failure, c.expected) << c.label;
    EXPECT_EQ(states[1].step, AuthStep::verify) << c.label;
    EXPECT_EQ(time.timers->pendingCount(), 0) << c.label;
  }
}

TEST_F(AuthControllerTest, RegistrationVerificationAndProfileOpenAnEmptySession) {
  controller().navigate(AuthStep::register_);
  // The demonstration address already has an account, so registering it is refused and the flow
  // stays on the form.
  QCoro::Task<void> refused = controller().registerAccount(demo.email, kPassword);
  answer();
  velmo::test::await(std::move(refused));
  EXPECT_EQ(state().failure, AuthFailure::registrationUnavailable);
  EXPECT_EQ(state().step, AuthStep::register_);

  startAtVerify();
  EXPECT_EQ(state().email, QStringLiteral("new@example.com"));
  // Copied out because `state()` returns a temporary; a reference into it would dangle after this
  // statement.
  const AuthChallenge first = *state().challenge;

  QCoro::Task<void> wrong = controller().verifyEmail(QStringLiteral("123456"));
  answer();
  velmo::test::await(std::move(wrong));
  EXPECT_EQ(state().failure, AuthFailure::invalidCode);

  // Two answers have passed since the challenge arrived at most, about 1.2 seconds, far below the
  // 30 seconds a resend has to wait. Advancing by 30'000 afterwards passes that limit whatever the
  // earlier requests took.
  QCoro::Task<void> early = controller().resendCode();
  answer();
  velmo::test::await(std::move(early));
  EXPECT_EQ(state().failure, AuthFailure::rateLimited);

  time.advance(30'000);
  QCoro::Task<void> resend = controller().resendCode();
  answer();
  velmo::test::await(std::move(resend));
  EXPECT_EQ(state().failure, std::nullopt);
  EXPECT_EQ(state().step, AuthStep::verify);
  // A resend replaces the challenge instead of extending it, so the flow has to go on with the new
  // id.
  EXPECT_NE(state().challenge->id, first.id);

  QCoro::Task<void> verify = controller().verifyEmail(QStringLiteral("913572"));
  answer();
  velmo::test::await(std::move(verify));
  EXPECT_EQ(state().step, AuthStep::profile);

  // Back to the code and forward again keeps the challenge.
  controller().back();
  EXPECT_EQ(state().step, AuthStep::verify);
  EXPECT_TRUE(state().challenge.has_value());
  controller().navigate(AuthStep::profile);

  // The name is refused although it is typed in capitals, and the refusal leaves the challenge in
  // place, so the next save can succeed from the same step.
  QCoro::Task<void> taken = controller().saveProfile(QStringLiteral("Ann"), QStringLiteral("VELMO"));
  answer();
  velmo::test::await(std::move(taken));
  EXPECT_EQ(state().failure, AuthFailure::usernameTaken);
  EXPECT_EQ(session(), nullptr);

  QCoro::Task<void> save = controller().saveProfile(QStringLiteral(" Ann "), QStringLiteral("ann.lee"));
  answer();
  velmo::test::await(std::move(save));
  ASSERT_NE(session(), nullptr);
  EXPECT_EQ(session()->history(), ClientHistory::empty);
  EXPECT_EQ(session()->accountKey(), QStringLiteral("new@example.com"));
  EXPECT_EQ(session()->profile(), ClientProfile(QStringLiteral("Ann"), QStringLiteral("ann.lee")));
  EXPECT_EQ(state(), initialAuthState());

  // Signed out and in again: any account but the demonstration one starts empty.
  scope->read(sessionControllerProvider.controller())->close();
  controller().navigate(AuthStep::login);
  // The address is typed in another case than at registration and still signs in. The key follows
  // the new spelling, so it differs from the key of the first session.
  QCoro::Task<void> signIn = controller().signIn(QStringLiteral("NEW@example.com"), kPassword);
  answer();
  velmo::test::await(std::move(signIn));
  ASSERT_NE(session(), nullptr);
  EXPECT_EQ(session()->history(), ClientHistory::empty);
  EXPECT_EQ(session()->accountKey(), QStringLiteral("NEW@example.com"));
}

TEST_F(AuthControllerTest, RecoveryLeadsToTheNewPassword) {
  controller().navigate(AuthStep::recover);
  QCoro::Task<void> request = controller().requestReset(QStringLiteral(" ") + demo.email + QStringLiteral(" "));
  answer();
  velmo::test::await(std::move(request));
  EXPECT_EQ(state().step, AuthStep::sent);
  EXPECT_EQ(state().email, demo.email);
  ASSERT_TRUE(state().challenge.has_value());

  controller().navigate(AuthStep::reset);
  ASSERT_TRUE(state().challenge.has_value());
  // A password of five characters is refused by the service, not by the controller, and arrives as
  // the general failure. The challenge survives it, as the second attempt uses it successfully.
  QCoro::Task<void> shortOne = controller().resetPassword(QStringLiteral("short"));
  answer();
  velmo::test::await(std::move(shortOne));
  EXPECT_EQ(state().failure, AuthFailure::unavailable);

  QCoro::Task<void> reset = controller().resetPassword(kPassword);
  answer();
  velmo::test::await(std::move(reset));
  EXPECT_EQ(state().step, AuthStep::resetDone);
  EXPECT_EQ(session(), nullptr);

  controller().navigate(AuthStep::login);
  // Resetting opens no session by itself. Signing in with the new password, which differs from the
  // demonstration one, shows that the change took effect.
  QCoro::Task<void> signIn = controller().signIn(demo.email, kPassword);
  answer();
  velmo::test::await(std::move(signIn));
  EXPECT_NE(session(), nullptr);
}

TEST_F(AuthControllerTest, DeviceApprovalOpensTheDemonstrationSessionWhateverTheEmail) {
  controller().navigate(AuthStep::recover);
  // Serves just to put another address into the flow's state, so that the session below can be
  // seen to ignore it.
  QCoro::Task<void> request = controller().requestReset(QStringLiteral("other@example.com"));
  answer();
  velmo::test::await(std::move(request));
  controller().navigate(AuthStep::link);
  controller().navigate(AuthStep::approve);
  EXPECT_EQ(state().email, QStringLiteral("other@example.com"));

  QCoro::Task<void> approval = controller().approveDevice();
  answer();
  velmo::test::await(std::move(approval));
  ASSERT_NE(session(), nullptr);
  EXPECT_EQ(session()->accountKey(), demo.email);
  EXPECT_EQ(session()->history(), ClientHistory::examples);
  EXPECT_EQ(session()->profile(), demo.profile);
}

TEST_F(AuthControllerTest, BackAtWelcomeStaysButMakesTheRequestStale) {
  // Sent from the first step, where going back leads to the same step. `back()` therefore has to
  // clear the busy flag and make the request stale even when the step does not change.
  QCoro::Task<void> approval = controller().approveDevice();
  ASSERT_TRUE(state().busy);
  controller().back();
  EXPECT_EQ(state(), initialAuthState());
  answer();
  velmo::test::await(std::move(approval));
  EXPECT_EQ(session(), nullptr);
  EXPECT_EQ(state(), initialAuthState());
}

TEST_F(AuthControllerTest, InvalidatingTheControllerRestartsTheFlowAndDropsTheRequest) {
  controller().navigate(AuthStep::login);
  QCoro::Task<void> request = controller().signIn(demo.email, demo.password);
  // The request is still waiting when its controller is invalidated. It has to finish without
  // touching the restarted flow or opening a session.
  scope->invalidate(authControllerProvider);
  EXPECT_EQ(state(), initialAuthState());
  answer();
  velmo::test::await(std::move(request));
  EXPECT_EQ(session(), nullptr);
  EXPECT_EQ(state(), initialAuthState());
}

// A service that fails with errors that are not AuthFailure values.
class BrokenService final : public AuthRepository {
 public:
  QCoro::Task<ClientProfile> signIn(QString, QString) override { throw StateError(QStringLiteral("broken")); }
  QCoro::Task<AuthChallenge> registerAccount(QString, QString) override { throw StateError(QStringLiteral("broken")); }
  QCoro::Task<void> verifyEmail(QString, QString) override { throw StateError(QStringLiteral("broken")); }
  QCoro::Task<AuthChallenge> resendCode(QString) override { throw StateError(QStringLiteral("broken")); }
  QCoro::Task<ClientProfile> saveProfile(QString, QString, QString) override {
    throw StateError(QStringLiteral("broken"));
  }
  QCoro::Task<AuthChallenge> requestPasswordReset(QString) override { throw StateError(QStringLiteral("broken")); }
  QCoro::Task<void> resetPassword(QString, QString) override { throw StateError(QStringLiteral("broken")); }
  QCoro::Task<void> approveDevice() override { throw std::runtime_error("broken"); }
};

// Keeps the fake clock and adds the failing service, so everything else in the scope behaves as in
// the other tests.
std::vector<state::Override> brokenServiceOverrides(const test::FakeTime& time) {
  auto overrides = time.overrides();
  overrides.push_back(authRepositoryProvider.overrideWithValue(std::make_shared<BrokenService>()));
  return overrides;
}

TEST_F(AuthControllerTest, OtherErrorsBecomeUnavailable) {
  scope = std::make_unique<state::ProviderScope>(brokenServiceOverrides(time));
  controller().navigate(AuthStep::login);
  // No `answer()` is needed, because the service throws before any latency begins.
  velmo::test::await(controller().signIn(demo.email, demo.password));
  EXPECT_EQ(state().failure, AuthFailure::unavailable);
  EXPECT_FALSE(state().busy);
  velmo::test::await(controller().approveDevice());
  EXPECT_EQ(state().failure, AuthFailure::unavailable);
  EXPECT_EQ(session(), nullptr);
}

// ---- device approval ------------------------------------------------------------------------

class DeviceApprovalTest : public AuthControllerTest {
 protected:
  // Reads through the page's subscription, so `showPage()` has to come first, and again after the
  // page was left.
  DeviceApprovalState approval() { return page.read(); }
  DeviceApprovalController& approvals() { return *scope->read(deviceApprovalControllerProvider.controller()); }
  // The Devices page keeps the controller alive while it is shown.
  void showPage() { page = scope->subscribe(deviceApprovalControllerProvider, [](const DeviceApprovalState&) {}); }

  // Belongs to the derived fixture, so it is released before the scope in the base class is
  // destroyed.
  state::Subscription<DeviceApprovalState> page;
};

TEST_F(DeviceApprovalTest, PreviewApproveAndDeny) {
  showPage();
  EXPECT_EQ(approval(), DeviceApprovalState{});
  approvals().previewRequest();
  EXPECT_EQ(approval().status, DeviceApprovalStatus::waiting);

  QCoro::Task<void> approve = approvals().approve();
  EXPECT_EQ(approval().status, DeviceApprovalStatus::busy);
  // A second approval while one is running returns finished and leaves the first one to settle the
  // status.
  QCoro::Task<void> again = approvals().approve();
  EXPECT_TRUE(again.isReady());
  answer();
  velmo::test::await(std::move(approve));
  EXPECT_EQ(approval().status, DeviceApprovalStatus::approved);
  EXPECT_EQ(session(), nullptr);  // approving here signs nothing in

  // From approved a new preview may start; denying during an approval drops its result.
  approvals().previewRequest();
  QCoro::Task<void> late = approvals().approve();
  // Denying wins over the approval in flight: the status changes at once and must still be denied
  // after the late answer.
  approvals().deny();
  EXPECT_EQ(approval().status, DeviceApprovalStatus::denied);
  answer();
  velmo::test::await(std::move(late));
  EXPECT_EQ(approval().status, DeviceApprovalStatus::denied);
}

TEST_F(DeviceApprovalTest, AFailureReturnsToWaiting) {
  // Replaced before `showPage()`, because the page's subscription belongs to the scope it was made
  // in.
  scope = std::make_unique<state::ProviderScope>(brokenServiceOverrides(time));
  showPage();
  approvals().previewRequest();
  velmo::test::await(approvals().approve());
  // The extra parentheses keep the comma inside the braces from being read as a separator of macro
  // arguments.
  EXPECT_EQ(approval(), (DeviceApprovalState{DeviceApprovalStatus::waiting, AuthFailure::unavailable}));
}

TEST_F(DeviceApprovalTest, LeavingThePageDropsTheApprovalAndTheNextVisitStartsAfresh) {
  showPage();
  approvals().previewRequest();
  QCoro::Task<void> approve = approvals().approve();
  page.reset();
  // Dropping the last subscription marks the controller as unused, and the flush carries out its
  // disposal. The running approval then completes without a controller to report to, and the next
  // visit begins with the default state.
  scope->flush();
  EXPECT_FALSE(scope->exists(deviceApprovalControllerProvider));
  answer();
  velmo::test::await(std::move(approve));
  showPage();
  EXPECT_EQ(approval(), DeviceApprovalState{});
}

}  // namespace
}  // namespace velmo::auth
