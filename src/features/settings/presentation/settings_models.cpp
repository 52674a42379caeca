/*
 * Feeds the settings home and language page from provider subscriptions and carries out their
 * actions. On completion each page model finds its scope, subscribes, copies the current values
 * into fields and emits changed(); later callbacks refresh those fields, which the getters read.
 * Preference choices go to the language controller and come back through the subscriptions.
 * Sign-out is a coroutine that flushes local data before it closes the session, and a separate
 * navigation object remembers which row opened a page.
 */
#include "features/settings/presentation/settings_models.h"

#include "core/errors/errors.h"
#include "core/navigation/navigation.h"
#include "core/platform/target_platform.h"
#include "core/services/font_licenses.h"
#include "core/services/qml_scope.h"
#include "core/services/snack_bars.h"
#include "core/services/workspace_flush.h"
#include "core/settings/effective_settings.h"
#include "core/settings/settings_controllers.h"
#include "features/settings/presentation/settings_labels.h"
#include "l10n/localization.h"

#include <QDebug>
#include <QQmlEngine>

#include <exception>

namespace velmo::settings {

namespace {

const l10n::LocalizedText kSignOutFailed{QStringLiteral("Couldn't update the chat. Try again."),
                                         QStringLiteral("Не удалось изменить чат. Попробуйте ещё раз.")};

}  // namespace

// ---- SettingsHomeModel ------------------------------------------------------------------------

void SettingsHomeModel::componentComplete() {
  _scope = services::providerScopeOrWarn(this, "SettingsHomeModel:");
  if (!_scope) return;
  _sessionSubscription = _scope->subscribe(sessionControllerProvider, [this](const ClientSessionPtr& next) {
    _session = next;
    emit changed();
  });
  _themeSubscription = _scope->subscribe(effectiveThemeSettingsProvider, [this](const theme::ThemeSettings& next) {
    _theme = next.preference;
    emit changed();
  });
  _languageSubscription =
      _scope->subscribe(effectiveLanguagePreferenceProvider, [this](const theme::LanguagePreference& next) {
        _language = next;
        emit changed();
      });
  // The callbacks store later values; these reads supply the current ones, and a single changed()
  // then announces all three.
  _session = _sessionSubscription.read();
  _theme = _themeSubscription.read().preference;
  _language = _languageSubscription.read();
  emit changed();
}

void SettingsHomeModel::setPage(QQuickItem* page) {
  if (_page == page) return;
  _page = page;
  emit pageChanged();
}

QString SettingsHomeModel::displayName() const {
  return _session ? _session->profile().displayName() : QStringLiteral("Velmo");
}

QString SettingsHomeModel::initials() const { return _session ? _session->profile().initials() : QStringLiteral("V"); }

// Signed out and signed in without a user name both give an empty string.
QString SettingsHomeModel::userName() const {
  return _session ? _session->profile().userName().value_or(QString()) : QString();
}

l10n::LocalizedText SettingsHomeModel::themeValue() const { return themePreferenceText(_theme); }

l10n::LocalizedText SettingsHomeModel::languageValue() const { return languagePreferenceText(_language); }

QString SettingsHomeModel::shortcutModifier() const {
  const platform::TargetPlatform target = platform::targetPlatform();
  const bool apple = target == platform::TargetPlatform::Macos || target == platform::TargetPlatform::Ios;
  return apple ? QStringLiteral("⌘") : QStringLiteral("Ctrl");
}

// Each font gives its package name, a line break and its trimmed text; a blank line separates the
// entries.
QString SettingsHomeModel::licenceText() const {
  QStringList parts;
  for (const services::FontLicense& licence : services::FontLicenseRegistry::licenses()) {
    parts << licence.packageName + QLatin1Char('\n') + licence.text.trimmed();
  }
  return parts.join(QStringLiteral("\n\n"));
}

void SettingsHomeModel::go(const QString& location) const {
  const navigation::ScreenContext context = services::screenContextFor(_page);
  // Without a navigation context for the page the request is dropped.
  if (context.navigation) context.navigation->go(location);
}

void SettingsHomeModel::setSigningOut(bool value) {
  if (_signingOut == value) return;
  _signingOut = value;
  emit signingOutChanged();
}

void SettingsHomeModel::signOut() {
  // A QCoro task runs at once up to its first suspension, so the flag set in runSignOut() is
  // already up when this returns and a second call stops here.
  if (!_scope || _signingOut) return;
  runSignOut();
}

QCoro::Task<void> SettingsHomeModel::runSignOut() {
  // Both locals are taken before the first suspension: the model may be destroyed during the
  // flush, so no member may be touched afterwards until the token has been checked.
  const async::LifetimeToken alive = _lifetime.token();
  state::ProviderScope* scope = _scope;
  setSigningOut(true);
  bool failed = false;
  try {
    // Drafts first, then the stored workspace with everything still queued on it (a message sent
    // a moment ago): closing the session closes the workspace, which would refuse those writes.
    co_await services::flushLocalWorkspace(scope);
  } catch (...) {
    // Only noted here; the liveness check has to come before the model is used to report it.
    failed = true;
  }
  if (!alive) co_return;  // the home went away: nobody asked to leave any more
  // Lowered before either outcome is handled, so after a failed flush the user can start the
  // sign-out again.
  setSigningOut(false);
  if (failed) {
    if (_page) {
      const l10n::Localization* localization = l10n::Localization::of(qmlEngine(this));
      // Without a localization for this engine the English text is shown.
      services::showSnackBar(_page, localization ? localization->catalogue().text(kSignOutFailed) : kSignOutFailed.en);
    }
    co_return;
  }
  // A page that is gone or no longer in a window also counts as having left, and the session stays
  // open.
  if (!_page || !_page->window()) co_return;
  scope->read(sessionControllerProvider.controller())->close();
}

// ---- LanguageSettingsModel --------------------------------------------------------------------

void LanguageSettingsModel::componentComplete() {
  _scope = services::providerScopeOrWarn(this, "LanguageSettingsModel:");
  if (!_scope) return;
  _effectiveSubscription =
      _scope->subscribe(effectiveLanguagePreferenceProvider, [this](const theme::LanguagePreference& next) {
        _effective = next;
        emit changed();
      });
  _stateSubscription = _scope->subscribe(languageSettingsControllerProvider,
                                         [this](const state::AsyncValue<theme::LanguagePreference>& next) {
                                           // Every new controller state sets this afresh, so a
                                           // state without an error takes the error card away
                                           // again.
                                           _saveFailed = next.hasError();
                                           emit changed();
                                         });
  _effective = _effectiveSubscription.read();
  _saveFailed = _stateSubscription.read().hasError();
  emit changed();
}

QString LanguageSettingsModel::selected() const { return theme::languagePreferenceName(_effective); }

l10n::LocalizedText LanguageSettingsModel::label(const QString& name) const {
  return languagePreferenceText(theme::decodeLanguagePreference(name));
}

void LanguageSettingsModel::choose(const QString& name) {
  const theme::LanguagePreference preference = theme::decodeLanguagePreference(name);
  // The decoded preference must carry the very name that was passed in. A name such as "german",
  // which belongs to none of the three options, fails this comparison and is ignored instead of
  // saving whatever the decoder returned for it.
  if (!_scope || theme::languagePreferenceName(preference) != name) return;
  _scope->read(languageSettingsControllerProvider.controller())->setPreference(preference);
}

void LanguageSettingsModel::retry() {
  if (!_scope) return;
  // Sends the preference now in force through the same call as a choice; the outcome arrives
  // through the state subscription.
  _scope->read(languageSettingsControllerProvider.controller())->setPreference(_effective);
}

// ---- SettingsNavigation -----------------------------------------------------------------------

void SettingsNavigation::popOrGo(QQuickItem* from) const { navigation::popOrGo(services::screenContextFor(from)); }

// One name is kept at a time: a later note replaces an earlier one that was not taken.
void SettingsNavigation::noteOpener(const QString& rowName) { _opener = rowName; }

bool SettingsNavigation::takeOpener(const QString& rowName) {
  // The empty check matters because _opener is empty when nothing is noted, and an unnamed row
  // would match it. A mismatch leaves the note for the right row: after noting "language", asking
  // for "theme" gives false, "language" gives true, and "language" again gives false.
  if (rowName.isEmpty() || rowName != _opener) return false;
  _opener.clear();
  return true;
}

}  // namespace velmo::settings

#include "moc_settings_models.cpp"
