#pragma once

// The English and Russian text catalogue.
//
// How texts are picked:
// - Plural and select messages are methods of the catalogue (unreadMessages, chatPreview*,
//   mediaSelectionCount, attachmentsLeftOut, colorName).
// - Every other user-visible text is a fixed English/Russian pair written at the place of use, so
//   both languages always exist side by side:
//     C++:  catalogue.text(u"Saved messages"_s, u"Избранное"_s)
//           or a LocalizedText{en, ru} kept in a view model and shown with catalogue.text(pair)
//     QML:  L10n.tr("Saved messages", "Избранное"), L10n.text(viewModel.someLocalizedText)
//   (import Velmo.L10n; the QML helpers track the active language, so texts switch at once.)
// - C++ reaches the catalogue of a QML engine through Localization::of(engine)->catalogue().

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class PluralRules;
U_NAMESPACE_END

namespace velmo::l10n {

// A fixed pair of texts; shown in Russian when the Russian catalogue is active. In QML it is the
// value type `localizedText` with the properties `en` and `ru`.
struct LocalizedText {
  Q_GADGET
  QML_VALUE_TYPE(localizedText)
  Q_PROPERTY(QString en MEMBER en)
  Q_PROPERTY(QString ru MEMBER ru)

 public:
  QString en;
  QString ru;
  bool operator==(const LocalizedText&) const = default;
};

class AppLocalizations {
 public:
  virtual ~AppLocalizations();
  AppLocalizations(const AppLocalizations&) = delete;
  AppLocalizations& operator=(const AppLocalizations&) = delete;

  // "en" or "ru"; also the locale of the plural rules.
  const QString& localeName() const { return _localeName; }
  bool isRussian() const { return _localeName == QLatin1String("ru"); }

  QString text(const QString& en, const QString& ru) const { return isRussian() ? ru : en; }
  QString text(const LocalizedText& pair) const { return text(pair.en, pair.ru); }

  virtual QString unreadMessages(qint64 count) const = 0;
  virtual QString chatPreviewAttachments(qint64 count) const = 0;
  virtual QString chatPreviewFiles(qint64 count) const = 0;
  virtual QString chatPreviewAudioFiles(qint64 count) const = 0;
  virtual QString chatPreviewImages(qint64 count) const = 0;
  virtual QString chatPreviewVideos(qint64 count) const = 0;
  virtual QString mediaSelectionCount(qint64 count) const = 0;
  // The files a paste or a choice left out beyond the `limit` it takes at a time.
  virtual QString attachmentsLeftOut(qint64 count, qint64 limit) const = 0;
  // "in 3 minutes" / "3 minutes ago" and the same for hours and days.
  enum class TimeUnit { minutes, hours, days };
  virtual QString relativeTime(TimeUnit unit, qint64 count, bool future) const = 0;
  // The name of a preset accent colour; any other key gives the custom-colour text.
  virtual QString colorName(const QString& key) const = 0;

 protected:
  explicit AppLocalizations(QString localeName);

  // The forms of one plural message; "{n}" stands for the count. Forms a language lacks stay empty.
  struct PluralForms {
    std::optional<QString> zero{};
    QString one{};
    QString few{};
    QString many{};
    QString other{};
  };
  // An explicit zero form first, then "one" for exactly 1, then the locale's CLDR category.
  QString plural(qint64 count, const PluralForms& forms) const;

 private:
  QString _localeName;
  std::unique_ptr<icu::PluralRules> _rules;
};

class AppLocalizationsEn final : public AppLocalizations {
 public:
  AppLocalizationsEn();
  QString unreadMessages(qint64 count) const override;
  QString chatPreviewAttachments(qint64 count) const override;
  QString chatPreviewFiles(qint64 count) const override;
  QString chatPreviewAudioFiles(qint64 count) const override;
  QString chatPreviewImages(qint64 count) const override;
  QString chatPreviewVideos(qint64 count) const override;
  QString mediaSelectionCount(qint64 count) const override;
  QString attachmentsLeftOut(qint64 count, qint64 limit) const override;
  QString relativeTime(TimeUnit unit, qint64 count, bool future) const override;
  QString colorName(const QString& key) const override;
};

class AppLocalizationsRu final : public AppLocalizations {
 public:
  AppLocalizationsRu();
  QString unreadMessages(qint64 count) const override;
  QString chatPreviewAttachments(qint64 count) const override;
  QString chatPreviewFiles(qint64 count) const override;
  QString chatPreviewAudioFiles(qint64 count) const override;
  QString chatPreviewImages(qint64 count) const override;
  QString chatPreviewVideos(qint64 count) const override;
  QString mediaSelectionCount(qint64 count) const override;
  QString attachmentsLeftOut(qint64 count, qint64 limit) const override;
  QString relativeTime(TimeUnit unit, qint64 count, bool future) const override;
  QString colorName(const QString& key) const override;
};

// The supported languages, English first.
const QStringList& supportedLanguages();

// The language code of a locale name ("ru-RU", "en_GB", "sr-Latn-RS"): the language subtag,
// lower-cased, with deprecated codes replaced by their current ones ("iw" -> "he").
QString languageCodeOf(const QString& localeName);

// A new catalogue for "en" or "ru" (matched on the language code); ArgumentError naming the
// locale for anything else.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& localeName);

// The language to show: a forced language when given, else the first of the platform's preferred
// languages that is supported, else English.
QString resolveLanguage(const std::optional<QString>& forced, const QStringList& preferredLanguages);

}  // namespace velmo::l10n
