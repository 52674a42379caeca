#pragma once

#include "features/auth/auth_model.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <optional>

// The texts of the sign-in screens that C++ decides: step headings, failure and validation texts,
// and the texts built around a value (counters, demo details). Each is an English/Russian pair.
namespace velmo::auth {

using l10n::LocalizedText;

// The example address of the e-mail field's hint and of the e-mail validation text.
inline const QString kExampleEmail = QStringLiteral("name@example.com");

struct AuthHeading {
  LocalizedText title;
  LocalizedText subtitle;
  // An icon name of the set ("user", "mail", ...), or empty for none.
  QString icon;
};

AuthHeading authStepHeading(AuthStep step);
LocalizedText authFailureText(AuthFailure failure);
// None for none.
std::optional<LocalizedText> authValidationMessage(std::optional<AuthFieldIssue> issue);
// The code field's own rule: exactly six digits.
LocalizedText codeValidationText();

// "Step 2 of 3".
LocalizedText registrationStepText(int step);
// "Send again", or "Send again in 12s" while counting down.
LocalizedText resendText(int secondsLeft);
// "Code for <e-mail>".
LocalizedText codeAddressText(const QString& email);
// "Demo code: <code>. No email is sent."
LocalizedText demoCodeText(const QString& code);
// The demo sign-in dialog's text: the address, a line break, the password.
LocalizedText demoCredentialsText(const QString& email, const QString& password);

}  // namespace velmo::auth
