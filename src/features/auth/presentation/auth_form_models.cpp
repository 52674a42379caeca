/*
 * Holds what the user types on the sign-in forms, validates it and sends it to the AuthController.
 * A form starts once its flow has a controller: _start takes over the controller and step, then
 * calls started() for the form's own setup. Submitting follows one pattern: stop when busy,
 * validate locally, ask for focus on the first bad field, otherwise send. Requests run as
 * coroutines that read their outcome from currentFailure() and guard against the form being
 * destroyed meanwhile. DeviceLinkModel stands apart and only times the life of a device code.
 */
#include "features/auth/presentation/auth_form_models.h"

#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "features/auth/auth_providers.h"
#include "features/auth/presentation/auth_layout_rules.h"
#include "features/auth/presentation/auth_texts.h"

#include <QDebug>

namespace velmo::auth {

namespace {

// No issue, or an issue without a message, gives an empty text, which QML shows as no error.
l10n::LocalizedText issueText(std::optional<AuthFieldIssue> issue) {
  return authValidationMessage(issue).value_or(l10n::LocalizedText{});
}

}  // namespace

// ---- AuthFormModel ----------------------------------------------------------------------------

void AuthFormModel::setFlow(AuthFlowModel* flow) {
  if (_flow == flow) return;
  _flow = flow;
  emit flowChanged();
}

void AuthFormModel::componentComplete() {
  // The flow is required. Without it the form never starts, and submit() returns early for lack of
  // a controller.
  if (!_flow) {
    qWarning() << metaObject()->className() << "needs a flow";
    return;
  }
  // Objects of one document complete in no fixed order: the flow may still be on its way.
  if (_flow->controller()) {
    _start();
  } else {
    // The flow sets its controller and state before it emits ready(), so _start finds both. A
    // single-shot connection keeps the form from being started twice.
    connect(_flow, &AuthFlowModel::ready, this, &AuthFormModel::_start, Qt::SingleShotConnection);
  }
}

void AuthFormModel::_start() {
  if (!_flow || !_flow->controller()) return;
  _controller = _flow->controller();
  // A copy taken at the start, not a live view: the form goes on validating and submitting for the
  // step it was opened on while the flow moves ahead.
  _step = _flow->state().step;
  // The flow is the same object, but the controller has only now become available, so bindings
  // that depend on it must be evaluated again.
  emit flowChanged();
  started();
}

// ---- CredentialsFormModel ---------------------------------------------------------------------

void CredentialsFormModel::started() {
  // The e-mail the flow keeps is offered again.
  setEmail(flow()->state().email);
}

void CredentialsFormModel::setEmail(const QString& email) {
  if (_email == email) return;
  _email = email;
  emit emailChanged();
  // Errors stay hidden until the first submit; from then on each edit updates them.
  if (_autoValidate) emit validationChanged();
}

void CredentialsFormModel::setPassword(const QString& password) {
  if (_password == password) return;
  _password = password;
  emit passwordChanged();
  if (_autoValidate) emit validationChanged();
}

std::optional<AuthFieldIssue> CredentialsFormModel::_emailIssue() const {
  // A field that is not shown has no issue, so it cannot block submit() with an error the user
  // could not see.
  return showsEmail() ? AuthValidation::email(_email) : std::nullopt;
}

std::optional<AuthFieldIssue> CredentialsFormModel::_passwordIssue() const {
  if (!showsPassword()) return std::nullopt;
  // Signing in only needs a password; new passwords follow the length rules.
  return AuthValidation::password(_password, formStep() != AuthStep::login);
}

l10n::LocalizedText CredentialsFormModel::emailError() const {
  return _autoValidate ? issueText(_emailIssue()) : l10n::LocalizedText{};
}

l10n::LocalizedText CredentialsFormModel::passwordError() const {
  return _autoValidate ? issueText(_passwordIssue()) : l10n::LocalizedText{};
}

void CredentialsFormModel::submit() {
  if (!controller() || busy()) return;
  if (!_autoValidate) {
    // Set before the check, so a refused first attempt shows its messages at once.
    _autoValidate = true;
    emit validationChanged();
  }
  const bool emailBad = _emailIssue().has_value();
  if (emailBad || _passwordIssue()) {
    // The e-mail comes first when both fields are bad. Registering with a bad address and a short
    // password focuses "email"; with a good address it focuses "password". The reset step always
    // focuses "password".
    emit focusRequested(formStep() != AuthStep::reset && emailBad ? QStringLiteral("email")
                                                                  : QStringLiteral("password"));
    return;
  }
  switch (formStep()) {
    case AuthStep::login:
      _send(controller()->signIn(_email, _password));
      break;
    case AuthStep::register_:
      _send(controller()->registerAccount(_email, _password));
      break;
    case AuthStep::recover:
      _send(controller()->requestReset(_email));
      break;
    case AuthStep::reset:
      _send(controller()->resetPassword(_password));
      break;
    default:
      break;
  }
}

// The request is taken by value so that it lives in this coroutine's frame; submit() drops the
// returned task and does not wait.
QCoro::Task<void> CredentialsFormModel::_send(QCoro::Task<void> request) {
  const QPointer<CredentialsFormModel> self(this);
  co_await std::move(request);
  // The form may be gone by the time the request ends. The pointer is tested first because
  // currentFailure() uses the object.
  if (!self || !currentFailure()) co_return;
  // After a refused request the user most likely retypes the password; the recovery step asks only
  // for an e-mail.
  emit focusRequested(formStep() == AuthStep::recover ? QStringLiteral("email") : QStringLiteral("password"));
}

// ---- VerificationFormModel --------------------------------------------------------------------

void VerificationFormModel::started() {
  state::ProviderScope* scope = flow()->scope();
  _timers = scope->read(authTimersProvider);
  _clock = scope->read(authClockProvider);
  _demoCode = scope->read(authServiceSettingsProvider).demo.acceptedCode;
  // Busy, failure and challenge decide the buttons and notices too.
  _flowChanges = connect(flow(), &AuthFlowModel::changed, this, &VerificationFormModel::timingChanged);
  // Time passes without any state change, so a timer has to prompt QML to read the countdown and
  // expiry again.
  _refresh = _timers->start(kRefreshMs, [this] { _tick(); });
  emit timingChanged();
}

void VerificationFormModel::_tick() {
  // Each tick starts the next one; storing the new handle replaces that of the timer that just
  // fired.
  _refresh = _timers->start(kRefreshMs, [this] { _tick(); });
  emit timingChanged();
}

// QML may read the timing properties before started() has fetched the clock, so the system clock
// stands in until then.
DateTime VerificationFormModel::_now() const { return _clock ? _clock->now() : SystemClock::instance().now(); }

// Keeps the ASCII digits in order and drops the rest, so a pasted "12-3 4" becomes "1234". It
// stops at kCodeLength digits and ignores what follows.
QString VerificationFormModel::sanitizeCode(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    if (digits.size() == kCodeLength) break;
  }
  return digits;
}

