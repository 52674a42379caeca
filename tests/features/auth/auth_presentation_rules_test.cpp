/*
 * Checks the rules behind the sign-in screens as plain functions: wording in both languages,
 * sizes, layout limits, the code's clock and the clean-up of typed digits. No screen, provider
 * scope or service is involved; the time, the platform and the text scale are passed in as
 * arguments. Most tests walk through a table whose rows sit on both sides of a limit, so a changed
 * comparison shows up as a single failing row.
 */
#include "features/auth/presentation/auth_form_models.h"
#include "features/auth/presentation/auth_layout_rules.h"
#include "features/auth/presentation/auth_texts.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::auth {
namespace {

using platform::TargetPlatform;

TEST(AuthTexts, StepHeadings) {
  struct Case {
    AuthStep step;
    // Empty for the steps whose heading has no icon.
    const char* icon;
    const char* titleEn;
    const char* titleRu;
  };
  const Case cases[] = {
      {AuthStep::welcome, "", "Closer to your people.", "Ближе к своим."},
      {AuthStep::login, "user", "Welcome back", "С возвращением"},
      {AuthStep::register_, "mail", "Create your account", "Создайте аккаунт"},
      {AuthStep::verify, "mail", "Check your email", "Проверьте почту"},
      {AuthStep::profile, "", "How should we introduce you?", "Как вас представить?"},
      {AuthStep::recover, "key", "Let's get you back in", "Вернём доступ"},
      {AuthStep::sent, "mail", "Check your email", "Проверьте почту"},
      {AuthStep::reset, "key", "New password", "Новый пароль"},
      {AuthStep::resetDone, "check", "Password updated", "Пароль изменён"},
      {AuthStep::link, "", "Sign in with QR", "Войти по QR-коду"},
      {AuthStep::approve, "device", "Link this device?", "Подключить устройство?"},
  };
  for (const Case& c : cases) {
    const AuthHeading heading = authStepHeading(c.step);
    const std::string label = authStepName(c.step).toStdString();
    EXPECT_EQ(heading.icon, QLatin1String(c.icon)) << label;
    // The expected texts are narrow literals with Cyrillic letters, so they are decoded as UTF-8.
    // Latin-1 is enough for the icon names, which are plain ASCII.
    EXPECT_EQ(heading.title.en, QString::fromUtf8(c.titleEn)) << label;
    EXPECT_EQ(heading.title.ru, QString::fromUtf8(c.titleRu)) << label;
    EXPECT_FALSE(heading.subtitle.en.isEmpty()) << label;
    EXPECT_FALSE(heading.subtitle.ru.isEmpty()) << label;
  }
  // The same title, different subtitles.
  EXPECT_NE(authStepHeading(AuthStep::verify).subtitle, authStepHeading(AuthStep::sent).subtitle);
}

TEST(AuthTexts, FailureAndValidationTextsExistInBothLanguages) {
  // Counts through the enumeration by number, taking registrationUnavailable as its last value. A
  // value added after it is not covered until this bound is moved.
  for (int i = 0; i <= int(AuthFailure::registrationUnavailable); ++i) {
    const LocalizedText text = authFailureText(AuthFailure(i));
    EXPECT_FALSE(text.en.isEmpty() || text.ru.isEmpty()) << i;
  }
  EXPECT_EQ(authFailureText(AuthFailure::rateLimited).en, QStringLiteral("Please wait before trying again."));
  EXPECT_EQ(authFailureText(AuthFailure::unavailable).ru, QStringLiteral("Не удалось выполнить запрос. Попробуйте ещё раз."));

  // No issue gives no message, which differs from a message with empty texts.
  EXPECT_EQ(authValidationMessage(std::nullopt), std::nullopt);
  // The same kind of bound: username has to remain the last field issue for the loop to reach all
  // of them.
  for (int i = 0; i <= int(AuthFieldIssue::username); ++i) {
    const std::optional<LocalizedText> text = authValidationMessage(AuthFieldIssue(i));
    ASSERT_TRUE(text.has_value()) << i;
    EXPECT_FALSE(text->en.isEmpty() || text->ru.isEmpty()) << i;
  }
  EXPECT_EQ(authValidationMessage(AuthFieldIssue::email)->en, QStringLiteral("Enter an email such as name@example.com."));
  EXPECT_EQ(authValidationMessage(AuthFieldIssue::passwordLong)->ru,
            QStringLiteral("Используйте не более 128 символов. Пароль не обрезан."));
}

TEST(AuthTexts, TextsAroundValues) {
  EXPECT_EQ(registrationStepText(2), (LocalizedText{QStringLiteral("Step 2 of 3"), QStringLiteral("Шаг 2 из 3")}));
  EXPECT_EQ(resendText(30), (LocalizedText{QStringLiteral("Send again in 30s"), QStringLiteral("Отправить ещё раз через 30 с")}));
  EXPECT_EQ(resendText(0), (LocalizedText{QStringLiteral("Send again"), QStringLiteral("Отправить ещё раз")}));
  const DemoAccountSettings demo = DemoAccountSettings::standard();
  // Address and password are passed in, and the expected strings are built from the same settings.
  // The password is also spelled out, so changing the demonstration account means changing this
  // test.
  EXPECT_EQ(demoCredentialsText(demo.email, demo.password).en,
            QStringLiteral("Demo sign-in: ") + demo.email + QStringLiteral("\nPassword: brisk mountainpaths"));
  EXPECT_EQ(demoCredentialsText(demo.email, demo.password).ru,
            QStringLiteral("Демовход: ") + demo.email + QStringLiteral("\nПароль: brisk mountainpaths"));
  EXPECT_EQ(demoCodeText(demo.acceptedCode).ru, QStringLiteral("Демокод: 913572. Письмо не отправляется."));
}

TEST(AuthMetrics, SizesByPlatform) {
  struct Case {
    TargetPlatform platform;
    int header, field, code;
  };
  // The three desktop systems share one set of sizes. Android has its own, and Fuchsia takes the
  // values of iOS.
  const Case cases[] = {{TargetPlatform::Windows, 80, 52, 62}, {TargetPlatform::Linux, 80, 52, 62},
                        {TargetPlatform::Macos, 80, 52, 62},   {TargetPlatform::Android, 60, 56, 64},
                        {TargetPlatform::Ios, 56, 54, 64},     {TargetPlatform::Fuchsia, 56, 54, 64}};
  for (const Case& c : cases) {
    EXPECT_EQ(AuthMetrics::headerHeight(c.platform), c.header);
    EXPECT_EQ(AuthMetrics::fieldHeight(c.platform), c.field);
    EXPECT_EQ(AuthMetrics::codeHeight(c.platform), c.code);
  }
  EXPECT_EQ(AuthMetrics::headingSize(359, 1.4), 22);   // 16 × 1.4 = 22.4
  EXPECT_EQ(AuthMetrics::headingSize(359, 1.375), 30);  // exactly 22
  // The smaller heading needs both a width below 360 and a scaled 16 above 22. Here 16 × 2.0 = 32
  // is well above 22, but the width of 360 alone keeps the heading at 30.
  EXPECT_EQ(AuthMetrics::headingSize(360, 2.0), 30);
}

TEST(AuthLayoutRules, BrandPanelHeaderAndCounter) {
  // The panel needs the flag, a width of at least 1000 and a scale of at most 1.3, all together.
  // Each refused call breaks exactly one of the three.
  EXPECT_FALSE(AuthLayoutRules::showsBrandPanel(true, 999, 1.0));
  EXPECT_TRUE(AuthLayoutRules::showsBrandPanel(true, 1000, 1.3));
  EXPECT_FALSE(AuthLayoutRules::showsBrandPanel(true, 2000, 1.31));
  EXPECT_FALSE(AuthLayoutRules::showsBrandPanel(false, 2000, 1.0));
  // One reason is enough here: a width below 360 or a scale above 1.3. The last call sits on both
  // limits and is still not compact.
  EXPECT_TRUE(AuthLayoutRules::compactHeader(359, 1.0));
  EXPECT_TRUE(AuthLayoutRules::compactHeader(800, 1.31));
  EXPECT_FALSE(AuthLayoutRules::compactHeader(360, 1.3));
  for (AuthStep step : allAuthSteps()) {
    const std::optional<int> expected = step == AuthStep::register_ ? std::optional(1)
                                        : step == AuthStep::verify  ? std::optional(2)
                                        : step == AuthStep::profile ? std::optional(3)
                                                                    : std::nullopt;
    EXPECT_EQ(AuthLayoutRules::registrationStep(step), expected) << authStepName(step).toStdString();
    // Comparing two booleans for inequality asks that exactly one is true. A step is either a form
    // or the welcome step, or it has a screen heading; a new step that is both or neither fails
    // here.
    EXPECT_NE(AuthLayoutRules::isFormStep(step) || step == AuthStep::welcome, AuthLayoutRules::hasScreenHeading(step));
  }
}

TEST(VerificationClock, CountdownRoundsUpAndExpiryIsInclusive) {
  const DateTime issued = DateTime::utc(2024, 5, 1, 9, 0);
  // The code expires 600 seconds after issue and may be sent again after 30, and the rows below
  // lie around these two moments.
  const AuthChallenge challenge{QStringLiteral("demo-1"), issued.addSeconds(600), issued.addSeconds(30)};
  struct Case {
    qint64 elapsedMs;
    int countdown;
    bool expired;
  };
  // Remaining time is rounded up to whole seconds: after 800 ms 29.2 seconds are left and shown as
  // 30, after 1000 ms exactly 29, after 29'999 ms a single millisecond still counts as 1. The
  // countdown stops at 0 and does not go negative. Expiry includes its own moment, so 599'999 is
  // valid and 600'000 is not.
  const Case cases[] = {{0, 30, false},       {800, 30, false},      {1000, 29, false},   {29'001, 1, false},
                        {29'999, 1, false},   {30'000, 0, false},    {45'000, 0, false},  {599'999, 0, false},
                        {600'000, 0, true},   {700'000, 0, true}};
  for (const Case& c : cases) {
    const DateTime now = issued.addMilliseconds(c.elapsedMs);
    EXPECT_EQ(resendCountdownSeconds(challenge, now), c.countdown) << c.elapsedMs;
    EXPECT_EQ(verificationCodeExpired(challenge, now), c.expired) << c.elapsedMs;
  }
  // Part of a millisecond does not count.
  EXPECT_EQ(resendCountdownSeconds(challenge, issued.addMicroseconds(29'999'500)), 0);
  // Without a challenge there is nothing to wait for and nothing left to confirm: a resend is
  // possible at once, and the code counts as expired.
  EXPECT_EQ(resendCountdownSeconds(std::nullopt, issued), 0);
  EXPECT_TRUE(verificationCodeExpired(std::nullopt, issued));
}

TEST(VerificationFormModel, CodeKeepsSixDigitsAtMost) {
  // Other characters are dropped before the length is cut. Cutting "913 572" to six characters
  // first would leave "913 57" and lose the last digit.
  EXPECT_EQ(VerificationFormModel::sanitizeCode(QStringLiteral("913 572")), QStringLiteral("913572"));
  EXPECT_EQ(VerificationFormModel::sanitizeCode(QStringLiteral("9135721")), QStringLiteral("913572"));
  EXPECT_EQ(VerificationFormModel::sanitizeCode(QStringLiteral("abc")), QString());
  EXPECT_EQ(VerificationFormModel::sanitizeCode(QStringLiteral("١٢٣")), QString());  // only ASCII digits
}

}  // namespace
}  // namespace velmo::auth
