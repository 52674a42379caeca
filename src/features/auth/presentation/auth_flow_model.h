#pragma once

// QML API of the sign-in screens (import Velmo.Auth). The view models find the root provider
// scope through their QML engine (services::providerScopeFor) once they are complete.
//   AuthFlowModel          the flow's state (step, email, busy, failure, ...) and navigate/back
//   AuthPreferencesModel   the page's language and theme menus
//   AuthRules (singleton)  step headings, failure texts, sizes and layout decisions
// The forms' models are in auth_form_models.h.

#include "core/state/provider_scope.h"
#include "features/auth/auth_controller.h"
#include "features/auth/mock_auth_repository.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::auth {

// The screen's view of AuthState. Steps and failures travel by name ("register", "invalidCode").
class AuthFlowModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString step READ step NOTIFY changed)
  Q_PROPERTY(QString email READ email NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // "" without a failure.
  Q_PROPERTY(QString failure READ failure NOTIFY changed)
  Q_PROPERTY(velmo::l10n::LocalizedText failureText READ failureText NOTIFY changed)
  // 1, 2 or 3 on the registration steps, else 0.
  Q_PROPERTY(int registrationStep READ registrationStep NOTIFY changed)
  Q_PROPERTY(bool welcome READ welcome NOTIFY changed)
  Q_PROPERTY(bool form READ form NOTIFY changed)
  // The step's heading is placed by the screen above the step's view.
  Q_PROPERTY(bool screenHeading READ screenHeading NOTIFY changed)
  // The demonstration account's details for the demo dialogs.
  Q_PROPERTY(velmo::l10n::LocalizedText demoCredentials READ demoCredentials NOTIFY ready)

 public:
  explicit AuthFlowModel(QObject* parent = nullptr);
  ~AuthFlowModel() override;

  void classBegin() override {}
  void componentComplete() override;

  QString step() const;
  QString email() const { return _state.email; }
  bool busy() const { return _state.busy; }
  QString failure() const;
  l10n::LocalizedText failureText() const;
  int registrationStep() const;
  bool welcome() const { return _state.step == AuthStep::welcome; }
  bool form() const;
  bool screenHeading() const;
  l10n::LocalizedText demoCredentials() const;

  // Unknown names are ignored.
  Q_INVOKABLE void navigate(const QString& step);
  Q_INVOKABLE void back();
  Q_INVOKABLE void approveDevice();

  // For the forms' models: null until complete (or when no scope is attached).
  state::ProviderScope* scope() const { return _scope; }
  std::shared_ptr<AuthController> controller() const { return _controller; }
  const AuthState& state() const { return _state; }

 signals:
  void changed();
  void ready();

 private:
  state::ProviderScope* _scope = nullptr;
  std::shared_ptr<AuthController> _controller;
  state::Subscription<AuthState> _subscription;
  AuthState _state;
  DemoAccountSettings _demo = DemoAccountSettings::standard();
};

// The language and theme menus of the sign-in page. The marked entry is read when a menu opens;
// a choice applies at once and is saved in the background.
class AuthPreferencesModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)

 public:
  using QObject::QObject;
  void classBegin() override {}
  void componentComplete() override;

  // "system", "russian" or "english".
  Q_INVOKABLE QString languageChoice() const;
  // "dark", "light" or "system".
  Q_INVOKABLE QString themeChoice() const;
  Q_INVOKABLE void chooseLanguage(const QString& name);
  Q_INVOKABLE void chooseTheme(const QString& name);

 private:
  state::ProviderScope* _scope = nullptr;
};

// Texts and rules for QML. Steps and failures by name; platforms by Theme.platformName.
class AuthRulesQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AuthRules)
  QML_SINGLETON
  Q_PROPERTY(QString exampleEmail READ exampleEmail CONSTANT)
  // Whether an on-screen keyboard covers part of the window.
  Q_PROPERTY(bool keyboardVisible READ keyboardVisible NOTIFY keyboardVisibleChanged)

 public:
  explicit AuthRulesQml(QObject* parent = nullptr);

  QString exampleEmail() const;
  bool keyboardVisible() const;
  Q_INVOKABLE void hideKeyboard() const;
  Q_INVOKABLE velmo::l10n::LocalizedText stepTitle(const QString& step) const;
  Q_INVOKABLE velmo::l10n::LocalizedText stepSubtitle(const QString& step) const;
  // An icon name, or empty for none.
  Q_INVOKABLE QString stepIcon(const QString& step) const;
  Q_INVOKABLE velmo::l10n::LocalizedText registrationStepText(int step) const;

  Q_INVOKABLE int headerHeight(const QString& platformName) const;
  Q_INVOKABLE int fieldHeight(const QString& platformName) const;
  Q_INVOKABLE int codeHeight(const QString& platformName) const;
  Q_INVOKABLE qreal headingSize(qreal width, qreal textScale) const;
  Q_INVOKABLE bool showsBrandPanel(bool desktop, qreal width, qreal textScale) const;
  Q_INVOKABLE bool compactHeader(qreal width, qreal textScale) const;

 signals:
  void keyboardVisibleChanged();
};

}  // namespace velmo::auth