void VerificationFormModel::setCode(const QString& code) {
  const QString sanitized = sanitizeCode(code);
  if (_code == sanitized) {
    // With "12" stored, typing "12x" leaves the code unchanged, yet the field still shows the "x".
    // The extra signal makes it reload the stored value.
    if (sanitized != code) emit codeChanged();  // let the field drop what was refused
    return;
  }
  _code = sanitized;
  emit codeChanged();
}

bool VerificationFormModel::expired() const {
  // Judged by the controller's current challenge, so a resent code takes effect without any work
  // here. Without a controller there is no challenge to judge.
  return verificationCodeExpired(controller() ? controller()->state().challenge : std::nullopt, _now());
}

int VerificationFormModel::countdown() const {
  return resendCountdownSeconds(controller() ? controller()->state().challenge : std::nullopt, _now());
}

l10n::LocalizedText VerificationFormModel::resendText() const { return auth::resendText(countdown()); }

bool VerificationFormModel::resendEnabled() const { return !busy() && countdown() == 0; }

// A failure has its own message, so the expiry notice gives way to it.
bool VerificationFormModel::expiredNoticeShown() const { return expired() && !currentFailure(); }

l10n::LocalizedText VerificationFormModel::addressText() const {
  return codeAddressText(controller() ? controller()->state().email : QString());
}

l10n::LocalizedText VerificationFormModel::demoCodeText() const { return auth::demoCodeText(_demoCode); }

