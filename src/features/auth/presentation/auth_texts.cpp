/*
 * Builds the bilingual texts of the sign-in screens. Enum values for steps, failures and field
 * issues are mapped by switches to fixed sentences, while counters, addresses and demo details are
 * joined around a value at run time. Each function returns both languages together and leaves the
 * choice between them to whoever shows the text. Nothing is stored between calls, so a caller asks
 * again whenever its step, failure or countdown changes.
 */
#include "features/auth/presentation/auth_texts.h"

namespace velmo::auth {

namespace {

// The Russian literals hold Cyrillic, so both strings are decoded as UTF-8; a Latin-1 conversion
// would turn each Cyrillic letter into two wrong characters. The order is English first, then
// Russian, and swapping the arguments would compile without complaint.
LocalizedText pair(const char* en, const char* ru) { return LocalizedText{QString::fromUtf8(en), QString::fromUtf8(ru)}; }

// The title and subtitle go through pair, but the icon is an identifier and not a text to show, so
// it is a single string without a translation. Latin-1 is enough because the names passed here are
// plain ASCII.
AuthHeading heading(const char* icon, const char* titleEn, const char* titleRu, const char* subtitleEn,
                    const char* subtitleRu) {
  return AuthHeading{pair(titleEn, titleRu), pair(subtitleEn, subtitleRu), QString::fromLatin1(icon)};
}

}  // namespace

AuthHeading authStepHeading(AuthStep step) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when a step is added. A new step needs its title and subtitle in both languages.
  switch (step) {
    case AuthStep::welcome:
      // The empty icon name means that the heading has no icon; the profile and link steps do the
      // same.
      return heading("", "Closer to your people.", "Ближе к своим.",
                     "Private conversations, shared plans and people you feel at home with.",
                     "Личные разговоры, общие планы и люди, с которыми хорошо.");
    case AuthStep::login:
      return heading("user", "Welcome back", "С возвращением", "Sign in to your Velmo account.",
                     "Войдите в свой аккаунт Velmo.");
    case AuthStep::register_:
      return heading("mail", "Create your account", "Создайте аккаунт",
                     "Start with an email and password. Add your name on the next step.",
                     "Начнём с почты и пароля. Имя добавим на следующем шаге.");
    case AuthStep::verify:
      return heading("mail", "Check your email", "Проверьте почту", "Six digits, pasted or typed into one field.",
                     "Шесть цифр. Можно вставить код целиком.");
    case AuthStep::profile:
      return heading("", "How should we introduce you?", "Как вас представить?",
                     "Your contacts will see this. You can change your profile later.",
                     "Это увидят ваши собеседники. Профиль можно изменить позже.");
    case AuthStep::recover:
      return heading("key", "Let's get you back in", "Вернём доступ", "Enter the email you used to register.",
                     "Укажите почту, которую использовали при регистрации.");
    case AuthStep::sent:
      // The wording is conditional on purpose of meaning: it reads the same whether or not an
      // account exists for the address, so the screen does not tell the two cases apart.
      return heading("mail", "Check your email", "Проверьте почту",
                     "If an account exists for this email, the service will send a password reset link. "
                     "The demo does not send email.",
                     "Если для этой почты есть аккаунт, сервис отправит ссылку для смены пароля. "
                     "В деморежиме письма не отправляются.");
    case AuthStep::reset:
      return heading("key", "New password", "Новый пароль",
                     "Choose a new password. It does not replace the keys to your conversations.",
                     "Задайте новый пароль. Он не заменяет ключи вашей переписки.");
    case AuthStep::resetDone:
      return heading("check", "Password updated", "Пароль изменён",
                     "The demo password has been updated. Sign in separately to continue.",
                     "Демонстрационный пароль обновлён. Войдите отдельно, чтобы продолжить.");
    case AuthStep::link:
      return heading("", "Sign in with QR", "Войти по QR-коду",
                     "Open Velmo on a device where you are already signed in.",
                     "Откройте Velmo на устройстве, где вы уже вошли в аккаунт.");
    case AuthStep::approve:
      return heading("device", "Link this device?", "Подключить устройство?",
                     "Only approve requests that you started yourself.",
                     "Подтверждайте только запросы, которые инициировали сами.");
  }
  // Reached only by a value that is none of the cases above; the result is a heading with empty
  // texts and no icon.
  return {};
}

