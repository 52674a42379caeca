#pragma once

// The models of the sign-in screens' forms and of the QR sign-in view. Each belongs to one view
// of one step: the screen builds a fresh view (and model) whenever the step changes, so nothing
// typed survives a change of step except what AuthState keeps (the e-mail).
//
// A form's submit validates first and sends nothing when a field is invalid, asking for the focus
// on the field to fix instead (focusRequested). A request runs through the AuthController; when it
// ends and the form still exists, the form reads the state again to place the focus.

#include "core/async/timers.h"
#include "core/time/date_time.h"
#include "features/auth/auth_controller.h"
#include "features/auth/presentation/auth_flow_model.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::auth {

// Shared plumbing: the flow the form belongs to and the controller behind it.
class AuthFormModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ANONYMOUS
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(velmo::auth::AuthFlowModel* flow READ flow WRITE setFlow NOTIFY flowChanged)

 public:
  using QObject::QObject;

  AuthFlowModel* flow() const { return _flow; }
  void setFlow(AuthFlowModel* flow);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void flowChanged();

 protected:
  // Called once the form is complete and has its flow.
  virtual void started() {}
  // The step the form was made for.
  AuthStep formStep() const { return _step; }
  bool busy() const { return _controller && _controller->state().busy; }
  const std::shared_ptr<AuthController>& controller() const { return _controller; }
  std::optional<AuthFailure> currentFailure() const {
    return _controller ? _controller->state().failure : std::nullopt;
  }

 private:
  void _start();

  QPointer<AuthFlowModel> _flow;
  std::shared_ptr<AuthController> _controller;
  AuthStep _step = AuthStep::welcome;
};

// The form of `login`, `register`, `recover` and `reset`.
class CredentialsFormModel : public velmo::auth::AuthFormModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString step READ step NOTIFY flowChanged)
  Q_PROPERTY(bool showsEmail READ showsEmail NOTIFY flowChanged)
  Q_PROPERTY(bool showsPassword READ showsPassword NOTIFY flowChanged)
  // Enter in the e-mail field moves on to the password instead of submitting.
  Q_PROPERTY(bool emailNext READ emailNext NOTIFY flowChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
  Q_PROPERTY(bool autoValidate READ autoValidate NOTIFY validationChanged)
  // Empty texts without an issue (or before the first submit).
  Q_PROPERTY(velmo::l10n::LocalizedText emailError READ emailError NOTIFY validationChanged)
  Q_PROPERTY(velmo::l10n::LocalizedText passwordError READ passwordError NOTIFY validationChanged)

 public:
  using AuthFormModel::AuthFormModel;

  QString step() const { return authStepName(formStep()); }
  bool showsEmail() const { return formStep() != AuthStep::reset; }
  bool showsPassword() const { return formStep() != AuthStep::recover; }
  bool emailNext() const { return formStep() == AuthStep::login || formStep() == AuthStep::register_; }
  const QString& email() const { return _email; }
  void setEmail(const QString& email);
  const QString& password() const { return _password; }
  void setPassword(const QString& password);
  bool autoValidate() const { return _autoValidate; }
  l10n::LocalizedText emailError() const;
  l10n::LocalizedText passwordError() const;

  // Sends the step's request unless busy or invalid.
  Q_INVOKABLE void submit();

 signals:
  void emailChanged();
  void passwordChanged();
  void validationChanged();
  // "email" or "password".
  void focusRequested(const QString& field);

 protected:
  void started() override;

 private:
  std::optional<AuthFieldIssue> _emailIssue() const;
  std::optional<AuthFieldIssue> _passwordIssue() const;
  QCoro::Task<void> _send(QCoro::Task<void> request);

  QString _email;
  QString _password;
  bool _autoValidate = false;
};

