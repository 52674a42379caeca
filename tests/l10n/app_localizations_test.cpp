/*
 * Checks the English and Russian catalogues directly, then the choice of language, then the object
 * that serves the chosen catalogue to QML. The plural tests share one table-driven helper that
 * calls the same catalogue method on both languages. The lookup tests separate two policies:
 * asking for an unsupported locale throws, while resolving a user's preferences falls back to
 * English. The last test loads one QML probe into two engines and follows its bindings through
 * language changes, so its steps depend on the state left by the steps before them.
 */
#include "l10n/app_localizations.h"
#include "l10n/localization.h"

#include "core/errors/errors.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include "core/theme/qml_harness.h"
#include "support/test_support.h"

// In a static build nothing else refers to the plugin, so the linker could drop it and the probe's
// import of Velmo.L10n would fail to resolve.
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

using namespace velmo::l10n;
using velmo::theme::LanguagePreference;

namespace {

// One count with the full text expected in both languages. The English text is read as UTF-8 and
// the Russian as UTF-16, which is why the pointer types differ.
struct PluralRow {
  qint64 count;
  const char* en;
  const char16_t* ru;
};

using Message = QString (AppLocalizations::*)(qint64) const;

// The method is named through the base class but called on both concrete catalogues, so one
// pointer must yield each language's own wording. The trace adds the count to a failure, which
// would otherwise not tell which row broke.
void expectPlurals(Message message, std::initializer_list<PluralRow> rows) {
  const AppLocalizationsEn en;
  const AppLocalizationsRu ru;
  for (const PluralRow& row : rows) {
    SCOPED_TRACE(row.count);
    EXPECT_EQ((en.*message)(row.count), QString::fromUtf8(row.en));
    EXPECT_EQ((ru.*message)(row.count), QString::fromUtf16(row.ru));
  }
}

}  // namespace

// Russian picks its form from the last digits: 1 takes the singular, 2 to 4 the paucal and the
// rest the genitive plural, except that 11 to 14 always take the last. So 21 and 101 read like 1,
// 22 reads like 2, but 111 has 111 % 100 = 11 and reads like 5. Zero bypasses the rule in both
// languages with a sentence of its own.
TEST(AppLocalizations, UnreadMessagesHasAZeroFormAndRussianCldrForms) {
  expectPlurals(&AppLocalizations::unreadMessages,
                {
                    {0, "No unread messages", u"Нет непрочитанных сообщений"},
                    {1, "1 unread message", u"1 непрочитанное сообщение"},
                    {2, "2 unread messages", u"2 непрочитанных сообщения"},
                    {5, "5 unread messages", u"5 непрочитанных сообщений"},
                    {11, "11 unread messages", u"11 непрочитанных сообщений"},
                    {12, "12 unread messages", u"12 непрочитанных сообщений"},
                    {21, "21 unread messages", u"21 непрочитанное сообщение"},
                    {22, "22 unread messages", u"22 непрочитанных сообщения"},
                    {101, "101 unread messages", u"101 непрочитанное сообщение"},
                    {111, "111 unread messages", u"111 непрочитанных сообщений"},
                    {12345, "12345 unread messages", u"12345 непрочитанных сообщений"},  // no grouping
                });
}

