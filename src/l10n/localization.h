#pragma once

// QML API (import Velmo.L10n). One catalogue per QML engine, so a call window or a second engine
// can show its own language.
//   L10n.tr(en, ru)              the fixed pair in the active language
//   L10n.text(localizedText)     the same for a LocalizedText from a view model
//   L10n.isRussian, L10n.localeName ("en" or "ru")
//   L10n.unreadMessages(n), L10n.chatPreviewAttachments(n), L10n.chatPreviewFiles(n),
//   L10n.chatPreviewAudioFiles(n), L10n.chatPreviewImages(n), L10n.chatPreviewVideos(n), L10n.mediaSelectionCount(n),
//   L10n.attachmentsLeftOut(n, limit),
//   L10n.colorName(key)
// L10n's functions read the active language, so bindings that call them follow a language change.
// `Localization` is the C++ singleton underneath; its message methods take the locale explicitly.

#include "core/theme/theme_settings.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace velmo::l10n {

class Localization : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)
  Q_PROPERTY(bool isRussian READ isRussian NOTIFY languageChanged)

 public:
  // Not default-constructible on purpose: the QML engine then creates its singleton through
  // create(), which hands out the engine's instance.
  explicit Localization(QObject* parent);
  ~Localization() override;

  // The instance of `engine`, created on first use and owned by the engine.
  static Localization* of(QQmlEngine* engine);
  static Localization* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

  const AppLocalizations& catalogue() const { return *_catalogue; }
  QString localeName() const { return _catalogue->localeName(); }
  bool isRussian() const { return _catalogue->isRussian(); }

  // Inputs: the user's choice and the platform's preferred languages (initially the system's
  // UI languages). Under `system` the platform's list decides.
  theme::LanguagePreference languagePreference() const { return _preference; }
  void setLanguagePreference(theme::LanguagePreference preference);
  const QStringList& preferredLanguages() const { return _preferredLanguages; }
  void setPreferredLanguages(const QStringList& languages);

  Q_INVOKABLE QString text(const QString& en, const QString& ru) const { return _catalogue->text(en, ru); }
  // The messages of the catalogue of `localeName` ("en" or "ru"; anything else gives English).
  Q_INVOKABLE QString unreadMessages(qint64 count, const QString& localeName) const;
  Q_INVOKABLE QString chatPreviewAttachments(qint64 count, const QString& localeName) const;
  Q_INVOKABLE QString chatPreviewFiles(qint64 count, const QString& localeName) const;
  Q_INVOKABLE QString chatPreviewAudioFiles(qint64 count, const QString& localeName) const;
  Q_INVOKABLE QString chatPreviewImages(qint64 count, const QString& localeName) const;
  Q_INVOKABLE QString chatPreviewVideos(qint64 count, const QString& localeName) const;
  Q_INVOKABLE QString mediaSelectionCount(qint64 count, const QString& localeName) const;
  Q_INVOKABLE QString attachmentsLeftOut(qint64 count, qint64 limit, const QString& localeName) const;
  Q_INVOKABLE QString colorName(const QString& key, const QString& localeName) const;

 signals:
  void languageChanged();

 private:
  const AppLocalizations& catalogueFor(const QString& localeName) const;
  void reload();

  theme::LanguagePreference _preference = theme::kDefaultLanguagePreference;
  QStringList _preferredLanguages;
  std::unique_ptr<AppLocalizations> _catalogue;
  mutable std::unique_ptr<AppLocalizations> _other;
};

}  // namespace velmo::l10n
