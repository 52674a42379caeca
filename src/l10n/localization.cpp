/*
 * Keeps the active catalogue of one QML engine and serves its messages to C++ and QML. A new user
 * preference or platform language list goes through reload(), which resolves the language, swaps
 * the catalogue if it differs and emits languageChanged(). Message methods name a locale, and
 * catalogueFor() answers with the active catalogue or a second one built on demand.
 */
#include "l10n/localization.h"

#include <QJSEngine>
#include <QLocale>
#include <QQmlEngine>

namespace velmo::l10n {

Localization::Localization(QObject* parent)
    : QObject(parent), _preferredLanguages(QLocale::system().uiLanguages()) {
  // Sets `_catalogue`, which the accessors dereference without a check.
  reload();
}

Localization::~Localization() = default;

Localization* Localization::of(QQmlEngine* engine) {
  if (engine == nullptr) return nullptr;
  // The engine is the parent, so an instance made earlier is among its direct children.
  if (auto* existing = engine->findChild<Localization*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
  return new Localization(engine);
}

Localization* Localization::create(QQmlEngine* qmlEngine, QJSEngine* jsEngine) {
  Q_UNUSED(jsEngine);
  Localization* localization = of(qmlEngine);
  // Keeps the JavaScript garbage collector from deleting an object the engine already owns as its
  // parent.
  QJSEngine::setObjectOwnership(localization, QJSEngine::CppOwnership);
  return localization;
}

void Localization::setLanguagePreference(theme::LanguagePreference preference) {
  if (preference == _preference) return;
  _preference = preference;
  reload();
}

void Localization::setPreferredLanguages(const QStringList& languages) {
  if (languages == _preferredLanguages) return;
  _preferredLanguages = languages;
  reload();
}

void Localization::reload() {
  const QString language = resolveLanguage(theme::forcedLanguageCode(_preference), _preferredLanguages);
  // Different inputs can give the same language: with nothing forced, a list going from "ru-RU" to
  // "ru", "en" stays Russian, and no signal is sent.
  if (_catalogue && _catalogue->localeName() == language) return;
  // This ends references obtained from catalogue(). The signal comes last so that listeners read
  // the new language.
  _catalogue = lookupAppLocalizations(language);
  _other.reset();
  emit languageChanged();
}

const AppLocalizations& Localization::catalogueFor(const QString& localeName) const {
  const QString code = languageCodeOf(localeName);
  if (code == _catalogue->localeName()) return *_catalogue;
  const QString wanted = supportedLanguages().contains(code) ? code : supportedLanguages().first();
  // Checked again after the fallback: "de" becomes "en", which may be the active language.
  if (wanted == _catalogue->localeName()) return *_catalogue;
  // Kept for later calls until reload() drops it; `_other` is mutable so that this const method
  // can fill it.
  if (!_other || _other->localeName() != wanted) _other = lookupAppLocalizations(wanted);
  return *_other;
}

QString Localization::unreadMessages(qint64 count, const QString& localeName) const {
  return catalogueFor(localeName).unreadMessages(count);
}

QString Localization::chatPreviewAttachments(qint64 count, const QString& localeName) const {
  return catalogueFor(localeName).chatPreviewAttachments(count);
}

QString Localization::chatPreviewFiles(qint64 count, const QString& localeName) const {
  return catalogueFor(localeName).chatPreviewFiles(count);
}

QString Localization::chatPreviewAudioFiles(qint64 count, const QString& localeName) const {
  return catalogueFor(localeName).chatPreviewAudioFiles(count);
}

QString Localization::chatPreviewImages(qint64 count, const QString& localeName) const {
  return catalogueFor(localeName).chatPreviewImages(count);
}

QString Localization::chatPreviewVideos(qint64 count, const QString& localeName) const {
  return catalogueFor(localeName).chatPreviewVideos(count);
}

QString Localization::mediaSelectionCount(qint64 count, const QString& localeName) const {
  return catalogueFor(localeName).mediaSelectionCount(count);
}

QString Localization::attachmentsLeftOut(qint64 count, qint64 limit, const QString& localeName) const {
  return catalogueFor(localeName).attachmentsLeftOut(count, limit);
}

QString Localization::colorName(const QString& key, const QString& localeName) const {
  return catalogueFor(localeName).colorName(key);
}

}  // namespace velmo::l10n

#include "moc_localization.cpp"
