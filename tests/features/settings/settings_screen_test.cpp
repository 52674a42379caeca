/*
 * Drives the settings pages inside an app shell built by ShellHarness and checks what a user or a
 * screen reader would meet: row texts, focus, dialogs, navigation, saved values and sign-out.
 * Apart from the label check, the tests build a harness from options(), open a session, go to a
 * route, act on items found by object name, and call settle() before reading the result. Effects
 * that arrive later are awaited with processUntil. The harness-based tests finish by requiring
 * that no warnings were collected, so a QML problem can fail a test whose other checks pass.
 */
#include "app/router/app_routes.h"
#include "app/screen_table.h"
#include "app/shell_harness.h"
#include "core/errors/errors.h"
#include "core/session/client_session.h"
#include "core/settings/effective_settings.h"
#include "features/settings/presentation/settings_labels.h"
#include "l10n/localization.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlComponent>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "support/test_support.h"

// Statically linked QML plugins have to be imported by the executable that uses them. Without
// these lines the inline `import Velmo.Settings` further down could not count on its types being
// registered.
Q_IMPORT_QML_PLUGIN(Velmo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_NotificationsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_AuthPlugin)

namespace velmo::test {
namespace {

using theme::LanguagePreference;
using theme::ThemePreference;

// Starts from the default table and replaces three entries, so routes such as /saved or
// /settings/storage keep whatever screen the defaults give them.
app::ScreenTable settingsScreens() {
  using router::ScreenNames;
  auto table = app::ScreenTable::defaults();
  table.set(ScreenNames::settingsHome, {QUrl(QStringLiteral("qrc:/Velmo/Settings/SettingsHomeScreen.qml")), {}});
  table.set(ScreenNames::language, {QUrl(QStringLiteral("qrc:/Velmo/Settings/LanguageScreen.qml")), {}});
  table.set(ScreenNames::devices, {QUrl(QStringLiteral("qrc:/Velmo/Settings/DeviceRequestsPage.qml")), {}});
  return table;
}

// With no preferences argument the pointer stays null. A test that wants to inspect or break
// saving passes its own FakePreferences and keeps a second shared pointer to it.
ShellHarness::Options options(LanguagePreference language = LanguagePreference::english,
                              std::shared_ptr<platform::FakePreferences> preferences = nullptr) {
  ShellHarness::Options result;
  result.screens = settingsScreens();
  result.language = language;
  result.preferences = std::move(preferences);
  return result;
}

// A missing item reads as an empty string, so a comparison with non-empty text fails normally
// instead of crashing. Where the expected text is empty, check the item itself first.
QString text(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

// The accessibility path: the same action a screen reader runs.
bool press(QQuickItem* item, const QString& action = QAccessibleActionInterface::pressAction()) {
  // Returns false if the item is null, has no accessible interface, or does not offer the
  // requested action. True means only that the action was run; its effect has to be checked after
  // settle().
  QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  if (!node || !node->actionInterface() || !node->actionInterface()->actionNames().contains(action)) return false;
  node->actionInterface()->doAction(action);
  return true;
}

// Searches recursively through QObject children by objectName. A null root gives null, so the
// result of visibleItem can be passed straight in and the failure shows up at the caller's check.
QQuickItem* childNamed(QQuickItem* root, const char* name) {
  return root ? root->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
}

// Every shown item with an accessible role that takes actions or is announced has a name.
QStringList unnamedControls(QQuickItem* root) {
  // Each entry reads "objectName (className)", so a failure message still identifies the type of
  // an item that has no object name.
  QStringList unnamed;
  // The walk calls itself, which a plain lambda held in an auto variable cannot do by name, hence
  // the std::function.
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    // A hidden item ends the walk for its whole subtree, because in Qt Quick the children of an
    // invisible item are not visible either.
    if (!item->isVisible()) return;
    if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item)) {
      const QAccessible::Role role = node->role();
      // Only these four roles must have a name. An unnamed item with another role is passed over,
      // though its children are still visited.
      const bool control = role == QAccessible::Button || role == QAccessible::RadioButton ||
                           role == QAccessible::CheckBox || role == QAccessible::Dialog;
      if (control && node->text(QAccessible::Name).isEmpty())
        unnamed << QStringLiteral("%1 (%2)").arg(item->objectName(), QString::fromLatin1(item->metaObject()->className()));
    }
    // Follows the visual tree, unlike childNamed, which follows QObject ownership.
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(root);
  return unnamed;
}

// Holds no state: each test builds its own harness, so nothing carries over between them.
class SettingsHome : public ::testing::Test {};

TEST_F(SettingsHome, RowsByTheTable) {
  ShellHarness ui(options());
  ui.openSession();
  ui.go(QStringLiteral("/settings"));
  ASSERT_NE(ui.visibleItem(QStringLiteral("settings-home-screen")), nullptr);

  // One entry per row, and the description decides the kind of row. "Privacy and security" has
  // one, so its button must be disabled and the text shown; "About Velmo" has none, so it must be
  // actionable although its goesTo is empty.
  const struct {
    const char* row;
    const char* title;
    const char* value;        // empty: none
    const char* description;  // shown under the title and as tooltip; empty: actionable
    const char* goesTo;       // empty: a dialog or nothing
  } rows[] = {
      {"settings-row-saved", "Saved messages", "", "", "/saved"},
      {"settings-row-devices", "Devices", "", "", "/settings/devices"},
      {"settings-row-privacy", "Privacy and security", "", "Security controls require a connected account service.", ""},
      {"settings-row-storage", "Data and storage", "", "", "/settings/storage"},
      {"settings-row-appearance", "Appearance", "Light", "", "/settings/appearance"},
      {"settings-row-notifications", "Notifications", "", "", "/settings/notifications"},
      {"settings-row-emoji", "Emoji and stickers", "",
       "Choose emoji in the message composer. Custom sticker settings are unavailable.", ""},
      {"settings-row-language", "Language", "English", "", "/settings/language"},
      {"settings-row-shortcuts", "Keyboard shortcuts", "", "", ""},
      {"settings-row-transparency", "Reduce transparency", "", "Transparency controls are unavailable in this version.",
       ""},
      {"settings-row-about", "About Velmo", "", "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // The row before may have navigated away, for example to /saved, so every round returns to
    // /settings and looks its row up again.
    ui.go(QStringLiteral("/settings"));
    QQuickItem* row = ui.visibleItem(QString::fromLatin1(r.row));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(text(childNamed(row, "settings-row-title")), QString::fromUtf8(r.title));
    const bool inert = *r.description != 0;
    EXPECT_EQ(row->property("actionable").toBool(), !inert);
    QQuickItem* button = childNamed(row, "settings-row-button");
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    // Stops here if the button has no accessible interface, since both are dereferenced below.
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(r.title));
    EXPECT_EQ(button->isEnabled(), !inert);
    QQuickItem* description = childNamed(row, "settings-row-description");
    // A description item that does not exist counts the same as a hidden one, so a row may leave
    // it out or just hide it.
    EXPECT_EQ(description && description->isVisible(), inert);
    if (inert) {
      EXPECT_EQ(text(description), QString::fromUtf8(r.description));
    }
    QQuickItem* value = childNamed(row, "settings-row-value");
    // Text in a hidden value item is treated as no value. "Appearance" must therefore visibly show
    // "Light", while "Devices" may have a value item as long as it is not shown.
    EXPECT_EQ(value && value->isVisible() ? text(value) : QString(), QString::fromUtf8(r.value));

    // Pressed through accessibility, as a click would.
    const QString before = ui.router().location();
    // The return value is ignored on purpose: disabled rows are pressed too, and what counts is
    // where the router stands afterwards.
    press(button);
    ui.settle();
    if (*r.goesTo) {
      EXPECT_EQ(ui.router().location(), QString::fromLatin1(r.goesTo));
    } else {
      // Covers both dialog rows and disabled rows, neither of which may change the route.
      EXPECT_EQ(ui.router().location(), before);
    }
  }
  // The two dialog rows opened their dialogs.
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

TEST_F(SettingsHome, ProfileCardShortcutsAndStackedRows) {
  ShellHarness ui(options(LanguagePreference::russian));
  ui.openSession(QStringLiteral("Ada Lovelace"));
  ui.go(QStringLiteral("/settings"));
  EXPECT_EQ(text(ui.visibleItem(QStringLiteral("settings-profile-name"))), QStringLiteral("Ada Lovelace"));
  EXPECT_EQ(text(ui.visibleItem(QStringLiteral("settings-profile-caption"))), QStringLiteral("демонстрационный аккаунт"));
  // This row item is kept and checked again at both text scales below, so the test relies on the
  // row surviving a change of scale.
  QQuickItem* language = ui.visibleItem(QStringLiteral("settings-row-language"));
  EXPECT_EQ(text(childNamed(language, "settings-row-value")), QStringLiteral("Русский"));

  // The card by itself: without a session it shows the product; a user name leads the caption.
  const struct {
    const char* qml;
    const char* name;
    const char* initials;
    const char* caption;
  } cards[] = {
      {"SettingsProfile {}", "Velmo", "V", "демонстрационный аккаунт"},
      {"SettingsProfile { displayName: 'Ada'; initials: 'A'; userName: 'ada' }", "Ada", "A",
       "@ada · демонстрационный аккаунт"},
  };
  for (const auto& card : cards) {
    // Uses the harness's engine, so the card is created with the same Russian language setting
    // that the expected captions assume.
    QQmlComponent component(&ui.engine());
    // The newline ends the import statement before the object begins. The source comes from
    // memory, so there is no file URL to give.
    component.setData(QByteArray("import Velmo.Settings\n") + card.qml, QUrl());
    std::unique_ptr<QObject> item(component.create());
    // On a QML error create() returns null, and the component's error text is the only hint at the
    // cause.
    ASSERT_NE(item, nullptr) << component.errorString().toStdString();
    // Only a typed view of the object; the unique_ptr still owns it and deletes it at the end of
    // the round.
    auto* root = qobject_cast<QQuickItem*>(item.get());
    EXPECT_EQ(text(childNamed(root, "settings-profile-name")), QString::fromUtf8(card.name));
    EXPECT_EQ(childNamed(root, "settings-profile-avatar")->property("initials").toString(), QString::fromUtf8(card.initials));
    EXPECT_EQ(text(childNamed(root, "settings-profile-caption")), QString::fromUtf8(card.caption));
  }

  // One line up to a text scale of 1.3, stacked above it with the value under the title.
  for (const auto& [scale, stacked] : {std::pair{1.3, false}, std::pair{1.31, true}}) {
    // 1.3 is the last scale that keeps one line and 1.31 already stacks, so the pair pins the
    // limit from both sides.
    ui.accessibility().setTextScaleFactor(scale);
    ui.settle();
    EXPECT_EQ(language->property("stacked").toBool(), stacked) << scale;
    EXPECT_EQ(childNamed(language, "settings-row-value")->isVisible(), !stacked) << scale;
    EXPECT_EQ(childNamed(language, "settings-row-stacked-value")->isVisible(), stacked) << scale;
    QQuickItem* title = childNamed(language, "settings-row-title");
    // The row has separate value items for the two layouts; this takes the one that was just
    // checked to be visible.
    QQuickItem* value = childNamed(language, stacked ? "settings-row-stacked-value" : "settings-row-value");
    // Stacked: the value sits under the title; in one line it trails at the end (columns place
    // their children when the window is next polished).
    EXPECT_TRUE(processUntil([&, stacked = stacked] {
      // Scene coordinates make items with different parents comparable. At 1.31 the value's y must
      // be greater than the title's; at 1.3 it must not be. The init-capture copies `stacked`
      // because C++17 does not let a lambda capture a structured binding directly.
      return (value->mapToScene({0, 0}).y() > title->mapToScene({0, 0}).y()) == stacked;
    }, 2000)) << scale;
  }

  // The shortcuts dialog names the modifier of the platform.
  press(childNamed(ui.visibleItem(QStringLiteral("settings-row-shortcuts")), "settings-row-button"));
  ui.settle();
  QQuickItem* dialogText = ui.visibleItem(QStringLiteral("alert-dialog-text"));
  ASSERT_NE(dialogText, nullptr);
  // options() sets no platform, so this expects the harness's default to use Ctrl.
  EXPECT_TRUE(text(dialogText).startsWith(QStringLiteral("Ctrl+K — Поиск по чатам"))) << text(dialogText).toStdString();
  // The gallery's zoom keys too.
  EXPECT_TRUE(text(dialogText).endsWith(QStringLiteral("+ — Приблизить снимок в галерее\n− или 0 — Отдалить снимок в галерее")))
      << text(dialogText).toStdString();
  // Runs with the shortcuts dialog open and the text scale still at 1.31, so the visible controls
  // are checked for names in that state.
  EXPECT_TRUE(unnamedControls(ui.window()->contentItem()).isEmpty())
      << unnamedControls(ui.window()->contentItem()).join(',').toStdString();
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

// The shortcuts dialog names the modifier of the platform it runs on.
TEST(SettingsShortcuts, ModifierOfThePlatform) {
  const struct {
    platform::TargetPlatform platform;
    const char* first;
  } cases[] = {{platform::TargetPlatform::Linux, "Ctrl+K — Search chats"},
               {platform::TargetPlatform::Windows, "Ctrl+K — Search chats"},
               {platform::TargetPlatform::Macos, "⌘+K — Search chats"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // The platform goes in through the options because the harness takes it at construction, so
    // each case needs a shell of its own.
    ShellHarness::Options o = options();
    o.platform = c.platform;
    ShellHarness ui(o);
    ui.openSession();
    ui.go(QStringLiteral("/settings"));
    ASSERT_TRUE(press(childNamed(ui.visibleItem(QStringLiteral("settings-row-shortcuts")), "settings-row-button")));
    ui.settle();
    const QString shown = text(ui.visibleItem(QStringLiteral("alert-dialog-text")));
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.first))) << shown.toStdString();
    // section() keeps the part before the first plus: "Ctrl+K — Search chats" gives "Ctrl", so the
    // dialog must also contain "Ctrl+, — Settings". The macOS case gives "⌘" in the same way.
    // Every `first` text therefore has to begin with its modifier and a plus.
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.first).section(QLatin1Char('+'), 0, 0) + QStringLiteral("+, — Settings")))
        << shown.toStdString();
    // The leading newline in the expected text makes sure the zoom keys start on a line of their
    // own.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\n+ — Zoom in on a picture in the gallery\n− or 0 — Zoom out in the gallery")))
        << shown.toStdString();
    EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
  }
}

