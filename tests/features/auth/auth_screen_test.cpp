/*
 * Runs the real sign-in screens in a window on fake time and uses them as a person would, by
 * clicks, typing and keys, looking items up by object name. Each test builds its own harness and
 * shows the screen first, then compares what is on view with the state of the flow underneath.
 * Some steps are reached through the controller directly to shorten the way. Typed text is added
 * to what a field already holds, so several tests build up a value in parts. Every test ends by
 * checking that the interface logged no warnings, which also catches broken bindings that no other
 * check would notice.
 */
#include "app/router/app_router_provider.h"
#include "auth_ui_harness.h"
#include "l10n/localization.h"

#include <QTest>

namespace velmo::auth {
namespace {

using test::AuthUiHarness;

QString textOf(const AuthUiHarness& ui, const QString& name) { return ui.property(name, "text").toString(); }

const DemoAccountSettings kDemo = DemoAccountSettings::standard();

TEST(AuthScreen, SignsInWithTheDemonstrationAccountAndTheRouterReachesChats) {
  AuthUiHarness ui;
  // Held for the whole test so that the location can be compared before and after the session
  // opens.
  const std::shared_ptr<router::AppRouter> router = ui.scope().read(router::appRouterProvider);
  EXPECT_EQ(router->location(), QStringLiteral("/auth"));
  ASSERT_NE(ui.showScreen(), nullptr);

  ASSERT_TRUE(ui.click(QStringLiteral("auth-welcome-login")));
  EXPECT_EQ(ui.state().step, AuthStep::login);
  ASSERT_TRUE(ui.type(QStringLiteral("auth-email"), kDemo.email));
  ui.pressKey(Qt::Key_Return);  // on to the password, nothing sent
  EXPECT_EQ(ui.focusedName(), QStringLiteral("auth-password"));
  EXPECT_FALSE(ui.state().busy);
  ASSERT_TRUE(ui.type(QStringLiteral("auth-password"), kDemo.password));
  // In the last field Enter submits the form, where in the e-mail field it just moved the focus
  // on.
  ui.pressKey(Qt::Key_Return);

  EXPECT_TRUE(ui.state().busy);
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-button-label")), QStringLiteral("Please wait…"));
  // While the request runs the button shows its waiting label and cannot be pressed, so a second
  // click cannot submit again.
  EXPECT_FALSE(ui.property(QStringLiteral("auth-submit"), "enabled").toBool());
  ui.advance(600);

  const ClientSessionPtr session = ui.scope().read(sessionControllerProvider);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->history(), ClientHistory::examples);
  EXPECT_EQ(session->accountId(), kDemo.email);
  EXPECT_EQ(router->location(), QStringLiteral("/chats"));
  // The router restarted the flow for the next sign-out.
  EXPECT_EQ(ui.state(), initialAuthState());
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

TEST(AuthScreen, ValidationAndFailureTextsInBothLanguagesWithTheFocusWhereTheFixIs) {
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  ui.controller().navigate(AuthStep::login);
  // The step was changed through the controller and not by a click, so the screen is given a
  // chance to follow before it is read or clicked.
  ui.settle();

  // Nothing typed: the e-mail field says what is missing, takes the focus, nothing is sent.
  ASSERT_TRUE(ui.click(QStringLiteral("auth-submit")));
  EXPECT_FALSE(ui.state().busy);
  EXPECT_EQ(ui.focusedName(), QStringLiteral("auth-email"));
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-email-error")), QStringLiteral("Fill in this field."));
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-password-error")), QStringLiteral("Fill in this field."));

  // From now on the messages follow the typing, in the active language.
  ASSERT_TRUE(ui.type(QStringLiteral("auth-email"), QStringLiteral("mirna@velmo")));
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-email-error")), QStringLiteral("Enter an email such as name@example.com."));
  // The errors already on view change language without another submit, so the form has to keep the
  // kind of issue and not the finished text.
  l10n::Localization::of(&ui.engine())->setLanguagePreference(theme::LanguagePreference::russian);
  ui.settle();
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-email-error")),
            QStringLiteral("Введите почту в формате name@example.com."));
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-password-error")), QStringLiteral("Заполните это поле."));

