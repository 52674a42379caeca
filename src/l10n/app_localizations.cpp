/*
 * Picks the language to show and builds its count-dependent messages in English or Russian. A
 * message method hands its word forms to plural(), which chooses one by the count and the locale's
 * ICU plural rules and has fill() write the number in; some methods then add a prefix, a suffix or
 * a limit. Colour names skip this and come from one table that both languages share. To choose a
 * language, languageCodeOf() reduces a locale name to its code, resolveLanguage() settles on a
 * supported code and lookupAppLocalizations() builds its catalogue.
 */
#include "l10n/app_localizations.h"

#include "core/errors/errors.h"

#include <QHash>
#include <QRegularExpression>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

namespace velmo::l10n {

namespace {

QString number(qint64 count) { return QString::number(count); }  // plain digits, no grouping

QString fill(const QString& form, qint64 count) {
  QString text = form;
  return text.replace(QStringLiteral("{n}"), number(count));
}

// One preset colour in both languages. `en` is decoded as Latin-1 and `ru` as null-terminated
// UTF-16, so new entries must fit those encodings.
struct ColorNames {
  const char* key;
  const char* en;
  const char16_t* ru;
};

constexpr ColorNames kColorNames[] = {
    {"lavender", "Lavender", u"Лаванда"}, {"lilac", "Lilac", u"Сирень"},
    {"orchid", "Orchid", u"Орхидея"},     {"mauve", "Mauve", u"Лиловый"},
    {"rose", "Rose", u"Роза"},            {"coral", "Coral", u"Коралл"},
    {"peach", "Peach", u"Персик"},        {"amber", "Amber", u"Янтарь"},
    {"gold", "Gold", u"Золотистый"},      {"lime", "Lime", u"Лайм"},
    {"sage", "Sage", u"Шалфей"},          {"mint", "Mint", u"Мята"},
    {"teal", "Teal", u"Бирюза"},          {"sky", "Sky", u"Небесный"},
    {"blue", "Blue", u"Голубой"},         {"indigo", "Indigo", u"Индиго"},
};

// The match is exact and case-sensitive: "rose" is found, "Rose" is not. The result points into
// the constant table, so nobody has to free it.
const ColorNames* findColor(const QString& key) {
  for (const ColorNames& entry : kColorNames) {
    if (key == QLatin1String(entry.key)) return &entry;
  }
  return nullptr;
}

}  // namespace

// An ICU failure leaves `_rules` null instead of failing the construction; plural() then uses
// `other` for counts its zero and exact-one steps have not taken.
AppLocalizations::AppLocalizations(QString localeName) : _localeName(std::move(localeName)) {
  UErrorCode status = U_ZERO_ERROR;
  _rules.reset(icu::PluralRules::forLocale(icu::Locale(_localeName.toLatin1().constData()), status));
  if (U_FAILURE(status)) _rules.reset();
}

// Defined here, where plurrule.h is included: the header only forward-declares icu::PluralRules,
// and unique_ptr needs the complete type to delete it.
AppLocalizations::~AppLocalizations() = default;

// Russian shows why ICU is asked for a category: 21 gives "one" (21 файл), 22 gives "few" (22
// файла), while 11 and 25 give "many" (25 файлов).
QString AppLocalizations::plural(qint64 count, const PluralForms& forms) const {
  if (count == 0 && forms.zero) return fill(*forms.zero, count);
  // Skips the ICU lookup and also the empty check below, so each message has to supply `one`.
  if (count == 1) return fill(forms.one, count);
  QString category = QStringLiteral("other");
  if (_rules) {
    const icu::UnicodeString keyword = _rules->select(double(count));
    category = QString::fromUtf16(reinterpret_cast<const char16_t*>(keyword.getBuffer()), keyword.length());
  }
  // Starts from `other` and moves to a named form only if the language filled it in, so `other`
  // must have text in each message.
  const QString* form = &forms.other;
  if (category == QLatin1String("one") && !forms.one.isEmpty()) form = &forms.one;
  if (category == QLatin1String("few") && !forms.few.isEmpty()) form = &forms.few;
  if (category == QLatin1String("many") && !forms.many.isEmpty()) form = &forms.many;
  return fill(*form, count);
}

// English

AppLocalizationsEn::AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}

// The fixed "1" in `one` works because, from 0 up, English puts only the count 1 in that category.
// The Russian form needs "{n}" there.
QString AppLocalizationsEn::unreadMessages(qint64 count) const {
  return plural(count, {.zero = QStringLiteral("No unread messages"),
                        .one = QStringLiteral("1 unread message"),
                        .other = QStringLiteral("{n} unread messages")});
}

QString AppLocalizationsEn::chatPreviewAttachments(qint64 count) const {
  return plural(count, {.one = QStringLiteral("{n} attachment"), .other = QStringLiteral("{n} attachments")});
}

QString AppLocalizationsEn::chatPreviewFiles(qint64 count) const {
  return plural(count, {.one = QStringLiteral("{n} file"), .other = QStringLiteral("{n} files")});
}

