#pragma once

// View models of the settings home and the language page. They find the root provider scope
// through their QML engine (services::providerScopeFor) once they are complete, and the routed
// page through `page` (services::screenContextFor).

#include "core/async/lifetime.h"
#include "core/session/client_session.h"
#include "core/state/async_value.h"
#include "core/state/provider_scope.h"
#include "core/theme/theme_settings.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace velmo::settings {

// The home: the profile card, the current theme and language as row values, navigation to the
// other pages and the sign-out after its confirmation.
class SettingsHomeModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // The screen item: its page for navigation, its window's snack bar host.
  Q_PROPERTY(QQuickItem* page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY changed)
  Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
  Q_PROPERTY(QString initials READ initials NOTIFY changed)
  // Empty when the profile has none.
  Q_PROPERTY(QString userName READ userName NOTIFY changed)
  Q_PROPERTY(velmo::l10n::LocalizedText themeValue READ themeValue NOTIFY changed)
  Q_PROPERTY(velmo::l10n::LocalizedText languageValue READ languageValue NOTIFY changed)
  // "⌘" on macOS and iOS, "Ctrl" everywhere else.
  Q_PROPERTY(QString shortcutModifier READ shortcutModifier CONSTANT)
  Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)

 public:
  using QObject::QObject;
  void classBegin() override {}
  void componentComplete() override;

  QQuickItem* page() const { return _page; }
  void setPage(QQuickItem* page);
  bool hasProfile() const { return _session != nullptr; }
  QString displayName() const;
  QString initials() const;
  QString userName() const;
  l10n::LocalizedText themeValue() const;
  l10n::LocalizedText languageValue() const;
  QString shortcutModifier() const;
  bool signingOut() const { return _signingOut; }

  // The licences of the bundled fonts, for the about dialog.
  Q_INVOKABLE QString licenceText() const;
  // Shows `location` in place of the current one.
  Q_INVOKABLE void go(const QString& location) const;
  // The confirmed sign-out: writes the pending drafts and then the stored workspace, and closes
  // the session only when both were written and the home is still shown. A failure shows a snack
  // bar and keeps the session. Ignored while one runs.
  Q_INVOKABLE void signOut();

 signals:
  void changed();
  void pageChanged();
  void signingOutChanged();

 private:
  QCoro::Task<void> runSignOut();
  void setSigningOut(bool value);

  QPointer<QQuickItem> _page;
  state::ProviderScope* _scope = nullptr;
  state::Subscription<ClientSessionPtr> _sessionSubscription;
  state::Subscription<theme::ThemeSettings> _themeSubscription;
  state::Subscription<theme::LanguagePreference> _languageSubscription;
  ClientSessionPtr _session;
  theme::ThemePreference _theme = theme::kDefaultThemeSettings.preference;
  theme::LanguagePreference _language = theme::kDefaultLanguagePreference;
  bool _signingOut = false;
  async::LifetimeGuard _lifetime;  // last: goes stale first
};

// The language page: the selected option follows the effective preference; a choice applies at
// once and is saved in the background; a failed save shows the error card until the next
// successful save or change.
class LanguageSettingsModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // "system", "russian" or "english".
  Q_PROPERTY(QString selected READ selected NOTIFY changed)
  Q_PROPERTY(bool saveFailed READ saveFailed NOTIFY changed)

 public:
  using QObject::QObject;
  void classBegin() override {}
  void componentComplete() override;

  QString selected() const;
  bool saveFailed() const { return _saveFailed; }

  // The option's title, as the home's Language row shows it.
  Q_INVOKABLE velmo::l10n::LocalizedText label(const QString& name) const;
  Q_INVOKABLE void choose(const QString& name);
  // Saves the effective preference again.
  Q_INVOKABLE void retry();

 signals:
  void changed();

 private:
  state::ProviderScope* _scope = nullptr;
  state::Subscription<theme::LanguagePreference> _effectiveSubscription;
  state::Subscription<state::AsyncValue<theme::LanguagePreference>> _stateSubscription;
  theme::LanguagePreference _effective = theme::kDefaultLanguagePreference;
  bool _saveFailed = false;
};

// Navigation of the settings pages from QML.
class SettingsNavigation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // Goes back one page when there is one, else to the settings home.
  Q_INVOKABLE void popOrGo(QQuickItem* from) const;
  // The settings home is made anew when a page goes back to it: the row that led to that page
  // notes its name here, and the new home's row of that name takes the keyboard again.
  Q_INVOKABLE void noteOpener(const QString& rowName);
  // True once for the noted name, which is forgotten then.
  Q_INVOKABLE bool takeOpener(const QString& rowName);

 private:
  QString _opener;
};

}  // namespace velmo::settings