// Here zero goes through the ordinary plural rule: English uses its plural, as in "0 files", and
// Russian the same form as for 5. A special zero sentence added to one of these messages would
// fail its first row.
TEST(AppLocalizations, AttachmentCountsHaveNoZeroForm) {
  expectPlurals(&AppLocalizations::chatPreviewFiles, {
                                                         {0, "0 files", u"0 файлов"},
                                                         {1, "1 file", u"1 файл"},
                                                         {2, "2 files", u"2 файла"},
                                                         {5, "5 files", u"5 файлов"},
                                                         {11, "11 files", u"11 файлов"},
                                                         {21, "21 files", u"21 файл"},
                                                         {101, "101 files", u"101 файл"},
                                                     });
  expectPlurals(&AppLocalizations::chatPreviewAttachments, {
                                                               {0, "0 attachments", u"0 вложений"},
                                                               {1, "1 attachment", u"1 вложение"},
                                                               {2, "2 attachments", u"2 вложения"},
                                                               {5, "5 attachments", u"5 вложений"},
                                                               {11, "11 attachments", u"11 вложений"},
                                                               {21, "21 attachments", u"21 вложение"},
                                                               {101, "101 attachments", u"101 вложение"},
                                                           });
  expectPlurals(&AppLocalizations::chatPreviewAudioFiles, {
                                                              {0, "0 audio files", u"0 аудиофайлов"},
                                                              {1, "1 audio file", u"1 аудиофайл"},
                                                              {2, "2 audio files", u"2 аудиофайла"},
                                                              {5, "5 audio files", u"5 аудиофайлов"},
                                                              {11, "11 audio files", u"11 аудиофайлов"},
                                                              {21, "21 audio files", u"21 аудиофайл"},
                                                              {101, "101 audio files", u"101 аудиофайл"},
                                                          });
  expectPlurals(&AppLocalizations::chatPreviewImages, {
                                                          {0, "0 images", u"0 изображений"},
                                                          {1, "1 image", u"1 изображение"},
                                                          {2, "2 images", u"2 изображения"},
                                                          {5, "5 images", u"5 изображений"},
                                                          {11, "11 images", u"11 изображений"},
                                                          {21, "21 images", u"21 изображение"},
                                                          {101, "101 images", u"101 изображение"},
                                                      });
  // The Russian noun does not decline, so its rows differ in the number alone, while English still
  // has to tell 1 from the rest.
  expectPlurals(&AppLocalizations::chatPreviewVideos, {
                                                          {0, "0 videos", u"0 видео"},
                                                          {1, "1 video", u"1 видео"},
                                                          {2, "2 videos", u"2 видео"},
                                                          {5, "5 videos", u"5 видео"},
                                                          {21, "21 videos", u"21 видео"},
                                                      });
  // In Russian the verb comes before the number and stays the same for all counts; the noun alone
  // changes. The row for 3 adds a second count in the 2 to 4 group.
  expectPlurals(&AppLocalizations::mediaSelectionCount,
                {
                    {0, "0 attachments selected", u"Выбрано 0 вложений"},
                    {1, "1 attachment selected", u"Выбрано 1 вложение"},
                    {2, "2 attachments selected", u"Выбрано 2 вложения"},
                    {3, "3 attachments selected", u"Выбрано 3 вложения"},
                    {5, "5 attachments selected", u"Выбрано 5 вложений"},
                    {11, "11 attachments selected", u"Выбрано 11 вложений"},
                    {21, "21 attachments selected", u"Выбрано 21 вложение"},
                    {101, "101 attachments selected", u"Выбрано 101 вложение"},
                });
}

// Keys are matched exactly. The unknown "cyan", the empty key and the capitalised "Lavender" all
// end in the same text as the explicit "other" key, so an unrecognised key gives a readable name
// instead of an error.
TEST(AppLocalizations, ColorNamesFallBackToTheCustomColour) {
  struct Row {
    const char* key;
    const char* en;
    const char16_t* ru;
  };
  const Row rows[] = {
      {"lavender", "Lavender", u"Лаванда"}, {"lilac", "Lilac", u"Сирень"},    {"orchid", "Orchid", u"Орхидея"},
      {"mauve", "Mauve", u"Лиловый"},       {"rose", "Rose", u"Роза"},        {"coral", "Coral", u"Коралл"},
      {"peach", "Peach", u"Персик"},        {"amber", "Amber", u"Янтарь"},    {"gold", "Gold", u"Золотистый"},
      {"lime", "Lime", u"Лайм"},            {"sage", "Sage", u"Шалфей"},      {"mint", "Mint", u"Мята"},
      {"teal", "Teal", u"Бирюза"},          {"sky", "Sky", u"Небесный"},      {"blue", "Blue", u"Голубой"},
      {"indigo", "Indigo", u"Индиго"},      {"other", "Custom color", u"Свой цвет"},
      {"cyan", "Custom color", u"Свой цвет"}, {"", "Custom color", u"Свой цвет"},
      {"Lavender", "Custom color", u"Свой цвет"},
  };
  const AppLocalizationsEn en;
  const AppLocalizationsRu ru;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(en.colorName(QString::fromLatin1(row.key)), QString::fromLatin1(row.en));
    EXPECT_EQ(ru.colorName(QString::fromLatin1(row.key)), QString::fromUtf16(row.ru));
  }
}

