/*
 * Connects the QML sign-in screens to the controllers and settings in the provider scope.
 * AuthFlowModel keeps a copy of the latest AuthState: its getters read that copy, its commands go
 * to the controller, and the results come back through the subscription as changed().
 * AuthPreferencesModel reads and writes the language and theme choices on request. AuthRulesQml
 * holds no state and translates step and platform names into texts and sizes. The first two models
 * get their scope in componentComplete and must cope with having none.
 */
#include "features/auth/presentation/auth_flow_model.h"

#include "core/services/qml_scope.h"
#include "core/settings/effective_settings.h"
#include "features/auth/auth_providers.h"
#include "features/auth/presentation/auth_layout_rules.h"
#include "features/auth/presentation/auth_texts.h"

#include <QDebug>
#include <QGuiApplication>
#include <QInputMethod>

namespace velmo::auth {

namespace {

// For lookups that must give an answer: an unknown step name gets the heading of the welcome step.
// navigate() ignores such a name instead.
AuthStep stepOrWelcome(const QString& name) { return authStepFromName(name).value_or(AuthStep::welcome); }

}  // namespace

// ---- AuthFlowModel ----------------------------------------------------------------------------

AuthFlowModel::AuthFlowModel(QObject* parent) : QObject(parent) {}
AuthFlowModel::~AuthFlowModel() = default;

// Without a scope the model stays inert: the controller remains null, the commands do nothing, the
// getters show the default state and ready() is not emitted.
void AuthFlowModel::componentComplete() {
  _scope = services::providerScopeOrWarn(this, "AuthFlowModel:");
  if (!_scope) return;
  _controller = _scope->read(authControllerProvider.controller());
  _demo = _scope->read(authServiceSettingsProvider).demo;
  _subscription = _scope->subscribe(authControllerProvider, [this](const AuthState& next) {
    _state = next;
    emit changed();
  });
  // The callback brings later states, so the current one is fetched here. It must be in place
  // before ready(), because the forms' models waiting for that signal read state() at once.
  _state = _subscription.read();
  emit ready();
  emit changed();
}

QString AuthFlowModel::step() const { return authStepName(_state.step); }

QString AuthFlowModel::failure() const { return _state.failure ? authFailureName(*_state.failure) : QString(); }

l10n::LocalizedText AuthFlowModel::failureText() const {
  return _state.failure ? authFailureText(*_state.failure) : l10n::LocalizedText{};
}

// Steps outside registration have no number and become 0, which registrationStepText() in turn
// maps to an empty text.
int AuthFlowModel::registrationStep() const { return AuthLayoutRules::registrationStep(_state.step).value_or(0); }

bool AuthFlowModel::form() const { return AuthLayoutRules::isFormStep(_state.step); }

bool AuthFlowModel::screenHeading() const { return AuthLayoutRules::hasScreenHeading(_state.step); }

// _demo starts with the standard values and is replaced on completion by those the service was
// configured with, hence the notification through ready.
l10n::LocalizedText AuthFlowModel::demoCredentials() const {
  return demoCredentialsText(_demo.email, _demo.password);
}

void AuthFlowModel::navigate(const QString& step) {
  const std::optional<AuthStep> target = authStepFromName(step);
  // The model's own step does not change here; it follows when the controller publishes a new
  // state.
  if (_controller && target) _controller->navigate(*target);
}

void AuthFlowModel::back() {
  if (_controller) _controller->back();
}

void AuthFlowModel::approveDevice() {
  if (_controller) _controller->approveDevice();  // the outcome arrives as a state change
}

// ---- AuthPreferencesModel ---------------------------------------------------------------------

void AuthPreferencesModel::componentComplete() { _scope = services::providerScopeOrWarn(this, "AuthPreferencesModel:"); }

// Reads the provider at the moment of the call and does not subscribe, so a caller must ask again
// to see a later change. Without a scope it names the default choice.
QString AuthPreferencesModel::languageChoice() const {
  if (!_scope) return theme::languagePreferenceName(theme::kDefaultLanguagePreference);
  return theme::languagePreferenceName(_scope->read(settings::effectiveLanguagePreferenceProvider));
}

QString AuthPreferencesModel::themeChoice() const {
  if (!_scope) return theme::themePreferenceName(theme::kDefaultThemeSettings.preference);
  return theme::themePreferenceName(_scope->read(settings::effectiveThemeSettingsProvider).preference);
}

void AuthPreferencesModel::chooseLanguage(const QString& name) {
  // The decoder returns a preference for any text, so the name is checked by a round trip: an
  // unknown name comes back as a different one and is ignored rather than saved as some other
  // choice.
  if (!_scope || theme::languagePreferenceName(theme::decodeLanguagePreference(name)) != name) return;
  _scope->read(settings::languageSettingsControllerProvider.controller())
      ->setPreference(theme::decodeLanguagePreference(name));
}

void AuthPreferencesModel::chooseTheme(const QString& name) {
  // The same round trip as in chooseLanguage keeps unknown theme names from being saved.
  if (!_scope || theme::themePreferenceName(theme::ThemeSettingsCodec::decodePreference(name)) != name) return;
  _scope->read(settings::themeSettingsControllerProvider.controller())
      ->setThemePreference(theme::ThemeSettingsCodec::decodePreference(name));
}

// ---- AuthRulesQml -----------------------------------------------------------------------------

namespace {
// A name that does not parse falls back to the platform the application runs on, so the size
// functions below always have a platform to work with.
TargetPlatform platformNamed(const QString& name) {
  return platform::parseTargetPlatform(name).value_or(platform::targetPlatform());
}
}  // namespace

AuthRulesQml::AuthRulesQml(QObject* parent) : QObject(parent) {
  // Passes the input method's visibility signal on to QML, so bindings on keyboardVisible update.
  // The pointer is checked here and in the methods below; without an input method the keyboard
  // counts as hidden.
  if (QInputMethod* inputMethod = QGuiApplication::inputMethod()) {
    connect(inputMethod, &QInputMethod::visibleChanged, this, &AuthRulesQml::keyboardVisibleChanged);
  }
}

QString AuthRulesQml::exampleEmail() const { return kExampleEmail; }

bool AuthRulesQml::keyboardVisible() const {
  const QInputMethod* inputMethod = QGuiApplication::inputMethod();
  return inputMethod && inputMethod->isVisible();
}

void AuthRulesQml::hideKeyboard() const {
  if (QInputMethod* inputMethod = QGuiApplication::inputMethod()) inputMethod->hide();
}

l10n::LocalizedText AuthRulesQml::stepTitle(const QString& step) const {
  return authStepHeading(stepOrWelcome(step)).title;
}

l10n::LocalizedText AuthRulesQml::stepSubtitle(const QString& step) const {
  return authStepHeading(stepOrWelcome(step)).subtitle;
}

QString AuthRulesQml::stepIcon(const QString& step) const { return authStepHeading(stepOrWelcome(step)).icon; }

l10n::LocalizedText AuthRulesQml::registrationStepText(int step) const {
  // Only 1 to 3 have a text, so the 0 from AuthFlowModel::registrationStep can be passed in
  // unchecked. The auth:: prefix is needed because this method hides the free function of the same
  // name.
  return step >= 1 && step <= 3 ? auth::registrationStepText(step) : l10n::LocalizedText{};
}

int AuthRulesQml::headerHeight(const QString& platformName) const {
  return AuthMetrics::headerHeight(platformNamed(platformName));
}

int AuthRulesQml::fieldHeight(const QString& platformName) const {
  return AuthMetrics::fieldHeight(platformNamed(platformName));
}

int AuthRulesQml::codeHeight(const QString& platformName) const {
  return AuthMetrics::codeHeight(platformNamed(platformName));
}

qreal AuthRulesQml::headingSize(qreal width, qreal textScale) const {
  return AuthMetrics::headingSize(width, textScale);
}

bool AuthRulesQml::showsBrandPanel(bool desktop, qreal width, qreal textScale) const {
  return AuthLayoutRules::showsBrandPanel(desktop, width, textScale);
}

bool AuthRulesQml::compactHeader(qreal width, qreal textScale) const {
  return AuthLayoutRules::compactHeader(width, textScale);
}

}  // namespace velmo::auth

#include "moc_auth_flow_model.cpp"
