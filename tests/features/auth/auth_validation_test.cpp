/*
 * Pins down the rules of the sign-in forms and two properties of the flow's model. The field tests
 * run tables of inputs through AuthValidation, where no value means the input is accepted and
 * otherwise the exact issue has to match. The tables concentrate on both sides of each limit, on
 * trimming, and on characters that take two UTF-16 units. The last two tests cover how AuthState
 * is copied and how AuthStep maps to its names and back.
 */
#include "features/auth/auth_model.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::auth {
namespace {

using Issue = std::optional<AuthFieldIssue>;

// One table row: the label is printed when the row fails, and an empty `expected` means the value
// is valid.
struct Case {
  const char* label;
  QString value;
  Issue expected;
};

// Counts pieces and not UTF-16 units: 15 times kOutsideBasicPlane is a string of size 30.
QString repeated(const QString& piece, int times) { return piece.repeated(times); }

// U+1F600, one code point in two UTF-16 units.
const QString kOutsideBasicPlane = QString::fromUtf8("\xF0\x9F\x98\x80");

TEST(AuthValidation, Email) {
  // Trimming comes before the other checks, so a value of spaces only is reported as missing and
  // not as a malformed address. The domain needs a dot that is neither its first nor its last
  // character, and whitespace inside is refused even when it is a no-break space.
  const Case cases[] = {
      {"plain", QStringLiteral("name@example.com"), std::nullopt},
      {"surrounding spaces are trimmed", QStringLiteral("  name@example.com \t"), std::nullopt},
      {"sub-domains", QStringLiteral("a.b@mail.example.co.uk"), std::nullopt},
      {"empty", QString(), AuthFieldIssue::required},
      {"only spaces", QStringLiteral("   "), AuthFieldIssue::required},
      {"no dot after the @", QStringLiteral("name@example"), AuthFieldIssue::email},
      {"dot right after the @", QStringLiteral("name@.com"), AuthFieldIssue::email},
      {"dot at the end", QStringLiteral("name@example."), AuthFieldIssue::email},
      {"space inside", QStringLiteral("na me@example.com"), AuthFieldIssue::email},
      {"no-break space inside", QStringLiteral("name@exa\u00A0mple.com"), AuthFieldIssue::email},
      {"two @", QStringLiteral("a@b@example.com"), AuthFieldIssue::email},
      {"nothing before the @", QStringLiteral("@example.com"), AuthFieldIssue::email},
      {"no @", QStringLiteral("example.com"), AuthFieldIssue::email},
  };
  // EXPECT goes on after a failure, so one run reports all the rows that are wrong.
  for (const Case& c : cases) EXPECT_EQ(AuthValidation::email(c.value), c.expected) << c.label;
}

TEST(AuthValidation, PasswordWhenCreatingCountsCodePoints) {
  // Both limits are inclusive: 15 to 128 code points. Counting UTF-16 units would go wrong at both
  // ends, since 14 emoji have size 28 and would pass, while 128 have size 256 and would be
  // refused. In the last row, 2 spaces and 13 letters make 15; trimming would leave 13 and turn it
  // into passwordShort.
  const Case cases[] = {
      {"empty", QString(), AuthFieldIssue::required},
      {"a single space", QStringLiteral(" "), AuthFieldIssue::passwordShort},
      {"14", repeated(QStringLiteral("a"), 14), AuthFieldIssue::passwordShort},
      {"15", repeated(QStringLiteral("a"), 15), std::nullopt},
      {"128", repeated(QStringLiteral("a"), 128), std::nullopt},
      {"129", repeated(QStringLiteral("a"), 129), AuthFieldIssue::passwordLong},
      // 14 code points in 28 UTF-16 units: still too short; 15 of them are enough.
      {"14 outside the basic plane", repeated(kOutsideBasicPlane, 14), AuthFieldIssue::passwordShort},
      {"15 outside the basic plane", repeated(kOutsideBasicPlane, 15), std::nullopt},
      {"128 outside the basic plane", repeated(kOutsideBasicPlane, 128), std::nullopt},
      {"spaces are not trimmed", QStringLiteral("  ") + repeated(QStringLiteral("a"), 13), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AuthValidation::password(c.value), c.expected) << c.label;
}

// Passing false as the second argument selects the sign-in rule, which has no length limits: 1
// character and 200 both pass, though neither could be chosen for a new account. A single space
// counts as present because passwords aren't trimmed.
TEST(AuthValidation, PasswordForSignInOnlyHasToBePresent) {
  EXPECT_EQ(AuthValidation::password(QString(), false), AuthFieldIssue::required);
  EXPECT_EQ(AuthValidation::password(QStringLiteral(" "), false), std::nullopt);
  EXPECT_EQ(AuthValidation::password(QStringLiteral("x"), false), std::nullopt);
  EXPECT_EQ(AuthValidation::password(repeated(QStringLiteral("a"), 200), false), std::nullopt);
}

TEST(AuthValidation, Name) {
  // The limit of 64 code points applies after trimming: 2 + 64 + 2 characters are 68 as typed and
  // still valid. There is no minimum beyond one character that remains after trimming.
  const Case cases[] = {
      {"a name", QStringLiteral("Мирна"), std::nullopt},
      {"empty", QString(), AuthFieldIssue::required},
      {"spaces", QStringLiteral("    "), AuthFieldIssue::required},
      {"64", repeated(QStringLiteral("n"), 64), std::nullopt},
      {"64 with spaces around", QStringLiteral("  ") + repeated(QStringLiteral("n"), 64) + QStringLiteral("  "),
       std::nullopt},
      {"65", repeated(QStringLiteral("n"), 65), AuthFieldIssue::nameLong},
      {"64 outside the basic plane", repeated(kOutsideBasicPlane, 64), std::nullopt},
      {"65 outside the basic plane", repeated(kOutsideBasicPlane, 65), AuthFieldIssue::nameLong},
  };
  for (const Case& c : cases) EXPECT_EQ(AuthValidation::name(c.value), c.expected) << c.label;
}

TEST(AuthValidation, Username) {
  // An empty username is valid because the field is optional, and trimming makes a value of spaces
  // count as empty. Anything else needs 3 to 32 characters from Latin letters without accents,
  // digits, dots and underscores, and starts with a letter or digit. Each breach gives the same
  // issue, whether it concerns length, the first character or the alphabet.
  const Case cases[] = {
      {"empty is optional", QString(), std::nullopt},
      {"spaces are optional", QStringLiteral("   "), std::nullopt},
      {"three with a dot", QStringLiteral("a.b"), std::nullopt},
      {"underscore inside", QStringLiteral("mirna_k"), std::nullopt},
      {"capital Latin letters", QStringLiteral("MirnaK"), std::nullopt},
      {"digit first", QStringLiteral("7seas"), std::nullopt},
      {"32", repeated(QStringLiteral("u"), 32), std::nullopt},
      {"trimmed before checking", QStringLiteral("  mirna.k  "), std::nullopt},
      {"two", QStringLiteral("ab"), AuthFieldIssue::username},
      {"33", repeated(QStringLiteral("u"), 33), AuthFieldIssue::username},
      {"leading dot", QStringLiteral(".mirna"), AuthFieldIssue::username},
      {"leading underscore", QStringLiteral("_mirna"), AuthFieldIssue::username},
      {"Cyrillic", QStringLiteral("мирна"), AuthFieldIssue::username},
      {"accented Latin", QStringLiteral("mirné"), AuthFieldIssue::username},
      {"space inside", QStringLiteral("mir na"), AuthFieldIssue::username},
      {"hyphen", QStringLiteral("mir-na"), AuthFieldIssue::username},
  };
  for (const Case& c : cases) EXPECT_EQ(AuthValidation::username(c.value), c.expected) << c.label;
}

TEST(AuthState, CopyAlwaysReplacesTheFailureAndNeverDropsChallengeOrProfile) {
  AuthState state;
  state.failure = AuthFailure::invalidCode;
  state.challenge = AuthChallenge{QStringLiteral("demo-1"), DateTime::utc(2024, 1, 1), DateTime::utc(2024, 1, 1)};
  state.profile = ClientProfile(QStringLiteral("Мирна"));

  // The patch names only `busy`. The old invalidCode failure disappears because a copy takes its
  // failure from the patch alone, while the challenge and the profile are carried over.
  const AuthState busy = state.copyWith({.busy = true});
  EXPECT_TRUE(busy.busy);
  EXPECT_EQ(busy.failure, std::nullopt);
  EXPECT_EQ(busy.challenge, state.challenge);
  EXPECT_EQ(busy.profile, state.profile);

  // Starts from a state without a failure, so rateLimited can only come from this patch.
  const AuthState failed = busy.copyWith({.busy = false, .failure = AuthFailure::rateLimited});
  EXPECT_EQ(failed.failure, AuthFailure::rateLimited);
  // Neither patch named a step, so it is still the one a default AuthState begins with.
  EXPECT_EQ(failed.step, AuthStep::welcome);
  EXPECT_EQ(initialAuthState(), AuthState{});
}

TEST(AuthStep, NamesFollowTheDeclarationOrder) {
  // Has to list the names in the order of the enumerators, with one entry for each of the
  // kAuthStepCount steps, because the loop uses the same index for both. "register" has no
  // underscore here, unlike its enumerator, which can't be spelled as the C++ keyword.
  const char* names[] = {"welcome", "login", "register", "verify", "profile", "recover",
                         "sent",    "reset", "resetDone", "link",  "approve"};
  for (int i = 0; i < kAuthStepCount; ++i) {
    const AuthStep step = allAuthSteps()[std::size_t(i)];
    // The enumerators have to run from 0 without gaps, matching their places in allAuthSteps().
    EXPECT_EQ(int(step), i);
    EXPECT_EQ(authStepName(step), QLatin1String(names[i]));
    EXPECT_EQ(authStepFromName(QLatin1String(names[i])), step);
  }
  // Lookup is case-sensitive, and an unknown name gives no value instead of a default step.
  EXPECT_EQ(authStepFromName(QStringLiteral("Register")), std::nullopt);
}

}  // namespace
}  // namespace velmo::auth