QString AppLocalizationsEn::chatPreviewAudioFiles(qint64 count) const {
  return plural(count, {.one = QStringLiteral("{n} audio file"), .other = QStringLiteral("{n} audio files")});
}

QString AppLocalizationsEn::chatPreviewImages(qint64 count) const {
  return plural(count, {.one = QStringLiteral("{n} image"), .other = QStringLiteral("{n} images")});
}

QString AppLocalizationsEn::chatPreviewVideos(qint64 count) const {
  return plural(count, {.one = QStringLiteral("{n} video"), .other = QStringLiteral("{n} videos")});
}

QString AppLocalizationsEn::mediaSelectionCount(qint64 count) const {
  return plural(count, {.one = QStringLiteral("{n} attachment selected"),
                        .other = QStringLiteral("{n} attachments selected")});
}

// plural() fills only "{n}", so "{limit}" is still in the text afterwards and is replaced here.
// The word form follows `count`, not `limit`.
QString AppLocalizationsEn::attachmentsLeftOut(qint64 count, qint64 limit) const {
  return plural(count, {.one = QStringLiteral("{n} file was left out: at most {limit} files are added at a time."),
                        .other = QStringLiteral("{n} files were left out: at most {limit} files are added at a time.")})
      .replace(QStringLiteral("{limit}"), QString::number(limit));
}

// The direction comes from `future`, not from the sign of `count`: 3 hours with `future` false
// gives "3 hours ago".
QString AppLocalizationsEn::relativeTime(TimeUnit unit, qint64 count, bool future) const {
  switch (unit) {
    case TimeUnit::minutes:
      return future ? plural(count, {.one = QStringLiteral("in {n} minute"), .other = QStringLiteral("in {n} minutes")})
                    : plural(count, {.one = QStringLiteral("{n} minute ago"), .other = QStringLiteral("{n} minutes ago")});
    case TimeUnit::hours:
      return future ? plural(count, {.one = QStringLiteral("in {n} hour"), .other = QStringLiteral("in {n} hours")})
                    : plural(count, {.one = QStringLiteral("{n} hour ago"), .other = QStringLiteral("{n} hours ago")});
    case TimeUnit::days:
      break;
  }
  return future ? plural(count, {.one = QStringLiteral("in {n} day"), .other = QStringLiteral("in {n} days")})
                : plural(count, {.one = QStringLiteral("{n} day ago"), .other = QStringLiteral("{n} days ago")});
}

QString AppLocalizationsEn::colorName(const QString& key) const {
  if (const ColorNames* entry = findColor(key)) return QString::fromLatin1(entry->en);
  return QStringLiteral("Custom color");
}

// Russian

AppLocalizationsRu::AppLocalizationsRu() : AppLocalizations(QStringLiteral("ru")) {}

// `one` carries "{n}" because Russian also uses it for 21, 31 and 101. The ICU rules put whole
// numbers in one, few or many, so `other` serves when the rules could not be loaded.
QString AppLocalizationsRu::unreadMessages(qint64 count) const {
  return plural(count, {.zero = QStringLiteral("Нет непрочитанных сообщений"),
                        .one = QStringLiteral("{n} непрочитанное сообщение"),
                        .few = QStringLiteral("{n} непрочитанных сообщения"),
                        .many = QStringLiteral("{n} непрочитанных сообщений"),
                        .other = QStringLiteral("{n} непрочитанного сообщения")});
}

QString AppLocalizationsRu::chatPreviewAttachments(qint64 count) const {
  return plural(count, {.one = QStringLiteral("{n} вложение"),
                        .few = QStringLiteral("{n} вложения"),
                        .many = QStringLiteral("{n} вложений"),
                        .other = QStringLiteral("{n} вложения")});
}

QString AppLocalizationsRu::chatPreviewFiles(qint64 count) const {
  return plural(count, {.one = QStringLiteral("{n} файл"),
                        .few = QStringLiteral("{n} файла"),
                        .many = QStringLiteral("{n} файлов"),
                        .other = QStringLiteral("{n} файла")});
}

QString AppLocalizationsRu::chatPreviewAudioFiles(qint64 count) const {
  return plural(count, {.one = QStringLiteral("{n} аудиофайл"),
                        .few = QStringLiteral("{n} аудиофайла"),
                        .many = QStringLiteral("{n} аудиофайлов"),
                        .other = QStringLiteral("{n} аудиофайла")});
}

QString AppLocalizationsRu::chatPreviewImages(qint64 count) const {
  return plural(count, {.one = QStringLiteral("{n} изображение"),
                        .few = QStringLiteral("{n} изображения"),
                        .many = QStringLiteral("{n} изображений"),
                        .other = QStringLiteral("{n} изображения")});
}

QString AppLocalizationsRu::chatPreviewVideos(qint64 count) const {
  // "видео" does not inflect.
  const QString form = QStringLiteral("{n} видео");
  // Filling `other` alone would not do: a count of 1 takes `one` without checking that it has
  // text.
  return plural(count, {.one = form, .few = form, .many = form, .other = form});
}