void VerificationFormModel::submit() {
  if (!controller() || busy()) return;
  // An incomplete code is refused here and no request is sent.
  if (_code.size() != kCodeLength) {
    _codeError = codeValidationText();
    emit codeErrorChanged();
    emit focusRequested();
    return;
  }
  // The English text serves as the mark of a shown error; it is cleared before sending so that the
  // old message does not stay beside the new result.
  if (!_codeError.en.isEmpty()) {
    _codeError = {};
    emit codeErrorChanged();
  }
  _verify(controller()->verifyEmail(_code));
}

QCoro::Task<void> VerificationFormModel::_verify(QCoro::Task<void> request) {
  const QPointer<VerificationFormModel> self(this);
  co_await std::move(request);
  // On success nothing is done here; the next step arrives through the flow's state.
  if (self && currentFailure()) emit focusRequested();
}

void VerificationFormModel::resend() {
  if (!controller()) return;
  _resend(controller()->resendCode());
}

QCoro::Task<void> VerificationFormModel::_resend(QCoro::Task<void> request) {
  const QPointer<VerificationFormModel> self(this);
  co_await std::move(request);
  // After a failed resend the typed code and the focus stay as they were.
  if (!self || currentFailure()) co_return;
  // A new code is on its way: start the field afresh.
  setCode(QString());
  emit focusRequested();
}

// ---- ProfileFormModel -------------------------------------------------------------------------

void ProfileFormModel::setName(const QString& name) {
  if (_name == name) return;
  _name = name;
  emit nameChanged();
  if (_autoValidate) emit validationChanged();
}

void ProfileFormModel::setUsername(const QString& username) {
  if (_username == username) return;
  _username = username;
  emit usernameChanged();
  if (_autoValidate) emit validationChanged();
}

l10n::LocalizedText ProfileFormModel::nameError() const {
  return _autoValidate ? issueText(AuthValidation::name(_name)) : l10n::LocalizedText{};
}

l10n::LocalizedText ProfileFormModel::usernameError() const {
  return _autoValidate ? issueText(AuthValidation::username(_username)) : l10n::LocalizedText{};
}

// The name is checked before the user name, so when both are bad the focus goes to the name. A
// taken user name cannot be found here; only the request reveals it.
void ProfileFormModel::submit() {
  if (!controller() || busy()) return;
  if (!_autoValidate) {
    _autoValidate = true;
    emit validationChanged();
  }
  const bool nameBad = AuthValidation::name(_name).has_value();
  if (nameBad || AuthValidation::username(_username)) {
    emit focusRequested(nameBad ? QStringLiteral("name") : QStringLiteral("username"));
    return;
  }
  _send(controller()->saveProfile(_name, _username));
}

QCoro::Task<void> ProfileFormModel::_send(QCoro::Task<void> request) {
  const QPointer<ProfileFormModel> self(this);
  co_await std::move(request);
  // Only a taken user name points to one field; other failures leave the focus alone.
  if (self && currentFailure() == AuthFailure::usernameTaken) emit focusRequested(QStringLiteral("username"));
}

// ---- DeviceLinkModel --------------------------------------------------------------------------

void DeviceLinkModel::componentComplete() {
  try {
    // This lookup throws when there is no scope. The error is logged and _timers stays null, so
    // the model lives on without an expiry.
    _timers = services::providerScopeFor(this).read(authTimersProvider);
  } catch (const VelmoError& error) {
    qWarning().noquote() << "DeviceLinkModel:" << error.message();
    return;
  }
  _start();
}

void DeviceLinkModel::_start() {
  // Reached with no timer service when refresh() is called after a failed completion.
  if (!_timers) return;
  // Replacing the handle cancels a running timer.
  _expiry = _timers->start(kCodeLifetimeMs, [this] {
    _expired = true;
    emit expiredChanged();
  });
}

// Clears the expired mark if it is set and begins a full lifetime. Called before the expiry, it
// only restarts the running timer.
void DeviceLinkModel::refresh() {
  if (_expired) {
    _expired = false;
    emit expiredChanged();
  }
  _start();
}

}  // namespace velmo::auth

#include "moc_auth_form_models.cpp"