  // A one-character password is enough to try signing in; the refusal lands in the password.
  ASSERT_TRUE(ui.type(QStringLiteral("auth-email"), QStringLiteral(".demo")));
  ASSERT_TRUE(ui.type(QStringLiteral("auth-password"), QStringLiteral("x")));
  EXPECT_EQ(ui.find(QStringLiteral("auth-password-error")), nullptr);
  ASSERT_TRUE(ui.click(QStringLiteral("auth-submit")));
  EXPECT_TRUE(ui.state().busy);
  ui.advance(600);
  EXPECT_EQ(ui.state().failure, AuthFailure::invalidCredentials);
  EXPECT_EQ(ui.property(QStringLiteral("auth-failure"), "text").toString(),
            QStringLiteral("Не удалось войти. Проверьте почту и пароль."));
  EXPECT_EQ(ui.focusedName(), QStringLiteral("auth-password"));
  // The flow stores which failure happened, not its wording, so the notice can be translated while
  // it is on view.
  l10n::Localization::of(&ui.engine())->setLanguagePreference(theme::LanguagePreference::english);
  ui.settle();
  EXPECT_EQ(ui.property(QStringLiteral("auth-failure"), "text").toString(),
            QStringLiteral("Could not sign in. Check your email and password."));

  // The same password is too short for a new account.
  ui.controller().navigate(AuthStep::register_);
  ui.settle();
  EXPECT_EQ(ui.property(QStringLiteral("auth-email"), "text").toString(), QString());  // only successes carry it
  ASSERT_TRUE(ui.type(QStringLiteral("auth-email"), QStringLiteral("ann@example.com")));
  ASSERT_TRUE(ui.type(QStringLiteral("auth-password"), QStringLiteral("x")));
  ASSERT_TRUE(ui.click(QStringLiteral("auth-submit")));
  // The form itself stops the request this time: registration checks the password's length, while
  // sign-in just needs it not to be empty. The address is valid, so the focus moves to the
  // password.
  EXPECT_FALSE(ui.state().busy);
  EXPECT_EQ(ui.focusedName(), QStringLiteral("auth-password"));
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-password-error")), QStringLiteral("Use at least 15 characters."));
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

TEST(AuthScreen, RegistrationWithTheCodeCountdownAndTheProfile) {
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  ASSERT_TRUE(ui.click(QStringLiteral("auth-welcome-create")));
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-step-counter")), QStringLiteral("Step 1 of 3"));
  // The leading space has to be gone from the address shown on the next step and from the
  // session's key at the end.
  ASSERT_TRUE(ui.type(QStringLiteral("auth-email"), QStringLiteral(" ann@example.com")));
  ASSERT_TRUE(ui.type(QStringLiteral("auth-password"), QStringLiteral("a phrase with spaces")));
  ASSERT_TRUE(ui.click(QStringLiteral("auth-submit")));
  ui.advance(600);
  ASSERT_EQ(ui.state().step, AuthStep::verify);
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-step-counter")), QStringLiteral("Step 2 of 3"));
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-code-address")), QStringLiteral("Code for ann@example.com"));
  EXPECT_EQ(ui.property(QStringLiteral("auth-demo-code"), "text").toString(),
            QStringLiteral("Demo code: 913572. No email is sent."));

  // The countdown starts at 30 and still shows 30 with 29.2 seconds left.
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-resend")), QStringLiteral("Send again in 30s"));
  EXPECT_FALSE(ui.property(QStringLiteral("auth-resend"), "enabled").toBool());
  // At 800 ms 29.2 seconds are left, which rounds up to 30. After 200 ms more exactly 29 remain,
  // and the label moves on.
  ui.advance(800);
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-resend")), QStringLiteral("Send again in 30s"));
  ui.advance(200);  // the form's one-second refresh
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-resend")), QStringLiteral("Send again in 29s"));
  l10n::Localization::of(&ui.engine())->setLanguagePreference(theme::LanguagePreference::russian);
  ui.settle();
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-resend")), QStringLiteral("Отправить ещё раз через 29 с"));
  l10n::Localization::of(&ui.engine())->setLanguagePreference(theme::LanguagePreference::english);
  // Together with the first second this makes 30'000 ms since the code arrived, so the number
  // disappears and the button becomes available.
  ui.advance(29'000);
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-resend")), QStringLiteral("Send again"));
  EXPECT_TRUE(ui.property(QStringLiteral("auth-resend"), "enabled").toBool());

  // Letters and a seventh digit are refused; five digits are not enough.
  ASSERT_TRUE(ui.type(QStringLiteral("auth-code"), QStringLiteral("9a1b3c5")));
  EXPECT_EQ(ui.property(QStringLiteral("auth-code"), "text").toString(), QStringLiteral("9135"));
  ASSERT_TRUE(ui.type(QStringLiteral("auth-code"), QStringLiteral("7")));
  // With the added 7 the field holds five digits, so Enter shows the form's own message and sends
  // nothing.
  ui.pressKey(Qt::Key_Return);
  EXPECT_FALSE(ui.state().busy);
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-code-error")), QStringLiteral("Enter all six digits."));
  // The 2 completes the code and the 9 would be a seventh digit, so it is left out.
  ASSERT_TRUE(ui.type(QStringLiteral("auth-code"), QStringLiteral("29")));
  EXPECT_EQ(ui.property(QStringLiteral("auth-code"), "text").toString(), QStringLiteral("913572"));

  // A resend empties the field and counts down again.
  ASSERT_TRUE(ui.click(QStringLiteral("auth-resend")));
  ui.advance(600);
  EXPECT_EQ(ui.state().failure, std::nullopt);
  // The old digits have to go, because typing adds to the field: with six digits still there, the
  // code typed below would not get in.
  EXPECT_EQ(ui.property(QStringLiteral("auth-code"), "text").toString(), QString());
  EXPECT_EQ(ui.focusedName(), QStringLiteral("auth-code"));
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-resend")), QStringLiteral("Send again in 30s"));

  ASSERT_TRUE(ui.type(QStringLiteral("auth-code"), QStringLiteral("913572")));
  ASSERT_TRUE(ui.click(QStringLiteral("auth-confirm-email")));
  ui.advance(600);
  ASSERT_EQ(ui.state().step, AuthStep::profile);
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-step-counter")), QStringLiteral("Step 3 of 3"));

  // A taken user name puts the focus on it; an empty one is fine.
  ASSERT_TRUE(ui.type(QStringLiteral("auth-name"), QStringLiteral("Ann")));
  ui.pressKey(Qt::Key_Return);
  EXPECT_EQ(ui.focusedName(), QStringLiteral("auth-username"));
  ASSERT_TRUE(ui.type(QStringLiteral("auth-username"), QStringLiteral("Admin")));
  ui.pressKey(Qt::Key_Return);
  ui.advance(600);
  EXPECT_EQ(ui.state().failure, AuthFailure::usernameTaken);
  EXPECT_EQ(ui.focusedName(), QStringLiteral("auth-username"));
  // Select all and delete, since typing another value would be added to the refused one.
  QTest::keyClick(&ui.window(), Qt::Key_A, Qt::ControlModifier);
  ui.pressKey(Qt::Key_Backspace);
  EXPECT_EQ(ui.property(QStringLiteral("auth-username"), "text").toString(), QString());
  ASSERT_TRUE(ui.click(QStringLiteral("auth-start-chatting")));
  ui.advance(600);
  const ClientSessionPtr session = ui.scope().read(sessionControllerProvider);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->history(), ClientHistory::empty);
  EXPECT_EQ(session->accountKey(), QStringLiteral("ann@example.com"));
  // An empty user name is stored as no user name, not as an empty string.
  EXPECT_EQ(session->profile(), ClientProfile(QStringLiteral("Ann"), std::nullopt));
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

TEST(AuthScreen, AnExpiredOrMissingCodeShowsTheExpiredNoticeUntilAFailureReplacesIt) {
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  ui.controller().navigate(AuthStep::verify);  // no challenge
  ui.settle();
  EXPECT_NE(ui.find(QStringLiteral("auth-code-expired")), nullptr);
  // A missing challenge counts as an expired code, so confirming is off, while the way out, a new
  // code, is offered without a countdown.
  EXPECT_FALSE(ui.property(QStringLiteral("auth-confirm-email"), "enabled").toBool());
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-resend")), QStringLiteral("Send again"));
  EXPECT_TRUE(ui.property(QStringLiteral("auth-resend"), "enabled").toBool());

  // Enter still submits; the controller's failure takes the notice's place.
  ASSERT_TRUE(ui.type(QStringLiteral("auth-code"), QStringLiteral("913572")));
  ui.pressKey(Qt::Key_Enter);
  // No time is advanced before this check: without a challenge the controller fails at once and
  // does not ask the service.
  EXPECT_EQ(ui.state().failure, AuthFailure::expiredCode);
  // Notice and failure say much the same, so just one of them is on view at a time.
  EXPECT_EQ(ui.find(QStringLiteral("auth-code-expired")), nullptr);
  EXPECT_EQ(ui.property(QStringLiteral("auth-failure"), "text").toString(),
            QStringLiteral("This code has expired. Request a new one."));
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

TEST(AuthScreen, EscapeAndTheHeaderGoBackByTheTable) {
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  EXPECT_NE(ui.find(QStringLiteral("auth-product-word")), nullptr);
  // There is no step before welcome, so Escape leaves the flow where it is.
  ui.pressKey(Qt::Key_Escape);
  EXPECT_EQ(ui.state().step, AuthStep::welcome);

  struct Case {
    AuthStep from;
    AuthStep to;
  };
  // A selection of the steps, here to show that the key reaches the controller. The complete table
  // is checked in the controller's own tests.
  const Case cases[] = {{AuthStep::login, AuthStep::welcome},  {AuthStep::recover, AuthStep::login},
                        {AuthStep::sent, AuthStep::recover},   {AuthStep::link, AuthStep::login},
                        {AuthStep::approve, AuthStep::link},   {AuthStep::profile, AuthStep::verify},
                        {AuthStep::verify, AuthStep::register_}};
  for (const Case& c : cases) {
    ui.controller().navigate(c.from);
    ui.settle();
    // The product word belongs to the header of the welcome step; the steps in this table do not
    // show it.
    EXPECT_EQ(ui.find(QStringLiteral("auth-product-word")), nullptr);
    ui.pressKey(Qt::Key_Escape);
    EXPECT_EQ(ui.state().step, c.to) << authStepName(c.from).toStdString();
  }
  ui.controller().navigate(AuthStep::login);
  ui.settle();
  // The header's button has to lead to the same step as Escape did for sign-in.
  ASSERT_TRUE(ui.click(QStringLiteral("auth-back-labelled")));
  EXPECT_EQ(ui.state().step, AuthStep::welcome);
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

TEST(AuthScreen, TheBrandPanelNeedsAWideDesktopWindowAndAModestTextScale) {
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  struct Case {
    int width;
    qreal textScale;
    bool shown;
  };
  // The rows sit on the limits of the layout rule: 999 is one short of the needed width, and 1.31
  // is just over the largest text scale, even in a window of 1400.
  for (const Case& c : {Case{999, 1.0, false}, Case{1000, 1.0, true}, Case{1400, 1.3, true}, Case{1400, 1.31, false}}) {
    ui.theme().setTextScaleFactor(c.textScale);
    ui.window().resize(c.width, 860);
    ui.settle();
    EXPECT_EQ(ui.find(QStringLiteral("auth-brand-panel")) != nullptr, c.shown) << c.width << " " << c.textScale;
  }
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

// At 1280 x 800 the brand title keeps to its two lines in Russian too, and the form's top stays
// where it is while notices come and go.
TEST(AuthScreen, TheBrandTitleKeepsTwoLinesAndNoticesNeverMoveTheForm) {
  // The size is fixed here because the line count and the centring below depend on the room
  // available.
  AuthUiHarness ui(AuthUiHarness::Options{.size = QSize(1280, 800)});
  ASSERT_NE(ui.showScreen(), nullptr);
  for (const auto language : {theme::LanguagePreference::english, theme::LanguagePreference::russian}) {
    l10n::Localization::of(&ui.engine())->setLanguagePreference(language);
    ui.settle();
    QQuickItem* title = ui.find(QStringLiteral("auth-brand-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("lineCount").toInt(), 2) << title->property("text").toString().toStdString();
    // A word too long for the panel would make the content wider than the item without adding a
    // line, so the line count alone would miss it. The half pixel allows for rounding.
    EXPECT_LE(title->property("contentWidth").toReal(), title->width() + 0.5);
  }

  // The recovery form fits the box and is centred in it; its error comes and goes below the top.
  l10n::Localization::of(&ui.engine())->setLanguagePreference(theme::LanguagePreference::english);
  ui.controller().navigate(AuthStep::recover);
  ui.settle();
  QQuickItem* form = ui.find(QStringLiteral("auth-content"));
  ASSERT_NE(form, nullptr);
  // Centring moves the parent and not the form inside it, so the parent's position is what has to
  // stay the same.
  QQuickItem* column = form->parentItem();
  const qreal before = column->y();
  EXPECT_GT(before, 40) << "centred";
  // Submitting the empty form brings up the e-mail error, which makes the form taller. Centring it
  // again at that moment would shift the field the user is about to type in.
  ASSERT_TRUE(ui.click(QStringLiteral("auth-submit")));
  ui.settle();
  ASSERT_NE(ui.find(QStringLiteral("auth-email-error")), nullptr) << "the error shows";
  EXPECT_DOUBLE_EQ(column->y(), before);
  ASSERT_TRUE(ui.type(QStringLiteral("auth-email"), QStringLiteral("ann@example.com")));
  ui.settle();
  EXPECT_EQ(ui.find(QStringLiteral("auth-email-error")), nullptr);
  EXPECT_DOUBLE_EQ(column->y(), before);

  // A new step is centred anew.
  ui.controller().navigate(AuthStep::link);
  ui.settle();
  // Looked up again because the step has changed, and the earlier pointer may refer to the content
  // of the old one.
  column = ui.find(QStringLiteral("auth-content"))->parentItem();
  EXPECT_NE(column->y(), before);
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

TEST(AuthScreen, LanguageAndThemeMenusApplyAtOnceAndAreSaved) {
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  ASSERT_TRUE(ui.click(QStringLiteral("auth-language-button")));
  // The harness starts with English chosen explicitly, so the mark is on that entry and not on the
  // one that follows the system.
  EXPECT_TRUE(ui.property(QStringLiteral("auth-language-english"), "marked").toBool());
  EXPECT_FALSE(ui.property(QStringLiteral("auth-language-system"), "marked").toBool());
  ASSERT_TRUE(ui.click(QStringLiteral("auth-language-russian")));
  EXPECT_TRUE(l10n::Localization::of(&ui.engine())->isRussian());
  // The stored value is compared directly after the click, so the choice has to be written without
  // a separate step to save it.
  EXPECT_EQ(ui.preferences().values().value(QStringLiteral("settings.language")), QStringLiteral("russian"));
  EXPECT_EQ(ui.property(QStringLiteral("auth-welcome-title"), "text").toString(), QStringLiteral("Ближе к своим."));

  // The switch to dark proves something only if the theme was light before.
  ASSERT_FALSE(ui.theme().dark());
  ASSERT_TRUE(ui.click(QStringLiteral("auth-theme-button")));
  EXPECT_TRUE(ui.property(QStringLiteral("auth-theme-light"), "marked").toBool());
  ASSERT_TRUE(ui.click(QStringLiteral("auth-theme-dark")));
  EXPECT_TRUE(ui.theme().dark());
  EXPECT_EQ(ui.preferences().values().value(QStringLiteral("settings.theme.mode")), QStringLiteral("dark"));
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

TEST(AuthScreen, TheQrCodeExpiresAfterAMinuteAndLeavesNoTimerBehind) {
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  ASSERT_TRUE(ui.click(QStringLiteral("auth-welcome-qr")));
  ASSERT_EQ(ui.state().step, AuthStep::link);
  EXPECT_EQ(ui.find(QStringLiteral("auth-qr-expired")), nullptr);
  // One millisecond before the minute is over the code still counts; the next one ends it.
  ui.advance(59'999);
  EXPECT_EQ(ui.find(QStringLiteral("auth-refresh-code")), nullptr);
  ui.advance(1);
  EXPECT_NE(ui.find(QStringLiteral("auth-qr-expired")), nullptr);
  EXPECT_FALSE(ui.property(QStringLiteral("auth-preview-approval"), "enabled").toBool());
  ASSERT_TRUE(ui.click(QStringLiteral("auth-refresh-code")));
  EXPECT_EQ(ui.find(QStringLiteral("auth-qr-expired")), nullptr);
  // The refresh starts a full new minute. The old deadline has passed already, so 59 seconds later
  // the new code has to be valid still.
  ui.advance(59'000);
  EXPECT_EQ(ui.find(QStringLiteral("auth-qr-expired")), nullptr);

  // On to the approval card and back out to sign-in: the code's timer goes with the view.
  ASSERT_TRUE(ui.click(QStringLiteral("auth-preview-approval")));
  ASSERT_EQ(ui.state().step, AuthStep::approve);
  EXPECT_EQ(ui.time().timers->pendingCount(), 0);
  ASSERT_TRUE(ui.click(QStringLiteral("auth-decline-device")));
  EXPECT_EQ(ui.state().step, AuthStep::link);
  // Declining returns to the code, whose view starts again with one timer of its own. Two would
  // mean that the timer of the first visit was left behind.
  EXPECT_EQ(ui.time().timers->pendingCount(), 1);
  ASSERT_TRUE(ui.click(QStringLiteral("auth-link-sign-in")));
  EXPECT_EQ(ui.time().timers->pendingCount(), 0);
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

TEST(AuthScreen, RecoveryThroughTheDemoEmail) {
  AuthUiHarness ui;
  ASSERT_NE(ui.showScreen(), nullptr);
  ui.controller().navigate(AuthStep::login);
  ui.settle();
  ASSERT_TRUE(ui.click(QStringLiteral("auth-forgot-password")));
  ASSERT_EQ(ui.state().step, AuthStep::recover);
  // The recovery step asks for the address alone, which is why Enter in that field submits at
  // once.
  EXPECT_EQ(ui.find(QStringLiteral("auth-password")), nullptr);
  ASSERT_TRUE(ui.type(QStringLiteral("auth-email"), kDemo.email));
  ui.pressKey(Qt::Key_Return);  // the only field: Enter submits
  ui.advance(600);
  ASSERT_EQ(ui.state().step, AuthStep::sent);
  EXPECT_EQ(textOf(ui, QStringLiteral("auth-sent-email")), kDemo.email);

  // Cancel keeps the page; confirming leads to the new password with the reset kept.
  ASSERT_TRUE(ui.click(QStringLiteral("auth-view-demo-email")));
  // Leaving the dialog this way must not change the step, so the same button can open it a second
  // time.
  ASSERT_TRUE(ui.click(QStringLiteral("alert-dialog-cancel")));
  EXPECT_EQ(ui.state().step, AuthStep::sent);
  ASSERT_TRUE(ui.click(QStringLiteral("auth-view-demo-email")));
  ASSERT_TRUE(ui.click(QStringLiteral("alert-dialog-confirm")));
  ASSERT_EQ(ui.state().step, AuthStep::reset);
  EXPECT_EQ(ui.find(QStringLiteral("auth-email")), nullptr);
  // Long enough for the length rule that registration uses, so the request goes out and the flow
  // can finish.
  ASSERT_TRUE(ui.type(QStringLiteral("auth-password"), QStringLiteral("a brand new long phrase")));
  ui.pressKey(Qt::Key_Return);
  ui.advance(600);
  EXPECT_EQ(ui.state().step, AuthStep::resetDone);
  ASSERT_TRUE(ui.click(QStringLiteral("auth-return-to-sign-in")));
  EXPECT_EQ(ui.state().step, AuthStep::login);
  // The address came into the state with the successful reset request and is still there three
  // steps later, so the user does not have to type it again.
  EXPECT_EQ(ui.property(QStringLiteral("auth-email"), "text").toString(), kDemo.email);
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::auth
