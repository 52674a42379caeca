/*
 * Holds the file-backed preferences and their fake to one contract, then tests what is particular
 * to each. The typed tests build a new store from a factory and reach it only through the
 * Preferences interface, awaiting each task before the next so that reads see earlier writes. The
 * contract treats a value as text that the typed getters parse strictly, with nullopt for anything
 * missing or unparsable. The later tests read the INI file directly, provoke a failed write and
 * drive the fake's switchable failure.
 */
#include "core/platform/preferences.h"

#include "core/errors/errors.h"
#include "await_task.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <limits>
#include <memory>

namespace velmo::platform {
namespace {

using test_helpers::awaitTask;

// One fixture per implementation, so that the fake is held to the same contract as the real one.
struct RealPreferences {
  // Owned by the factory, so each test of the real store gets its own folder, removed when the
  // factory is destroyed.
  QTemporaryDir dir;
  // The prefs folder does not exist yet, so the store has to create it before its first value can
  // be saved.
  std::unique_ptr<Preferences> make() { return std::make_unique<PlatformPreferences>(dir.filePath("prefs/preferences.ini")); }
};
struct FakePrefs {
  std::unique_ptr<Preferences> make() { return std::make_unique<FakePreferences>(); }
};

template <typename Factory>
class PreferencesContractTest : public ::testing::Test {
 protected:
  // Declared before prefs, so it is built first and destroyed last; the temporary folder therefore
  // outlives the store that writes into it.
  Factory factory;
  std::unique_ptr<Preferences> prefs = factory.make();
};

using PreferenceImplementations = ::testing::Types<RealPreferences, FakePrefs>;
TYPED_TEST_SUITE(PreferencesContractTest, PreferenceImplementations);

TYPED_TEST(PreferencesContractTest, MissingKeysReadAsAbsent) {
  Preferences& p = *this->prefs;
  EXPECT_EQ(awaitTask(p.getString("settings.theme.mode")), std::nullopt);
  EXPECT_EQ(awaitTask(p.getBool("settings.theme.mode")), std::nullopt);
  EXPECT_EQ(awaitTask(p.getInt("settings.theme.mode")), std::nullopt);
  // Removing what is not there is fine.
  EXPECT_NO_THROW(awaitTask(p.remove("settings.theme.mode")));
}

TYPED_TEST(PreferencesContractTest, StringsRoundTripExactly) {
  Preferences& p = *this->prefs;
  // Texts that an INI format could alter: outer spaces, separators, quotes, line breaks and a
  // leading @, which QSettings uses to mark encoded values. The last two look like a bool and a
  // number but must come back as the same text.
  const QString values[] = {
      "dark",
      "",
      "  padded  ",
      "a, b, c",  // INI files would read this back as a list
      "semi;colon = equals # hash",
      "\"quoted\" and 'single'",
      "@Variant(garbage)",
      "@",
      "line one\nline two\ttab\\backslash",
      QString::fromUtf8("Привет, мир 🙂"),
      QString::fromUtf8("{\"version\":1,\"limit\":[1,2]}"),
      "true",
      "42",
  };
  int i = 0;
  for (const QString& value : values) {
    SCOPED_TRACE(value.toStdString());
    // A separate key per value, settings.value.0 to settings.value.12, lets the second loop notice
    // a write that damaged an earlier entry.
    const QString key = QStringLiteral("settings.value.%1").arg(i++);
    awaitTask(p.setString(key, value));
    EXPECT_EQ(awaitTask(p.getString(key)), value);
  }
  // Every earlier value is still there after the later writes.
  i = 0;
  for (const QString& value : values) {
    EXPECT_EQ(awaitTask(p.getString(QStringLiteral("settings.value.%1").arg(i++))), value);
  }
}

TYPED_TEST(PreferencesContractTest, TypedValuesRoundTripAndReadAcrossTypes) {
  Preferences& p = *this->prefs;
  // Five billion does not fit in 32 bits, and the two limits catch a detour through a
  // floating-point type, which cannot hold the maximum exactly.
  const qint64 ints[] = {0, -1, 1, 5'000'000'000LL, std::numeric_limits<qint64>::max(),
                         std::numeric_limits<qint64>::min()};
  for (qint64 value : ints) {
    SCOPED_TRACE(value);
    awaitTask(p.setInt("settings.storage.limit", value));
    EXPECT_EQ(awaitTask(p.getInt("settings.storage.limit")), value);
    EXPECT_EQ(awaitTask(p.getString("settings.storage.limit")), QString::number(value));
    // Even 0 and 1 do not count as booleans; the bool loop below checks the reverse, that true
    // does not read as 1.
    EXPECT_EQ(awaitTask(p.getBool("settings.storage.limit")), std::nullopt);
  }
  for (bool value : {true, false}) {
    SCOPED_TRACE(value);
    awaitTask(p.setBool("settings.notifications.enabled", value));
    EXPECT_EQ(awaitTask(p.getBool("settings.notifications.enabled")), value);
    EXPECT_EQ(awaitTask(p.getString("settings.notifications.enabled")), value ? "true" : "false");
    EXPECT_EQ(awaitTask(p.getInt("settings.notifications.enabled")), std::nullopt);
  }
  // A text that parses reads under the typed getters; one that does not reads as absent.
  struct Case {
    const char* text;
    std::optional<bool> asBool;
    std::optional<qint64> asInt;
  };
  // Parsing is strict: TRUE fails because only lower case counts, 12abc because the whole text
  // must be a number, and the twenty-digit value because it exceeds the qint64 maximum and must
  // read as absent, not clamped.
  const Case cases[] = {
      {"true", true, std::nullopt}, {"false", false, std::nullopt}, {"TRUE", std::nullopt, std::nullopt},
      {"12", std::nullopt, 12},     {"-7", std::nullopt, -7},       {"1.5", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt}, {"12abc", std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The same key is reused, so a row expecting nullopt also shows that nothing of the previous
    // row's value is left.
    awaitTask(p.setString("settings.mixed", QString::fromLatin1(c.text)));
    EXPECT_EQ(awaitTask(p.getBool("settings.mixed")), c.asBool);
    EXPECT_EQ(awaitTask(p.getInt("settings.mixed")), c.asInt);
  }
}

TYPED_TEST(PreferencesContractTest, OverwriteAndRemoveTouchOnlyTheirKey) {
  Preferences& p = *this->prefs;
  awaitTask(p.setString("settings.theme.mode", "dark"));
  awaitTask(p.setString("settings.language", "ru"));
  awaitTask(p.setString("settings.theme.mode", "light"));
  EXPECT_EQ(awaitTask(p.getString("settings.theme.mode")), "light");

  awaitTask(p.remove("settings.theme.mode"));
  EXPECT_EQ(awaitTask(p.getString("settings.theme.mode")), std::nullopt);
  EXPECT_EQ(awaitTask(p.getString("settings.language")), "ru");

  // A removed key can be written again.
  awaitTask(p.setBool("settings.theme.mode", true));
  EXPECT_EQ(awaitTask(p.getBool("settings.theme.mode")), true);
}

// Reads with an empty key throw as well; they do not answer nullopt as they would for a missing
// key.
TYPED_TEST(PreferencesContractTest, EmptyKeyIsRefused) {
  Preferences& p = *this->prefs;
  EXPECT_THROW(awaitTask(p.getString("")), ArgumentError);
  EXPECT_THROW(awaitTask(p.getBool("")), ArgumentError);
  EXPECT_THROW(awaitTask(p.getInt("")), ArgumentError);
  EXPECT_THROW(awaitTask(p.setString("", "x")), ArgumentError);
  EXPECT_THROW(awaitTask(p.setBool("", true)), ArgumentError);
  EXPECT_THROW(awaitTask(p.setInt("", 1)), ArgumentError);
  EXPECT_THROW(awaitTask(p.remove("")), ArgumentError);
}

TEST(PlatformPreferencesTest, ValuesReachTheIniFileAtOnceAndSurviveANewInstance) {
  QTemporaryDir dir;
  const QString path = dir.filePath("config/preferences.ini");
  {
    // The inner scope destroys this instance before the second one opens the same path, so the
    // later reads depend on what the file holds.
    PlatformPreferences prefs(path);
    EXPECT_EQ(prefs.filePath(), path);
    awaitTask(prefs.setString("settings.theme.mode", "dark"));
    awaitTask(prefs.setInt("settings.storage.cache.limit", 1024));
    awaitTask(prefs.setString("settings.to.remove", "x"));
    awaitTask(prefs.remove("settings.to.remove"));

    // Written through, not only cached: the file holds the values while the object lives.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Looks for the raw line, so this also fixes the stored form: the dotted key as it is and a
    // simple value without quotes.
    EXPECT_TRUE(text.contains("settings.theme.mode=dark")) << text.constData();
    EXPECT_TRUE(text.contains("settings.storage.cache.limit=1024")) << text.constData();
    EXPECT_FALSE(text.contains("settings.to.remove")) << text.constData();
  }
  PlatformPreferences again(path);
  EXPECT_EQ(awaitTask(again.getString("settings.theme.mode")), "dark");
  EXPECT_EQ(awaitTask(again.getInt("settings.storage.cache.limit")), 1024);
  EXPECT_EQ(awaitTask(again.getString("settings.to.remove")), std::nullopt);
}

TEST(PlatformPreferencesTest, AFailedWriteIsReportedNotSwallowed) {
  QTemporaryDir dir;
  // A regular file where the directory of the INI file would have to be.
  QFile blocker(dir.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Construction has to succeed even though the path is unusable; it stands outside the try block,
  // and the error is expected from the write.
  PlatformPreferences prefs(dir.filePath("blocker/preferences.ini"));
  try {
    awaitTask(prefs.setString("settings.theme.mode", "dark"));
    // Reached only if the write did not throw. The path is checked below as well as the message,
    // so the error must name the preferences file.
    FAIL() << "expected a FileSystemError";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.message(), "Preferences could not be saved");
    EXPECT_EQ(error.path(), dir.filePath("blocker/preferences.ini"));
  }
}

TEST(PlatformPreferencesTest, DefaultFileLivesInTheApplicationConfigDirectory) {
  EXPECT_EQ(PlatformPreferences::defaultFilePath(),
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/preferences.ini");
}

TEST(FakePreferencesTest, FailureAppliesToEveryOperationUntilCleared) {
  FakePreferences prefs;
  // Stored directly, before failing is switched on, so there is a known value that the failed
  // writes could damage.
  prefs.setValue("settings.language", "en");
  prefs.setFailing(true);
  // One pass per operation, 0 to 6. A new operation needs both a case and a higher bound,
  // otherwise the loop skips it.
  for (int operation = 0; operation < 7; ++operation) {
    SCOPED_TRACE(operation);
    try {
      switch (operation) {
        case 0: awaitTask(prefs.getString("settings.language")); break;
        case 1: awaitTask(prefs.getBool("settings.language")); break;
        case 2: awaitTask(prefs.getInt("settings.language")); break;
        case 3: awaitTask(prefs.setString("settings.language", "ru")); break;
        case 4: awaitTask(prefs.setBool("settings.language", true)); break;
        case 5: awaitTask(prefs.setInt("settings.language", 1)); break;
        case 6: awaitTask(prefs.remove("settings.language")); break;
      }
      // Does not end the test, unlike FAIL, so one operation that wrongly succeeds does not hide
      // the others.
      ADD_FAILURE() << "expected a failure";
    } catch (const FileSystemError& error) {
      EXPECT_EQ(error.message(), "Preferences are unavailable");
    }
  }
  // Reads the stored values without going through a task, which works while failing is still on,
  // and shows that neither the three writes nor the remove changed anything.
  EXPECT_EQ(prefs.values().value("settings.language"), "en");

  // A chosen exception takes the place of the default FileSystemError and reaches the caller with
  // its own type.
  prefs.setFailure(std::make_exception_ptr(StateError("custom")));
  EXPECT_THROW(awaitTask(prefs.getString("settings.language")), StateError);

  // Switching failing off also drops the custom exception, and the original value is readable
  // again.
  prefs.setFailing(false);
  EXPECT_EQ(awaitTask(prefs.getString("settings.language")), "en");
}

}  // namespace
}  // namespace velmo::platform