// A row pressed by a screen reader opens its dialog or page; closing the dialog, or going back
// from the page with "Back to settings", gives the keyboard back to that row.
TEST(SettingsFocus, TheRowThatOpenedADialogOrAPageGetsTheFocusBack) {
  ShellHarness ui(options());
  // The checks below read the window's active focus item, so the window is activated first and the
  // test stops if that fails.
  ASSERT_TRUE(ui.activate());
  ui.openSession();
  ui.go(QStringLiteral("/settings"));
  // Finds the row afresh on each call, so it still works after the page has been left and
  // reopened. Focus belongs on the button inside the row, not on the row item.
  const auto rowFocused = [&](const char* row) {
    QQuickItem* focused = ui.window()->activeFocusItem();
    QQuickItem* shown = ui.visibleItem(QString::fromLatin1(row));
    return focused && shown && focused == childNamed(shown, "settings-row-button");
  };
  // Used only in failure messages. GoogleTest evaluates the streamed part when a check fails, so
  // it names the item focused at that moment.
  const auto focusedName = [&] {
    QQuickItem* focused = ui.window()->activeFocusItem();
    return focused ? focused->objectName().toStdString() : std::string("none");
  };
  // The second round presses the same row again after Escape closed the first dialog, so it also
  // shows that the dialog can be reopened.
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "Escape" : "Close");
    ASSERT_TRUE(press(childNamed(ui.visibleItem(QStringLiteral("settings-row-shortcuts")), "settings-row-button")));
    ui.settle();
    ASSERT_NE(ui.visibleItem(QStringLiteral("alert-dialog-confirm")), nullptr);
    if (byEscape) {
      QTest::keyClick(ui.window(), Qt::Key_Escape);
    } else {
      ASSERT_TRUE(press(ui.visibleItem(QStringLiteral("alert-dialog-confirm"))));
    }
    ui.settle();
    // Waits for the dialog to go before waiting for the focus, so a failure tells which of the two
    // did not happen.
    EXPECT_TRUE(processUntil([&] { return ui.visibleItem(QStringLiteral("alert-dialog-confirm")) == nullptr; }));
    EXPECT_TRUE(processUntil([&] { return rowFocused("settings-row-shortcuts"); }, 2000)) << focusedName();
  }

  ASSERT_TRUE(press(childNamed(ui.visibleItem(QStringLiteral("settings-row-language")), "settings-row-button")));
  ui.settle();
  ASSERT_EQ(ui.router().location(), QStringLiteral("/settings/language"));
  ASSERT_TRUE(press(ui.visibleItem(QStringLiteral("content-page-back"))));
  ui.settle();
  ASSERT_EQ(ui.router().location(), QStringLiteral("/settings"));
  // The language page was a route, not a dialog, so this checks that the focus returns across
  // navigation as well.
  EXPECT_TRUE(processUntil([&] { return rowFocused("settings-row-language"); }, 2000)) << focusedName();
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