// A pair is given English first and Russian second, whether it comes as a LocalizedText or as two
// separate strings. Swapping the order would show each user the other language.
TEST(AppLocalizations, FixedPairsFollowTheCatalogue) {
  const AppLocalizationsEn en;
  const AppLocalizationsRu ru;
  EXPECT_EQ(en.localeName(), QStringLiteral("en"));
  EXPECT_EQ(ru.localeName(), QStringLiteral("ru"));
  EXPECT_FALSE(en.isRussian());
  EXPECT_TRUE(ru.isRussian());
  const LocalizedText retry{QStringLiteral("Try again"), QStringLiteral("Повторить")};
  EXPECT_EQ(en.text(retry), QStringLiteral("Try again"));
  EXPECT_EQ(ru.text(retry), QStringLiteral("Повторить"));
  EXPECT_EQ(ru.text(QStringLiteral("Chats"), QStringLiteral("Чаты")), QStringLiteral("Чаты"));
}

// Letter case is ignored, and a region or encoding after a hyphen or underscore is dropped:
// "EN-us" gives en and "ru_RU.UTF-8" gives ru. The code must match as a whole, so "english" is
// refused although it begins with en.
TEST(AppLocalizations, LookupMatchesTheLanguageCodeOnly) {
  const std::pair<const char*, const char*> supported[] = {
      {"en", "en"}, {"ru", "ru"}, {"ru-RU", "ru"}, {"en_GB", "en"}, {"EN-us", "en"}, {"ru_RU.UTF-8", "ru"},
  };
  for (const auto& [locale, expected] : supported) {
    EXPECT_EQ(lookupAppLocalizations(QString::fromLatin1(locale))->localeName(), QString::fromLatin1(expected));
  }
  for (const char* locale : {"de", "", "uk-UA", "english"}) {
    SCOPED_TRACE(locale);
    try {
      lookupAppLocalizations(QString::fromLatin1(locale));
      // Reached when the lookup returns normally. Without it a locale accepted by mistake would
      // pass unnoticed, since the expectations below run inside the handler.
      ADD_FAILURE() << "found a catalogue";
    } catch (const velmo::ArgumentError& e) {
      // The error carries the locale as the caller wrote it, so "uk-UA" is reported whole and not
      // as the bare code. The message quotes it too, which keeps even the empty locale visible.
      EXPECT_EQ(e.value(), QString::fromLatin1(locale));
      EXPECT_TRUE(e.message().contains(QStringLiteral("\"%1\"").arg(QString::fromLatin1(locale))));
    }
  }
  EXPECT_EQ(supportedLanguages(), (QStringList{QStringLiteral("en"), QStringLiteral("ru")}));
}

// A forced language wins over the platform's list. Without one the list is walked in order and
// unsupported entries are skipped, so de-DE followed by ru-RU gives ru. An empty list, or one with
// nothing supported, gives en and does not throw as the direct lookup does.
TEST(AppLocalizations, LanguageComesFromTheChoiceThenThePlatformThenEnglish) {
  struct Case {
    const char* name;
    // No value means that the user has not forced a language and the preferred list decides.
    std::optional<QString> forced;
    QStringList preferred;
    const char* expected;
  };
  const Case cases[] = {
      {"forced Russian", QStringLiteral("ru"), {QStringLiteral("en-US")}, "ru"},
      {"forced English", QStringLiteral("en"), {QStringLiteral("ru-RU")}, "en"},
      {"German then Russian", std::nullopt, {QStringLiteral("de-DE"), QStringLiteral("ru-RU")}, "ru"},
      {"German alone", std::nullopt, {QStringLiteral("de")}, "en"},
      {"nothing preferred", std::nullopt, {}, "en"},
      {"first supported wins", std::nullopt, {QStringLiteral("en-GB"), QStringLiteral("ru")}, "en"},
      {"region and script ignored", std::nullopt, {QStringLiteral("ru_Cyrl_RU")}, "ru"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveLanguage(c.forced, c.preferred), QString::fromLatin1(c.expected)) << c.name;
  }
  EXPECT_EQ(languageCodeOf(QStringLiteral("iw-IL")), QStringLiteral("he"));  // deprecated codes are replaced
  // The script and the region are both dropped. The result need not be a supported language:
  // neither sr nor he has a catalogue here.
  EXPECT_EQ(languageCodeOf(QStringLiteral("sr-Latn-RS")), QStringLiteral("sr"));
}