// The e-mail code form of `verify`. It refreshes once a second to count down to the next code
// and to notice the code's expiry.
class VerificationFormModel : public velmo::auth::AuthFormModel {
  Q_OBJECT
  QML_ELEMENT
  // Digits only, at most six; anything else typed or pasted is dropped.
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
  // Shown after a submit with an incomplete code, until the next submit.
  Q_PROPERTY(velmo::l10n::LocalizedText codeError READ codeError NOTIFY codeErrorChanged)
  Q_PROPERTY(bool expired READ expired NOTIFY timingChanged)
  Q_PROPERTY(int countdown READ countdown NOTIFY timingChanged)
  Q_PROPERTY(velmo::l10n::LocalizedText resendText READ resendText NOTIFY timingChanged)
  Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY timingChanged)
  Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY timingChanged)
  // The expired notice shows only while no failure is shown.
  Q_PROPERTY(bool expiredNoticeShown READ expiredNoticeShown NOTIFY timingChanged)
  Q_PROPERTY(velmo::l10n::LocalizedText addressText READ addressText NOTIFY timingChanged)
  Q_PROPERTY(velmo::l10n::LocalizedText demoCodeText READ demoCodeText NOTIFY timingChanged)

 public:
  static constexpr int kCodeLength = 6;
  static constexpr qint64 kRefreshMs = 1000;

  using AuthFormModel::AuthFormModel;

  const QString& code() const { return _code; }
  void setCode(const QString& code);
  l10n::LocalizedText codeError() const { return _codeError; }
  bool expired() const;
  int countdown() const;
  l10n::LocalizedText resendText() const;
  bool resendEnabled() const;
  bool confirmEnabled() const { return !expired(); }
  bool expiredNoticeShown() const;
  l10n::LocalizedText addressText() const;
  l10n::LocalizedText demoCodeText() const;

  // The code with everything but the digits dropped, cut to six.
  static QString sanitizeCode(const QString& text);

  Q_INVOKABLE void submit();
  Q_INVOKABLE void resend();

 signals:
  void codeChanged();
  void codeErrorChanged();
  void timingChanged();
  void focusRequested();

 protected:
  void started() override;

 private:
  void _tick();
  DateTime _now() const;
  QCoro::Task<void> _verify(QCoro::Task<void> request);
  QCoro::Task<void> _resend(QCoro::Task<void> request);

  QString _code;
  l10n::LocalizedText _codeError;
  std::shared_ptr<async::TimerService> _timers;
  std::shared_ptr<const Clock> _clock;
  QString _demoCode;
  QMetaObject::Connection _flowChanges;
  async::TimerHandle _refresh;
};

// The profile form of `profile`.
class ProfileFormModel : public velmo::auth::AuthFormModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
  Q_PROPERTY(bool autoValidate READ autoValidate NOTIFY validationChanged)
  Q_PROPERTY(velmo::l10n::LocalizedText nameError READ nameError NOTIFY validationChanged)
  Q_PROPERTY(velmo::l10n::LocalizedText usernameError READ usernameError NOTIFY validationChanged)

 public:
  using AuthFormModel::AuthFormModel;

  const QString& name() const { return _name; }
  void setName(const QString& name);
  const QString& username() const { return _username; }
  void setUsername(const QString& username);
  bool autoValidate() const { return _autoValidate; }
  l10n::LocalizedText nameError() const;
  l10n::LocalizedText usernameError() const;

  Q_INVOKABLE void submit();

 signals:
  void nameChanged();
  void usernameChanged();
  void validationChanged();
  // "name" or "username".
  void focusRequested(const QString& field);

 private:
  QCoro::Task<void> _send(QCoro::Task<void> request);

  QString _name;
  QString _username;
  bool _autoValidate = false;
};

// The QR sign-in view of `link`: a placeholder code that expires 60 seconds after it is shown.
class DeviceLinkModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(bool expired READ expired NOTIFY expiredChanged)

 public:
  static constexpr qint64 kCodeLifetimeMs = 60'000;

  using QObject::QObject;
  void classBegin() override {}
  void componentComplete() override;

  bool expired() const { return _expired; }
  // A fresh code with the full 60 seconds.
  Q_INVOKABLE void refresh();

 signals:
  void expiredChanged();

 private:
  void _start();

  std::shared_ptr<async::TimerService> _timers;
  async::TimerHandle _expiry;  // dropped with the view: no timer outlives it
  bool _expired = false;
};

}  // namespace velmo::auth