// "Выбрано" is the same for all counts, so it stays outside the forms: 5 gives "Выбрано 5
// вложений".
QString AppLocalizationsRu::mediaSelectionCount(qint64 count) const {
  return QStringLiteral("Выбрано ") + plural(count, {.one = QStringLiteral("{n} вложение"),
                                                      .few = QStringLiteral("{n} вложения"),
                                                      .many = QStringLiteral("{n} вложений"),
                                                      .other = QStringLiteral("{n} вложения")});
}

// The verb changes with the count and so belongs to each form: 21 gives "21 файл не добавлен", 5
// gives "5 файлов не добавлены". The clause about the limit does not vary and is appended once.
QString AppLocalizationsRu::attachmentsLeftOut(qint64 count, qint64 limit) const {
  const QString rest = QStringLiteral(": за один раз добавляется не больше {limit} файлов.");
  QString text = plural(count, {.one = QStringLiteral("{n} файл не добавлен"),
                                 .few = QStringLiteral("{n} файла не добавлены"),
                                 .many = QStringLiteral("{n} файлов не добавлены"),
                                 .other = QStringLiteral("{n} файла не добавлены")});
  text += rest;
  return text.replace(QStringLiteral("{limit}"), QString::number(limit));
}

// One set of forms serves both directions, because "через" and "назад" take the same case: 21
// minutes gives "через 21 минуту" or "21 минуту назад".
QString AppLocalizationsRu::relativeTime(TimeUnit unit, qint64 count, bool future) const {
  PluralForms forms;
  switch (unit) {
    case TimeUnit::minutes:
      forms = {.one = QStringLiteral("{n} минуту"), .few = QStringLiteral("{n} минуты"),
               .many = QStringLiteral("{n} минут"), .other = QStringLiteral("{n} минуты")};
      break;
    case TimeUnit::hours:
      forms = {.one = QStringLiteral("{n} час"), .few = QStringLiteral("{n} часа"),
               .many = QStringLiteral("{n} часов"), .other = QStringLiteral("{n} часа")};
      break;
    case TimeUnit::days:
      forms = {.one = QStringLiteral("{n} день"), .few = QStringLiteral("{n} дня"),
               .many = QStringLiteral("{n} дней"), .other = QStringLiteral("{n} дня")};
      break;
  }
  const QString amount = plural(count, forms);
  return future ? QStringLiteral("через ") + amount : amount + QStringLiteral(" назад");
}

QString AppLocalizationsRu::colorName(const QString& key) const {
  if (const ColorNames* entry = findColor(key)) return QString::fromUtf16(entry->ru);
  return QStringLiteral("Свой цвет");
}

// Locale choice

const QStringList& supportedLanguages() {
  // The order matters, as resolveLanguage() falls back to the first entry. Each code listed here
  // also needs a branch in lookupAppLocalizations(), which throws otherwise.
  static const QStringList languages{QStringLiteral("en"), QStringLiteral("ru")};
  return languages;
}

// Trims, cuts at the first separator, then lower-cases: "ru_RU.UTF-8" gives "ru", and an empty
// name gives an empty code. Whether the language is supported is left to the caller.
QString languageCodeOf(const QString& localeName) {
  static const QRegularExpression separator(QStringLiteral("[-_.@]"));
  const QString code = localeName.trimmed().section(separator, 0, 0).toLower();
  // ISO 639 codes that were withdrawn in favour of newer ones.
  static const QHash<QString, QString> replaced{
      {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
      {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
      {QStringLiteral("mo"), QStringLiteral("ro")},
  };
  return replaced.value(code, code);
}

// Regional names work too, so "en-GB" gives the English catalogue. The error quotes the name as it
// was passed, not the reduced code.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& localeName) {
  const QString code = languageCodeOf(localeName);
  if (code == QLatin1String("en")) return std::make_unique<AppLocalizationsEn>();
  if (code == QLatin1String("ru")) return std::make_unique<AppLocalizationsRu>();
  throw ArgumentError(QStringLiteral("Unsupported locale \"%1\": the catalogue has English and Russian only")
                          .arg(localeName),
                      QStringLiteral("locale"), localeName);
}

// An unsupported forced language is not an error but falls through to the list: forced "de" with
// "fr-FR", "ru-RU", "en-US" gives "ru". The result is always one of supportedLanguages().
QString resolveLanguage(const std::optional<QString>& forced, const QStringList& preferredLanguages) {
  if (forced) {
    const QString code = languageCodeOf(*forced);
    if (supportedLanguages().contains(code)) return code;
  }
  for (const QString& preferred : preferredLanguages) {
    const QString code = languageCodeOf(preferred);
    if (supportedLanguages().contains(code)) return code;
  }
  return supportedLanguages().first();
}

}  // namespace velmo::l10n

#include "moc_app_localizations.cpp"