// The language belongs to an engine, not to the process: two engines in one program show different
// languages at the same time, and changing one must leave the other alone.
TEST(Localization, EachEngineHasItsOwnCatalogueAndQmlFollowsTheLanguage) {
  velmo::test::QmlHarness first;
  velmo::test::QmlHarness second;
  Localization* a = Localization::of(&first.engine());
  Localization* b = Localization::of(&second.engine());
  // If both engines shared one object, the settings below would overwrite each other and the later
  // checks would mean nothing, so the test stops here.
  ASSERT_NE(a, b);
  a->setPreferredLanguages({QStringLiteral("de-DE"), QStringLiteral("ru-RU")});
  b->setLanguagePreference(LanguagePreference::english);
  EXPECT_EQ(a->localeName(), QStringLiteral("ru"));  // system choice: the platform's list decides
  EXPECT_EQ(b->localeName(), QStringLiteral("en"));
  EXPECT_EQ(a->catalogue().unreadMessages(3), QStringLiteral("3 непрочитанных сообщения"));

  // Each property is a binding, so it shows whether QML reevaluates after a language change and
  // not just whether the first value is right. The pair starts undefined, and fromModel guards
  // against that by staying empty until the test sets it.
  const QByteArray probe = R"(
import QtQml
import Velmo.L10n
QtObject {
    property var pair
    property string title: L10n.tr("Chats", "Чаты")
    property string unread: L10n.unreadMessages(21)
    property string files: L10n.chatPreviewFiles(0)
    property string colour: L10n.colorName("sky")
    property string fromModel: pair ? L10n.text(pair) : ""
    property bool russian: L10n.isRussian
}
)";
  // Both probes are loaded before the assertion, so a failure prints the warnings of both engines.
  auto inFirst = first.load(probe);
  auto inSecond = second.load(probe);
  ASSERT_TRUE(inFirst && inSecond) << first.warningText().toStdString() << second.warningText().toStdString();
  // Setting the pair from C++ must trigger the fromModel binding, as when a model hands QML a text
  // in both languages.
  inFirst->setProperty("pair", QVariant::fromValue(LocalizedText{QStringLiteral("Saved"), QStringLiteral("Избранное")}));
  EXPECT_EQ(inFirst->property("title").toString(), QStringLiteral("Чаты"));
  EXPECT_EQ(inFirst->property("unread").toString(), QStringLiteral("21 непрочитанное сообщение"));
  EXPECT_EQ(inFirst->property("files").toString(), QStringLiteral("0 файлов"));
  EXPECT_EQ(inFirst->property("colour").toString(), QStringLiteral("Небесный"));
  EXPECT_EQ(inFirst->property("fromModel").toString(), QStringLiteral("Избранное"));
  EXPECT_EQ(inSecond->property("title").toString(), QStringLiteral("Chats"));
  EXPECT_EQ(inSecond->property("unread").toString(), QStringLiteral("21 unread messages"));

  // A language change rewrites every text at once, plural and select messages included.
  QSignalSpy changed(a, &Localization::languageChanged);
  // The spy was created after the first setup, so its count starts at zero here and the move from
  // Russian to English must add exactly one signal.
  a->setLanguagePreference(LanguagePreference::english);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(inFirst->property("russian").toBool());
  EXPECT_EQ(inFirst->property("title").toString(), QStringLiteral("Chats"));
  EXPECT_EQ(inFirst->property("unread").toString(), QStringLiteral("21 unread messages"));
  EXPECT_EQ(inFirst->property("files").toString(), QStringLiteral("0 files"));
  EXPECT_EQ(inFirst->property("colour").toString(), QStringLiteral("Sky"));
  EXPECT_EQ(inFirst->property("fromModel").toString(), QStringLiteral("Saved"));
  // Choosing the current language again changes nothing and must not signal; a needless signal
  // would make the bindings run again for the same texts.
  a->setLanguagePreference(LanguagePreference::english);
  a->setPreferredLanguages({QStringLiteral("ru")});  // a forced language ignores the platform
  EXPECT_EQ(changed.count(), 1);
  // Giving up the forced language lets the platform's list decide again. It now holds ru, so the
  // texts return to Russian and the count goes from 1 to 2.
  a->setLanguagePreference(LanguagePreference::system);
  EXPECT_EQ(inFirst->property("title").toString(), QStringLiteral("Чаты"));
  EXPECT_EQ(changed.count(), 2);

  // A failing QML binding reports a warning and does not throw, so errors raised during the
  // switches above would show up here.
  EXPECT_TRUE(first.warnings().isEmpty()) << first.warningText().toStdString();
  EXPECT_TRUE(second.warnings().isEmpty()) << second.warningText().toStdString();
}