LocalizedText authFailureText(AuthFailure failure) {
  switch (failure) {
    case AuthFailure::invalidCredentials:
      // Names the e-mail and the password together, so the text does not say which of them was
      // wrong.
      return pair("Could not sign in. Check your email and password.", "Не удалось войти. Проверьте почту и пароль.");
    case AuthFailure::unavailable:
      // Leaves the switch for the general text at the end, which therefore serves both this
      // failure and a value that no case names.
      break;
    case AuthFailure::rateLimited:
      return pair("Please wait before trying again.", "Подождите перед повторной попыткой.");
    case AuthFailure::invalidCode:
      return pair("The code is incorrect. Try again.", "Неверный код. Попробуйте ещё раз.");
    case AuthFailure::expiredCode:
      return pair("This code has expired. Request a new one.", "Этот код больше не действует. Запросите новый.");
    case AuthFailure::usernameTaken:
      return pair("This username is unavailable. Choose another.", "Это имя пользователя недоступно. Выберите другое.");
    case AuthFailure::expiredLink:
      return pair("The link is invalid or has already been used. Request a new one.",
                  "Ссылка недействительна или уже использована. Запросите новую.");
    case AuthFailure::registrationUnavailable:
      return pair("Could not create an account. Try again or return to sign-in.",
                  "Не удалось создать аккаунт. Попробуйте ещё раз или вернитесь ко входу.");
  }
  // Unlike authStepHeading, this function has no empty result: whatever the failure, the caller
  // gets a sentence to show.
  return pair("Could not complete the request. Please try again.", "Не удалось выполнить запрос. Попробуйте ещё раз.");
}

// Takes an optional so that a validator's result can be passed straight in; no issue gives no
// message instead of an empty text.
std::optional<LocalizedText> authValidationMessage(std::optional<AuthFieldIssue> issue) {
  if (!issue) return std::nullopt;
  switch (*issue) {
    case AuthFieldIssue::required:
      return pair("Fill in this field.", "Заполните это поле.");
    case AuthFieldIssue::email:
      // Joined by hand because the address is already a QString and pair takes char pointers.
      // Using kExampleEmail keeps this text in step with the hint of the e-mail field.
      return LocalizedText{QStringLiteral("Enter an email such as ") + kExampleEmail + QStringLiteral("."),
                           QStringLiteral("Введите почту в формате ") + kExampleEmail + QStringLiteral(".")};
    case AuthFieldIssue::passwordShort:
      // The limits in these messages are plain words, not derived from the validation rules: if a
      // limit changes, the number must be edited here in both languages.
      return pair("Use at least 15 characters.", "Используйте не менее 15 символов.");
    case AuthFieldIssue::passwordLong:
      return pair("Use at most 128 characters. Your password was not truncated.",
                  "Используйте не более 128 символов. Пароль не обрезан.");
    case AuthFieldIssue::nameLong:
      return pair("Use at most 64 characters.", "Используйте не более 64 символов.");
    case AuthFieldIssue::username:
      return pair("Use 3–32 letters a–z, digits, dots or underscores. Start with a letter or digit.",
                  "От 3 до 32 латинских букв, цифр, точек и подчёркиваний. Начните с буквы или цифры.");
  }
  return std::nullopt;
}

// The word six is fixed in both texts and has to agree with VerificationFormModel::kCodeLength.
LocalizedText codeValidationText() { return pair("Enter all six digits.", "Введите все шесть цифр."); }

// Only the current step is a parameter; the total of 3 is part of the text and matches the highest
// number that registrationStep returns. The step is not range checked, so pass it a value from
// there: 2 gives "Step 2 of 3".
LocalizedText registrationStepText(int step) {
  const QString n = QString::number(step);
  return LocalizedText{QStringLiteral("Step ") + n + QStringLiteral(" of 3"),
                       QStringLiteral("Шаг ") + n + QStringLiteral(" из 3")};
}

LocalizedText resendText(int secondsLeft) {
  // Zero and negative values both mean that the wait is over, so the countdown form never shows a
  // number below 1. For example, 12 gives "Send again in 12s" and 0 gives "Send again".
  if (secondsLeft <= 0) return pair("Send again", "Отправить ещё раз");
  const QString n = QString::number(secondsLeft);
  return LocalizedText{QStringLiteral("Send again in ") + n + QStringLiteral("s"),
                       QStringLiteral("Отправить ещё раз через ") + n + QStringLiteral(" с")};
}

LocalizedText codeAddressText(const QString& email) {
  return LocalizedText{QStringLiteral("Code for ") + email, QStringLiteral("Код для ") + email};
}

// The code is inserted as it is given, without a check for an empty one, so the caller decides
// whether there is a demo code to show.
LocalizedText demoCodeText(const QString& code) {
  return LocalizedText{QStringLiteral("Demo code: ") + code + QStringLiteral(". No email is sent."),
                       QStringLiteral("Демокод: ") + code + QStringLiteral(". Письмо не отправляется.")};
}

LocalizedText demoCredentialsText(const QString& email, const QString& password) {
  // The line break is part of the text in both languages, so whatever shows it must render two
  // lines.
  return LocalizedText{QStringLiteral("Demo sign-in: ") + email + QStringLiteral("\nPassword: ") + password,
                       QStringLiteral("Демовход: ") + email + QStringLiteral("\nПароль: ") + password};
}

}  // namespace velmo::auth