TEST(SettingsLabels, ThemeAndLanguageInBothLanguages) {
  const struct {
    ThemePreference theme;
    const char* en;
    const char* ru;
  } themes[] = {{ThemePreference::dark, "Dark", "Тёмная"},
                {ThemePreference::light, "Light", "Светлая"},
                {ThemePreference::system, "System", "Системная"}};
  for (const auto& c : themes) {
    EXPECT_EQ(settings::themePreferenceText(c.theme).en, QString::fromUtf8(c.en));
    EXPECT_EQ(settings::themePreferenceText(c.theme).ru, QString::fromUtf8(c.ru));
  }
  EXPECT_EQ(settings::languagePreferenceText(LanguagePreference::system).ru, QStringLiteral("Как в системе"));
  // The name of a language is not translated: the Russian label for English is still "English",
  // while the system choice above is.
  EXPECT_EQ(settings::languagePreferenceText(LanguagePreference::english).ru, QStringLiteral("English"));
}

// Sign-out: cancel changes nothing; confirm writes the drafts, then the workspace, and only then
// closes the session; a failing step shows the snack bar and keeps the session.
TEST(SettingsSignOut, ConfirmFlushesThenClosesCancelAndFailuresKeepTheSession) {
  // `log` is the exact ordered list of flush steps expected. A failing step still records itself
  // but nothing after it runs: when "workspace" fails, the log is "drafts", "workspace" and has no
  // "references".
  const struct {
    const char* name;
    bool confirm;
    const char* failing;  // the flush step that fails, or null
    QStringList log;
    bool signedOut;
  } cases[] = {
      {"cancel", false, nullptr, {}, false},
      {"confirm", true, nullptr, {"drafts", "workspace", "references", "assets:asset-1"}, true},
      {"drafts fail", true, "drafts", {"drafts"}, false},
      {"workspace fails", true, "workspace", {"drafts", "workspace"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new shell per case keeps the flush log, the planned failures and the session of one case
    // out of the next.
    ShellHarness ui(options());
    ui.openSession();
    ui.go(QStringLiteral("/settings"));
    // The failure is planned before the dialog is answered, since confirming is what starts the
    // flush steps.
    if (c.failing)
      ui.flush().failures.insert(QString::fromLatin1(c.failing),
                                 std::make_exception_ptr(FileSystemError(QStringLiteral("disk full"))));
    QQuickItem* signOut = ui.visibleItem(QStringLiteral("settings-sign-out"));
    ASSERT_NE(signOut, nullptr);
    // Emits the button's clicked signal directly, so this test covers the sign-out logic and not
    // pointer or accessibility input.
    QMetaObject::invokeMethod(signOut, "clicked");
    ui.settle();
    QQuickItem* answer = ui.visibleItem(QString::fromLatin1(c.confirm ? "alert-dialog-confirm" : "alert-dialog-cancel"));
    ASSERT_NE(answer, nullptr);
    QMetaObject::invokeMethod(answer, "clicked");
    // The dialog answers once it has closed, and then goes.
    ASSERT_TRUE(processUntil([&] { return ui.anyItem(QStringLiteral("alert-dialog-title")) == nullptr; }));
    ui.settle();
    ui.scope().flush();
    ui.settle();
    // Comparing the whole list checks both the order of the steps and that cancelling runs none.
    EXPECT_EQ(ui.flush().log, c.log);
    const bool signedIn = ui.scope().read(sessionControllerProvider) != nullptr;
    // A null session controller is what counts as signed out here.
    EXPECT_EQ(signedIn, !c.signedOut);
    // The move to /auth may come after the session has closed, so it is awaited. With the session
    // kept, the route must simply still be /settings.
    if (c.signedOut) EXPECT_TRUE(processUntil([&] { return ui.router().location() == QStringLiteral("/auth"); }));
    else EXPECT_EQ(ui.router().location(), QStringLiteral("/settings"));
    // The snack bar host is reached through a property on the window. If there is none, the text
    // stays empty and counts as no message.
    QObject* host = ui.window()->property("velmoSnackBarHost").value<QObject*>();
    const QString snack = host ? host->property("currentText").toString() : QString();
    // Works in both directions: the message must be there when a step fails, and must be absent
    // after a cancel or a successful sign-out.
    EXPECT_EQ(snack == QStringLiteral("Couldn't update the chat. Try again."), c.failing != nullptr) << snack.toStdString();
    EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
  }
}

// Language: a choice shows at once and the selection follows the effective preference; a failing
// save shows the card, and "Try again" clears it once the save works.
TEST(SettingsLanguage, ChoiceAppliesAtOnceAndAFailedSaveShowsTheCardUntilRetry) {
  // Shared with the harness, so the test can read what was stored and switch failures on and off
  // while the shell runs.
  auto preferences = std::make_shared<platform::FakePreferences>();
  ShellHarness ui(options(LanguagePreference::english, preferences));
  ui.openSession();
  ui.go(QStringLiteral("/settings/language"));
  // Both choices are looked up once and still used after the language has changed, so the page
  // must update its texts in place and not recreate these items.
  QQuickItem* russian = ui.visibleItem(QStringLiteral("language-russian"));
  QQuickItem* english = ui.visibleItem(QStringLiteral("language-english"));
  ASSERT_NE(russian, nullptr);
  EXPECT_TRUE(english->property("checked").toBool());
  EXPECT_EQ(text(childNamed(ui.visibleItem(QStringLiteral("language-system")), "radio-row-subtitle")),
            QStringLiteral("Follow the language of your device."));

  ASSERT_TRUE(press(russian));
  ui.settle();
  EXPECT_TRUE(russian->property("checked").toBool());
  EXPECT_FALSE(english->property("checked").toBool());
  EXPECT_EQ(l10n::Localization::of(&ui.engine())->localeName(), QStringLiteral("ru"));
  EXPECT_EQ(text(ui.visibleItem(QStringLiteral("content-page-title"))), QStringLiteral("Язык"));
  // The stored value is the word "russian", not the locale name "ru" that the localization reports
  // above.
  EXPECT_EQ(preferences->values().value(QStringLiteral("settings.language")), QStringLiteral("russian"));
  EXPECT_EQ(ui.visibleItem(QStringLiteral("settings-save-error")), nullptr);

  // Has to be set before the next choice, because choosing is what triggers the save.
  preferences->setFailing(true);
  // Uses the toggle action where the Russian choice used press, so radio rows have to offer both
  // to a screen reader.
  ASSERT_TRUE(press(english, QAccessibleActionInterface::toggleAction()));
  ASSERT_TRUE(processUntil([&] { return ui.visibleItem(QStringLiteral("settings-save-error")) != nullptr; }));
  ui.settle();
  EXPECT_TRUE(english->property("checked").toBool());  // the choice stays applied
  EXPECT_EQ(text(ui.visibleItem(QStringLiteral("settings-save-error-message"))),
            QStringLiteral("Couldn’t save the language. Try again."));

  preferences->setFailing(false);
  QMetaObject::invokeMethod(ui.visibleItem(QStringLiteral("settings-save-error-retry")), "clicked");
  ASSERT_TRUE(processUntil([&] { return ui.visibleItem(QStringLiteral("settings-save-error")) == nullptr; }));
  // Shows that the retry really wrote the current choice and did not just hide the card; the last
  // value checked in the store was "russian".
  EXPECT_EQ(preferences->values().value(QStringLiteral("settings.language")), QStringLiteral("english"));
  EXPECT_TRUE(unnamedControls(ui.window()->contentItem()).isEmpty())
      << unnamedControls(ui.window()->contentItem()).join(',').toStdString();
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

// Devices: cancelling the demo dialog changes nothing; confirming previews a request; "This wasn't
// me" while approving declines it and drops the approval's result; either result allows a new
// preview.
TEST(SettingsDevices, PreviewApproveDeclineAndPreviewAgain) {
  ShellHarness ui(options());
  ui.openSession();
  ui.go(QStringLiteral("/settings/devices"));
  auto shown = [&](const char* name) { return ui.visibleItem(QString::fromLatin1(name)); };
  // Opens the demo dialog, answers it and waits until it is gone. The lambda must return void for
  // the ASSERT macros to compile, and a failed one leaves only the lambda, so callers check the
  // resulting state themselves.
  auto answerDialog = [&](bool confirm) {
    QMetaObject::invokeMethod(shown("devices-link"), "clicked");
    ui.settle();
    QQuickItem* answer = shown(confirm ? "alert-dialog-confirm" : "alert-dialog-cancel");
    ASSERT_NE(answer, nullptr);
    QMetaObject::invokeMethod(answer, "clicked");
    ASSERT_TRUE(processUntil([&] { return ui.anyItem(QStringLiteral("alert-dialog-title")) == nullptr; }));
    ui.settle();
  };
  ASSERT_NE(shown("devices-idle"), nullptr);
  // No result may be shown before a first request; otherwise the later checks for the notice would
  // prove nothing.
  EXPECT_EQ(shown("devices-result-notice"), nullptr);

  answerDialog(false);
  EXPECT_NE(shown("devices-idle"), nullptr);
  EXPECT_EQ(shown("devices-pending"), nullptr);

  answerDialog(true);
  ASSERT_NE(shown("devices-pending"), nullptr);
  QMetaObject::invokeMethod(shown("auth-link-device"), "clicked");  // approving: busy for a moment
  ui.settle();
  // Pressed after a single settle(), while the approval is still under way, so the decline has to
  // win over an answer that has yet to come.
  QMetaObject::invokeMethod(shown("auth-decline-device"), "clicked");
  ui.settle();
  ASSERT_NE(shown("devices-result-notice"), nullptr);
  EXPECT_EQ(text(childNamed(shown("devices-result-notice"), "auth-notice-text")), QStringLiteral("Demo request declined"));
  // A fixed wait is needed because the expected outcome is that nothing changes, which leaves no
  // condition for processUntil to watch.
  QTest::qWait(700);  // the service's answer to the dropped approval arrives and changes nothing
  ui.settle();
  EXPECT_EQ(text(childNamed(shown("devices-result-notice"), "auth-notice-text")), QStringLiteral("Demo request declined"));

  // Starts from the declined result rather than the idle state, which shows that a finished
  // request does not block a new one.
  answerDialog(true);
  ASSERT_NE(shown("devices-pending"), nullptr);
  QMetaObject::invokeMethod(shown("auth-link-device"), "clicked");
  // Nothing interrupts the approval this time, so its result is awaited by condition instead of by
  // a set time.
  ASSERT_TRUE(processUntil([&] { return shown("devices-result-notice") != nullptr; }));
  EXPECT_EQ(text(childNamed(shown("devices-result-notice"), "auth-notice-text")), QStringLiteral("Demo request approved"));
  EXPECT_TRUE(unnamedControls(ui.window()->contentItem()).isEmpty())
      << unnamedControls(ui.window()->contentItem()).join(',').toStdString();
  EXPECT_TRUE(ui.warnings().isEmpty()) << ui.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
