/*
 * Runs the appearance settings page, its accent colour picker and the interface preview inside the
 * whole shell, and checks what the user sees together with the theme that is applied and the
 * preferences that are stored. A PageSetup is turned into harness options; AppearanceUi then seeds
 * the accent and palette, opens a session and goes to a route, in that order, so the page is first
 * built with the theme under test. Tests find items by name, act on them mostly through
 * accessibility actions, and must let the shell settle before they read a result. The fake
 * preferences are shared between the test and the harness, which lets a test make saves fail or
 * read back what was written.
 */
#include "app/router/app_routes.h"
#include "app/screen_table.h"
#include "app/shell_harness.h"
#include "core/settings/effective_settings.h"
#include "core/settings/settings_controllers.h"
#include "core/theme/material_theme.h"
#include "core/theme/theme.h"
#include "core/theme/theme_settings.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QPalette>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

// A statically linked QML plugin has to be referenced from the program, or its types and resources
// may not be there when a screen loads. The macro declares a symbol that the plugin defines at
// global scope, so it stays outside the namespaces below.
Q_IMPORT_QML_PLUGIN(Velmo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_NotificationsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_AuthPlugin)

namespace velmo::test {
namespace {

using theme::ThemePreference;
using theme::ThemeSettings;
using theme::VelmoDarkPalette;

// Both routes are also compared with the router's location. The preview lies below the appearance
// page, and that is where its Back button leads even when the preview was the first page opened.
const QString kAppearance = QStringLiteral("/settings/appearance");
const QString kPreview = QStringLiteral("/settings/appearance/preview");

// The defaults are a light theme without a custom accent on a Linux desktop. It is an aggregate,
// so a test names just the fields that differ; designated initialisers must follow the declaration
// order, theme before platform.
struct PageSetup {
  ThemeSettings theme{ThemePreference::light};
  platform::TargetPlatform platform = platform::TargetPlatform::Linux;
};

// Puts the three real settings screens over the default table and leaves the other entries as they
// are. The preferences pointer is taken by value: the harness gets its own share while
// AppearanceUi keeps another to inspect.
ShellHarness::Options options(const PageSetup& setup, std::shared_ptr<platform::FakePreferences> preferences) {
  using router::ScreenNames;
  ShellHarness::Options result;
  result.screens = app::ScreenTable::defaults();
  result.screens.set(ScreenNames::settingsHome, {QUrl(QStringLiteral("qrc:/Velmo/Settings/SettingsHomeScreen.qml")), {}});
  result.screens.set(ScreenNames::appearance, {QUrl(QStringLiteral("qrc:/Velmo/Settings/AppearanceScreen.qml")), {}});
  result.screens.set(ScreenNames::interfacePreview,
                     {QUrl(QStringLiteral("qrc:/Velmo/Settings/InterfacePreviewScreen.qml")), {}});
  result.themeSettings = setup.theme;
  result.platform = setup.platform;
  result.preferences = std::move(preferences);
  return result;
}

// The appearance page over the real theme controller and in-memory preferences.
struct AppearanceUi {
  // Must stay declared before the harness: members are initialised in declaration order, and the
  // constructor hands this pointer to the harness options. It is also destroyed after the harness
  // for the same reason.
  std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
  ShellHarness ui;

  explicit AppearanceUi(const PageSetup& setup = {}, const QString& location = kAppearance)
      : ui(options(setup, preferences)) {
    // The harness seeds the mode; the accent and the palette go through the controller as well.
    auto controller = ui.scope().read(settings::themeSettingsControllerProvider.controller());
    // An empty optional is skipped, so a default setup leaves the accent unset and the theme's own
    // primary colour in use.
    if (setup.theme.customAccentArgb) controller->setCustomAccentArgb(*setup.theme.customAccentArgb);
    controller->setDarkPalette(setup.theme.darkPalette);
    // Theme changes show at once: the shell's rail buttons report a binding loop when their own
    // colour animations overlap the theme's cross-fade (seen with an accent change).
    ui.accessibility().setDisableAnimations(true);
    ui.openSession();
    ui.go(location);
  }
  ~AppearanceUi() {
    // Let pending saves finish before the scope goes.
    ui.settle();
  }

  // Tests read null as "not shown". Where an item may still exist but be invisible, as with a
  // popup that is closing, they ask the harness for any item instead.
  QQuickItem* item(const QString& name) const { return ui.visibleItem(name); }
  QQuickItem* item(const char* name) const { return ui.visibleItem(QString::fromLatin1(name)); }
  theme::Theme* theme() { return theme::Theme::of(&ui.engine()); }
  // A key that was never written gives an empty string, so a comparison with the expected text
  // fails with a readable message.
  QString stored(const char* key) const { return preferences->values().value(QString::fromLatin1(key)); }
};

// The interface belongs to Qt's accessibility cache, so callers must not delete it. Null in gives
// null out; tests that dereference the result directly first need to know that the item exists.
QAccessibleInterface* nodeOf(QQuickItem* item) { return item ? QAccessible::queryAccessibleInterface(item) : nullptr; }

// Works the control as assistive technology would, so success also shows that the item exposes the
// action. It returns false for a missing item, node or action. It does not wait for the effect:
// the caller settles the shell or polls. Sliders pass the increase or decrease action in place of
// the default press.
bool act(QQuickItem* item, const QString& action = QAccessibleActionInterface::pressAction()) {
  QAccessibleInterface* node = nodeOf(item);
  if (!node || !node->actionInterface() || !node->actionInterface()->actionNames().contains(action)) return false;
  node->actionInterface()->doAction(action);
  return true;
}

// The popup item (the box on the overlay) of the popup that shows `inside`.
QQuickItem* popupItemOf(QQuickItem* inside) {
  QQuickItem* at = inside;
  // The climb stops at the direct child of the overlay, recognised by its class name. That child's
  // position is relative to the overlay, which is why the sheet test can compare it with the
  // window size.
  while (at && at->parentItem() && !QByteArray(at->parentItem()->metaObject()->className()).contains("Overlay"))
    at = at->parentItem();
  // The loop also ends at a root item without a parent. In that case no overlay was met on the way
  // up, and the answer is null.
  return at && at->parentItem() ? at : nullptr;
}

// A missing item counts as unchecked, so a false result alone does not prove that the item is
// there.
bool checked(QQuickItem* item) {
  QAccessibleInterface* node = nodeOf(item);
  return node && node->state().checked;
}

// The segmented form on a wide desktop page; the radio list with large text or on a phone. Either
// form applies the choice to the whole window at once and stores it.
TEST(AppearanceScreen, ThemeModeSelectorFormsApplyTheChoiceAtOnce) {
  // The two middle rows pin the limit: a text scale of 1.3 still gets the segmented form, 1.31
  // gets the radio list. The accessible role tells the forms apart, Button for a segment and
  // RadioButton for a list entry. The phone row gets the list even at scale 1.0.
  const struct {
    const char* name;
    platform::TargetPlatform platform;
    double scale;
    QAccessible::Role role;
  } cases[] = {
      {"desktop", platform::TargetPlatform::Linux, 1.0, QAccessible::Button},
      {"desktop at 1.3", platform::TargetPlatform::Linux, 1.3, QAccessible::Button},
      {"large text", platform::TargetPlatform::Linux, 1.31, QAccessible::RadioButton},
      {"phone", platform::TargetPlatform::Android, 1.0, QAccessible::RadioButton},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppearanceUi page(PageSetup{.platform = c.platform});
    // The scale changes on a page that is already built, so the selector has to change its form
    // live. The items are looked up after the settle because the two forms need not share them.
    page.ui.accessibility().setTextScaleFactor(c.scale);
    page.ui.settle();
    ASSERT_NE(page.item("theme-mode-selector"), nullptr);
    QQuickItem* dark = page.item("theme-mode-dark");
    QQuickItem* light = page.item("theme-mode-light");
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(nodeOf(dark)->role(), c.role);
    EXPECT_EQ(nodeOf(dark)->text(QAccessible::Name), QStringLiteral("Dark"));
    EXPECT_TRUE(checked(light));
    EXPECT_FALSE(checked(dark));

    ASSERT_TRUE(act(dark));
    page.ui.settle();
    EXPECT_TRUE(page.theme()->dark());
    EXPECT_TRUE(checked(page.item("theme-mode-dark")));
    EXPECT_FALSE(checked(page.item("theme-mode-light")));
    EXPECT_EQ(page.stored("settings.theme.mode"), QStringLiteral("dark"));
    // A QML binding loop or type error fails no expectation by itself. Checking the collected
    // warnings turns such a report into a test failure, with the texts joined into the message.
    EXPECT_TRUE(page.ui.warnings().isEmpty()) << page.ui.warnings().join('\n').toStdString();
  }
}

// Presets select by exact ARGB; "Use default accent" is enabled only with a custom accent.
TEST(AppearanceScreen, PresetsSelectByExactMatchAndTheDefaultAccentReturns) {
  // Three starting points: no accent, an accent equal to a preset, and one equal to none. The last
  // must leave every preset in the loop unchecked although an accent is set.
  const struct {
    const char* name;
    std::optional<quint32> accent;
    const char* selected;  // null: none
  } cases[] = {
      {"default accent", std::nullopt, nullptr},
      {"a preset", 0xFFE8AAC1u, "rose"},
      {"a custom colour", 0xFF123456u, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppearanceUi page(PageSetup{.theme = {ThemePreference::light, c.accent}});
    QQuickItem* teal = page.item("accent-preset-teal");
    QQuickItem* clear = page.item("clear-custom-accent");
    ASSERT_NE(teal, nullptr);
    EXPECT_EQ(nodeOf(teal)->text(QAccessible::Name), QStringLiteral("Teal"));
    for (const char* preset : {"lavender", "rose", "teal", "indigo"}) {
      // A null `selected` ends the condition early, so all four presets are expected unchecked.
      // For the second case just "rose" gives true. The comparison goes through QLatin1String
      // because comparing the char pointers would compare addresses.
      const bool expected = c.selected && QLatin1String(c.selected) == QLatin1String(preset);
      EXPECT_EQ(checked(page.item(QStringLiteral("accent-preset-") + QLatin1String(preset))), expected) << preset;
    }
    // False in the first case and true in the other two: having an accent decides, not whether a
    // preset matches it.
    EXPECT_EQ(clear->isEnabled(), c.accent.has_value());

    ASSERT_TRUE(act(teal));
    page.ui.settle();
    EXPECT_TRUE(checked(teal));
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_EQ(page.theme()->settings().customAccentArgb, std::optional<quint32>(0xFF8FD4CEu));
    // The stored text puts alpha first and uses uppercase digits, so 0xFF8FD4CE is kept as
    // "#FF8FD4CE".
    EXPECT_EQ(page.stored("settings.theme.accent"), QStringLiteral("#FF8FD4CE"));

    ASSERT_TRUE(act(clear));
    page.ui.settle();
    EXPECT_FALSE(checked(teal));
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_FALSE(page.theme()->settings().customAccentArgb.has_value());
    EXPECT_TRUE(page.ui.warnings().isEmpty()) << page.ui.warnings().join('\n').toStdString();
  }
}

// The palette chips apply the palette; the hint shows only while the light theme is active, also
// when "System" follows a light platform.
TEST(AppearanceScreen, DarkPaletteChipsAndTheLightThemeHint) {
  // The application palette is shared by the whole process, so the original is kept here and put
  // back at the end, before other tests build their pages.
  const QPalette original = QGuiApplication::palette();
  QPalette lightPalette = original;
  lightPalette.setColor(QPalette::Window, QColor(0xF4, 0xF4, 0xF4));
  QPalette darkPalette = original;
  darkPalette.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x22));
  // Set before the page is built, so that the "system" preference starts out light. Of the palette
  // just the window colour differs, near white here and near black in the dark one.
  QGuiApplication::setPalette(lightPalette);
  {
    // The page lives in an inner block so that it is destroyed before the original palette is
    // restored; the restoring change then reaches no page that is still being checked.
    AppearanceUi page(PageSetup{.theme = {ThemePreference::system}});
    EXPECT_NE(page.item("dark-palette-hint"), nullptr);
    QGuiApplication::setPalette(darkPalette);  // the desktop switches to dark while running
    page.ui.settle();
    EXPECT_TRUE(page.theme()->dark());
    EXPECT_EQ(page.item("dark-palette-hint"), nullptr);

    QQuickItem* mist = page.item("dark-palette-mist");
    ASSERT_NE(mist, nullptr);
    EXPECT_EQ(nodeOf(mist)->text(QAccessible::Name), QStringLiteral("Mist"));
    // The setup names no palette, so graphite is the one the page starts from. Checking it first
    // makes the later move to mist a real change.
    EXPECT_TRUE(checked(page.item("dark-palette-graphite")));
    ASSERT_TRUE(act(mist));
    page.ui.settle();
    EXPECT_TRUE(checked(mist));
    EXPECT_EQ(page.theme()->settings().darkPalette, VelmoDarkPalette::mist);
    EXPECT_EQ(page.item("dark-palette-description")->property("text").toString(),
              QStringLiteral("Lighter surfaces with soft lavender."));
    EXPECT_EQ(page.stored("settings.theme.darkPalette"), QStringLiteral("mist"));

    // The platform palette is still dark at this point. An explicit light mode has to win over it,
    // and the hint must come back for that reason alone.
    ASSERT_TRUE(act(page.item("theme-mode-light")));
    page.ui.settle();
    EXPECT_NE(page.item("dark-palette-hint"), nullptr);
    EXPECT_TRUE(page.ui.warnings().isEmpty()) << page.ui.warnings().join('\n').toStdString();
  }
  QGuiApplication::setPalette(original);
}

// A failed save keeps the choice and shows the card; "Try again" saves the applied settings.
TEST(AppearanceScreen, FailedSaveShowsTheCardUntilTryAgainSaves) {
  AppearanceUi page;
  // Switched on after the page is up, so the failure that the test provokes comes from pressing
  // the palette chip.
  page.preferences->setFailing(true);
  ASSERT_TRUE(act(page.item("dark-palette-plum")));
  // Saving is asynchronous, so the card does not have to be there when the press returns. The test
  // polls for it instead of looking once.
  ASSERT_TRUE(processUntil([&] { return page.item("settings-save-error") != nullptr; }));
  EXPECT_EQ(page.item("settings-save-error-message")->property("text").toString(),
            QStringLiteral("Couldn’t save your settings. Your selection is still applied."));
  // The choice stays applied.
  EXPECT_TRUE(processUntil([&] { return page.theme()->settings().darkPalette == VelmoDarkPalette::plum; }));
  EXPECT_TRUE(checked(page.item("dark-palette-plum")));

  // The preferences must work again before the retry is pressed, or the retry would fail as well
  // and the card would stay.
  page.preferences->setFailing(false);
  ASSERT_TRUE(act(page.item("settings-save-error-retry")));
  ASSERT_TRUE(processUntil([&] { return page.item("settings-save-error") == nullptr; }));
  EXPECT_EQ(page.stored("settings.theme.darkPalette"), QStringLiteral("plum"));
  // The mode was not touched in this test. Finding it stored shows that the retry writes the
  // applied settings as a whole and not just the palette that failed.
  EXPECT_EQ(page.stored("settings.theme.mode"), QStringLiteral("light"));
  EXPECT_TRUE(page.ui.warnings().isEmpty()) << page.ui.warnings().join('\n').toStdString();
}

// Returns the colour area, or null when the button could not be pressed or the area was not found,
// so callers assert on the result. It waits for the Apply button to show and then settles, which
// lets an opening animation and the layout finish before positions are measured.
QObject* openPicker(AppearanceUi& page) {
  if (!act(page.item("choose-custom-color"))) return nullptr;
  processUntil([&] { return page.item("apply-color") != nullptr; });
  page.ui.settle();
  return page.ui.anyItem(QStringLiteral("color-area"));
}

// Does not close anything itself: the caller first presses a button, hits a key or drags. A closed
// popup may either be destroyed or remain as an invisible item, and both end the wait. The final
// settle gives the chosen colour time to reach the theme.
void closeAndSettle(AppearanceUi& page) {
  processUntil([&] { return page.ui.anyItem(QStringLiteral("apply-color")) == nullptr ||
                            !page.ui.anyItem(QStringLiteral("apply-color"))->isVisible(); });
  page.ui.settle();
}

// The picker starts from the custom accent or the theme's primary colour; Cancel, Escape and a
// press outside change nothing; the sliders move through accessibility in steps of 1° or 1 %, and
// "Apply" gives the draft.
TEST(AccentColorPicker, StartsFromTheAccentCancelsAndAppliesTheDraft) {
  {
    AppearanceUi page;
    // Read before the picker applies anything, because a new accent can change the theme's primary
    // colour and the comparison below needs the old one.
    const QColor primary = page.theme()->primary();
    ASSERT_NE(openPicker(page), nullptr);
    EXPECT_TRUE(expectAccessibleTree(page.ui.window(), QStringLiteral("open picker")));
    QQuickItem* bubble = page.item("accent-preview-bubble");
    ASSERT_NE(bubble, nullptr);
    // The expected fill comes from a separate theme built with the same accent, so the bubble is
    // compared with the theme rules and not with a fixed colour.
    EXPECT_EQ(bubble->property("fillColor").value<QColor>(),
              theme::VelmoAppTheme::light(primary).velmo.bubbleOutgoing);
    // Apply without a change gives the primary colour back as the accent.
    ASSERT_TRUE(act(page.item("apply-color")));
    closeAndSettle(page);
    ASSERT_TRUE(page.theme()->settings().customAccentArgb.has_value());
    // The equality is exact: opening and applying without a move must not lose a step through the
    // conversion to hue, saturation and brightness.
    EXPECT_EQ(*page.theme()->settings().customAccentArgb, primary.rgba());
  }
  // With channels 46, 139 and 87, green is the largest and the spread is 93, so the hue is 60 × (2
  // + 41 / 93), about 146.45, shown as 146°.
  const quint32 accent = 0xFF2E8B57u;  // a custom colour, hue 146°
  AppearanceUi page(PageSetup{.theme = {ThemePreference::dark, accent, VelmoDarkPalette::plum}});
  for (const char* dismiss : {"cancel", "escape", "outside"}) {
    SCOPED_TRACE(dismiss);
    ASSERT_NE(openPicker(page), nullptr);
    QQuickItem* hue = page.item("color-hue");
    ASSERT_NE(hue, nullptr);
    // The draft is changed before each dismissal. Without that, an unchanged accent afterwards
    // would prove nothing about the draft being dropped.
    ASSERT_TRUE(act(hue, QAccessibleActionInterface::increaseAction()));
    page.ui.settle();
    if (QLatin1String(dismiss) == QLatin1String("cancel")) {
      ASSERT_TRUE(act(page.item("cancel-color")));
    } else if (QLatin1String(dismiss) == QLatin1String("escape")) {
      QTest::keyClick(page.ui.window(), Qt::Key_Escape);
    } else {
      // The point lies in the top left corner of the window, clear of the dialog, so the press
      // counts as one outside it.
      QTest::mouseClick(page.ui.window(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    closeAndSettle(page);
    EXPECT_EQ(page.theme()->settings().customAccentArgb, std::optional<quint32>(accent));
  }

  ASSERT_NE(openPicker(page), nullptr);
  QQuickItem* hue = page.item("color-hue");
  QQuickItem* saturation = page.item("color-saturation");
  EXPECT_EQ(nodeOf(hue)->text(QAccessible::Name), QStringLiteral("Hue"));
  // Three drafts were moved up by a degree and dismissed just before this. Reading 146° again
  // shows that each opening starts from the applied accent and not from an abandoned draft.
  EXPECT_EQ(nodeOf(hue)->text(QAccessible::Description), QStringLiteral("146°"));
  EXPECT_EQ(nodeOf(saturation)->text(QAccessible::Name), QStringLiteral("Saturation"));
  // Kept as text because the test just needs to see that one step down changes it; the exact
  // percentage is not checked.
  const QString saturationBefore = nodeOf(saturation)->text(QAccessible::Description);
  ASSERT_TRUE(act(hue, QAccessibleActionInterface::increaseAction()));
  ASSERT_TRUE(act(hue, QAccessibleActionInterface::increaseAction()));
  ASSERT_TRUE(act(saturation, QAccessibleActionInterface::decreaseAction()));
  page.ui.settle();
  EXPECT_EQ(nodeOf(hue)->text(QAccessible::Description), QStringLiteral("148°"));
  EXPECT_EQ(page.item("color-hue-value")->property("text").toString(), QStringLiteral("148°"));
  EXPECT_NE(nodeOf(saturation)->text(QAccessible::Description), saturationBefore);
  // The preview bubble shows the draft under the dark plum theme.
  const QColor previewFill = page.item("accent-preview-bubble")->property("fillColor").value<QColor>();
  // The running theme still paints its own bubble, so a difference here shows that the draft stays
  // inside the picker until Apply is pressed.
  EXPECT_NE(previewFill, page.theme()->bubbleOutgoing());

  ASSERT_TRUE(act(page.item("apply-color")));
  closeAndSettle(page);
  // fromRgba keeps the alpha bits. The QColor constructor that takes an RGB value ignores them and
  // sets 255, which would make the next expectation pass for any stored alpha.
  const QColor applied = QColor::fromRgba(*page.theme()->settings().customAccentArgb);
  EXPECT_EQ(applied.alpha(), 255);
  // hsvHueF runs from 0 to 1, hence the factor of 360.
  EXPECT_NEAR(applied.hsvHueF() * 360, 148, 1.0);  // within the rounding to 8-bit channels
  // Rebuilding the dark plum theme from the applied accent must give exactly the fill that the
  // bubble showed, so the preview and the result agree.
  EXPECT_EQ(theme::VelmoAppTheme::dark(applied, VelmoDarkPalette::plum).velmo.bubbleOutgoing, previewFill);
  EXPECT_TRUE(page.ui.warnings().isEmpty()) << page.ui.warnings().join('\n').toStdString();
}

// Dragging past the edges of the colour area keeps the values and the thumb inside it.
TEST(AccentColorPicker, DraggingOutsideTheAreaClamps) {
  AppearanceUi page;
  QQuickItem* area = qobject_cast<QQuickItem*>(openPicker(page));
  ASSERT_NE(area, nullptr);
  QQuickItem* thumb = page.item("color-area-thumb");
  // QTest takes window coordinates, so points in the area are mapped to the scene first. The press
  // has to land inside the area for the drag to belong to it.
  const QPoint inside = area->mapToScene(QPointF(area->width() / 2, 64)).toPoint();
  QTest::mousePress(page.ui.window(), Qt::LeftButton, {}, inside);
  QTest::mouseMove(page.ui.window(), area->mapToScene(QPointF(area->width() + 80, 200)).toPoint());
  page.ui.settle();
  EXPECT_EQ(page.item("color-saturation-value")->property("text").toString(), QStringLiteral("100%"));
  EXPECT_EQ(page.item("color-brightness-value")->property("text").toString(), QStringLiteral("0%"));
  // The pointer is 80 pixels past the right edge, yet the thumb stops 20 pixels before it, which
  // leaves room for the thumb itself. Horizontal position drives saturation and vertical position
  // drives brightness, with 0 % at the bottom.
  EXPECT_DOUBLE_EQ(thumb->x(), area->width() - 20);
  EXPECT_DOUBLE_EQ(thumb->y(), 108);
  // The button is still down from the first press. The same drag now runs past the opposite
  // corner, where saturation is 0 %, brightness is 100 % and the thumb rests at the origin.
  QTest::mouseMove(page.ui.window(), area->mapToScene(QPointF(-50, -50)).toPoint());
  QTest::mouseRelease(page.ui.window(), Qt::LeftButton, {}, area->mapToScene(QPointF(-50, -50)).toPoint());
  page.ui.settle();
  EXPECT_EQ(page.item("color-saturation-value")->property("text").toString(), QStringLiteral("0%"));
  EXPECT_EQ(page.item("color-brightness-value")->property("text").toString(), QStringLiteral("100%"));
  EXPECT_DOUBLE_EQ(thumb->x(), 0);
  EXPECT_DOUBLE_EQ(thumb->y(), 0);
  ASSERT_TRUE(act(page.item("cancel-color")));
  closeAndSettle(page);
  // The drags changed just the draft. After Cancel there must be no accent at all, not even the
  // one the picker started from.
  EXPECT_FALSE(page.theme()->settings().customAccentArgb.has_value());
  EXPECT_TRUE(page.ui.warnings().isEmpty()) << page.ui.warnings().join('\n').toStdString();
}

// The bottom sheet on a phone: the whole width, 90 % of the height, at the bottom, inside the
// safe area; dragged a little by its handle it settles back, dragged past half its height it
// closes without a result, and its handle closes it through accessibility.
TEST(AccentColorPicker, PhoneSheetKeepsInTheSafeAreaAndDragsToDismiss) {
  const quint32 accent = 0xFF8FD4CEu;
  AppearanceUi page(PageSetup{.theme = {ThemePreference::light, accent, VelmoDarkPalette::graphite},
                              .platform = platform::TargetPlatform::Android});
  ASSERT_NE(openPicker(page), nullptr);
  QQuickItem* picker = popupItemOf(page.item("apply-color"));
  ASSERT_NE(picker, nullptr);
  QObject* popup = nullptr;
  // The popup object is not a visual ancestor of its content, so it is reached from the page. An
  // item without a `picker` property yields a null pointer and the climb goes on to its parent;
  // the first ancestor that has one ends it.
  for (QQuickItem* at = page.item("choose-custom-color"); at && !popup; at = at->parentItem()) {
    popup = at->property("picker").value<QObject*>();
  }
  ASSERT_NE(popup, nullptr);
  const qreal windowWidth = page.ui.window()->width();
  const qreal windowHeight = page.ui.window()->height();
  // Rounded to whole pixels, as the sheet is expected to be. In a window 800 high this gives a
  // sheet of 720 that starts at y = 80.
  const qreal sheetHeight = std::round(windowHeight * 0.9);
  EXPECT_DOUBLE_EQ(picker->width(), windowWidth);
  EXPECT_DOUBLE_EQ(picker->height(), sheetHeight);
  EXPECT_DOUBLE_EQ(picker->y(), windowHeight - sheetHeight);
  EXPECT_TRUE(expectAccessibleTree(page.ui.window(), QStringLiteral("picker sheet")));

  // Insets of a phone with a cut-out: the sheet keeps off the sides, the actions off the bottom.
  QQuickItem* apply = page.item("apply-color");
  // The distance from the lower edge of the Apply button to the lower edge of the sheet, measured
  // in the sheet's own coordinates so that the sheet's position does not matter.
  const auto actionsGap = [&] { return picker->height() - apply->mapToItem(picker, QPointF(0, apply->height())).y(); };
  EXPECT_TRUE(processUntil([&] { return actionsGap() == 16; })) << actionsGap();
  popup->setProperty("safeAreaLeft", 24);
  popup->setProperty("safeAreaRight", 24);
  popup->setProperty("safeAreaBottom", 34);
  // Chosen to reach 40 pixels below the sheet's normal top, so that it takes effect. In a window
  // 800 high the inset is 120: the sheet moves from 80 to 120 and shrinks to 680, with its lower
  // edge still at the window's.
  popup->setProperty("safeAreaTop", windowHeight - sheetHeight + 40);
  page.ui.settle();
  EXPECT_DOUBLE_EQ(picker->x(), 24);
  EXPECT_DOUBLE_EQ(picker->width(), windowWidth - 48);
  EXPECT_DOUBLE_EQ(picker->y(), windowHeight - sheetHeight + 40);
  EXPECT_DOUBLE_EQ(picker->y() + picker->height(), windowHeight);
  // The plain gap of 16 is added to the inset of 34, so the button ends 50 pixels above the edge.
  EXPECT_TRUE(processUntil([&] { return actionsGap() == 16 + 34; })) << actionsGap();
  for (const char* inset : {"safeAreaLeft", "safeAreaRight", "safeAreaBottom", "safeAreaTop"})
    popup->setProperty(inset, 0);
  page.ui.settle();

  QQuickItem* handle = page.item("accent-sheet-handle");
  ASSERT_NE(handle, nullptr);
  // Taken once, after the insets are back at zero, and used for both drags. That holds because the
  // first drag is expected to return the sheet to exactly this place.
  const QPoint grab = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
  // Slow drags (about 360 px/s): the offset decides, not a fling.
  qreal followed = 0;
  const auto drag = [&](qreal distance) {
    QTest::mousePress(page.ui.window(), Qt::LeftButton, {}, grab);
    for (int step = 1; step <= 10; ++step) {
      // The delay keeps the speed the same for any distance. A drag of 216 pixels moves 21.6 per
      // step, and 21.6 / 0.36 is 60 ms, which makes 360 pixels per second.
      QTest::mouseMove(page.ui.window(), grab + QPoint(0, int(distance * step / 10)), int(distance / 10 / 0.36));
    }
    // Read while the button is still down. After the release the sheet moves back or closes, and
    // the offset would be lost.
    followed = picker->y() - (windowHeight - sheetHeight);
    // The 400 ms pause before the release lets the pointer rest, so no leftover speed can turn the
    // drag into a fling.
    QTest::mouseRelease(page.ui.window(), Qt::LeftButton, {}, grab + QPoint(0, int(distance)), 400);
    page.ui.settle();
  };
  // 30 % of the height is below the half that closes the sheet, while the 60 % used later is above
  // it.
  drag(sheetHeight * 0.3);
  EXPECT_NEAR(followed, int(sheetHeight * 0.3), 1.0);  // the sheet followed the pointer
  EXPECT_TRUE(processUntil([&] { return picker->y() == windowHeight - sheetHeight; }));
  ASSERT_TRUE(page.item("apply-color") != nullptr);

  drag(sheetHeight * 0.6);
  closeAndSettle(page);
  EXPECT_EQ(page.theme()->settings().customAccentArgb, std::optional<quint32>(accent));

  // Opened again it stands in place; the handle's accessibility press closes it like "Cancel".
  ASSERT_NE(openPicker(page), nullptr);
  // The 60 % offset of the closed sheet must not carry over to the next opening.
  EXPECT_DOUBLE_EQ(popupItemOf(page.item("apply-color"))->y(), windowHeight - sheetHeight);
  ASSERT_TRUE(act(page.item("accent-sheet-handle")));
  closeAndSettle(page);
  EXPECT_EQ(page.theme()->settings().customAccentArgb, std::optional<quint32>(accent));
  EXPECT_TRUE(page.ui.warnings().isEmpty()) << page.ui.warnings().join('\n').toStdString();
}

// The desktop dialog has no handle.
TEST(AccentColorPicker, DesktopDialogHasNoHandle) {
  AppearanceUi page;
  ASSERT_NE(openPicker(page), nullptr);
  // The default setup is a Linux desktop. The phone test finds an item by this same name, so null
  // here depends on the form and not on a misspelt name.
  EXPECT_EQ(page.item("accent-sheet-handle"), nullptr);
  EXPECT_TRUE(expectAccessibleTree(page.ui.window(), QStringLiteral("picker dialog")));
  ASSERT_TRUE(act(page.item("cancel-color")));
  closeAndSettle(page);
}

// Checks the page's accessibility tree, then follows the link to the preview and back. Both the
// router's location and the screen item are checked, since a changed route alone does not show
// that the screen was loaded.
TEST(AppearanceScreen, AccessibilityWalkAndTheInterfacePreviewLink) {
  AppearanceUi page;
  EXPECT_TRUE(expectAccessibleTree(page.ui.window(), QStringLiteral("appearance")));
  EXPECT_NE(findAccessible(page.ui.window(), QAccessible::Button, QStringLiteral("Choose another color")), nullptr);
  EXPECT_NE(findAccessible(page.ui.window(), QAccessible::Button, QStringLiteral("Use default accent")), nullptr);
  ASSERT_TRUE(act(page.item("interface-preview-link")));
  page.ui.settle();
  EXPECT_EQ(page.ui.router().location(), kPreview);
  ASSERT_NE(page.item("interface-preview-screen"), nullptr);
  // Back pops to the appearance page below.
  ASSERT_TRUE(act(page.item("interface-preview-back")));
  page.ui.settle();
  EXPECT_EQ(page.ui.router().location(), kAppearance);
  EXPECT_NE(page.item("appearance-screen"), nullptr);
  EXPECT_TRUE(page.ui.warnings().isEmpty()) << page.ui.warnings().join('\n').toStdString();
}

// The interface preview: columns from the width, the view-state chips with "Try again", the way
// back when opened directly, and the example dialog with and without animations.
TEST(InterfacePreview, CardsStatesBackAndTheExampleDialog) {
  // Going straight to the preview leaves no appearance page to pop back to, which the Back step
  // near the end of this test relies on.
  AppearanceUi page(PageSetup{}, kPreview);
  ASSERT_NE(page.item("interface-preview-screen"), nullptr);
  EXPECT_TRUE(expectAccessibleTree(page.ui.window(), QStringLiteral("interface preview")));
  QQuickItem* cards = page.item("interface-preview-cards");
  QQuickItem* messages = page.item("preview-card-messages");
  QQuickItem* actions = page.item("preview-card-actions");
  ASSERT_NE(cards, nullptr);
  // Guards the two-column expectation. From a width of 760 the cards share a row with a gap of 20
  // between them, so 760 would give two cards of 370 each.
  ASSERT_GE(cards->width(), 760);
  EXPECT_DOUBLE_EQ(messages->width(), (cards->width() - 20) / 2);
  EXPECT_EQ(messages->y(), actions->y());  // side by side
  page.ui.resize(700, 800);
  ASSERT_LT(cards->width(), 760);
  EXPECT_DOUBLE_EQ(messages->width(), cards->width());
  // The card positions may follow the new width a little later, so the stacked order is polled
  // for.
  EXPECT_TRUE(processUntil([&] { return actions->y() > messages->y(); }));
  page.ui.resize(1280, 800);

  for (const char* name : {"preview-incoming-message", "preview-outgoing-message"})
    EXPECT_NE(page.item(name), nullptr) << name;
  QQuickItem* empty = page.item("preview-status-empty");
  QQuickItem* error = page.item("preview-status-error");
  EXPECT_TRUE(checked(empty));
  ASSERT_TRUE(act(error));
  page.ui.settle();
  EXPECT_TRUE(checked(error));
  QAccessibleInterface* tryAgain = findAccessible(page.ui.window(), QAccessible::Button, QStringLiteral("Try again"));
  ASSERT_NE(tryAgain, nullptr);
  // Pressing "Try again" in the error view is expected to lead back to the empty state, and the
  // chips must follow.
  ASSERT_TRUE(pressAccessible(tryAgain));
  page.ui.settle();
  EXPECT_TRUE(checked(empty));
  EXPECT_FALSE(checked(error));
  EXPECT_EQ(page.item("preview-state-view")->property("status").toString(), QStringLiteral("empty"));

  // The example dialog: animated over 160 ms, at once with animations off; "Close" closes it.
  for (bool animationsOff : {false, true}) {
    SCOPED_TRACE(animationsOff);
    // AppearanceUi turned animations off when it was built, so the first round has to turn them on
    // explicitly.
    page.ui.accessibility().setDisableAnimations(animationsOff);
    page.ui.settle();
    ASSERT_TRUE(act(page.item("preview-open-dialog")));
    // A single pass through the events, not a settle: settling would let the fade finish, and the
    // opacity below could no longer show whether the dialog was animated.
    QCoreApplication::processEvents();
    QQuickItem* title = page.ui.anyItem(QStringLiteral("alert-dialog-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Dialog preview"));
    QQuickItem* dialog = popupItemOf(title);
    ASSERT_NE(dialog, nullptr);
    const qreal opacityAtOnce = dialog->property("opacity").toReal();
    if (animationsOff) EXPECT_EQ(opacityAtOnce, 1.0);
    else EXPECT_LT(opacityAtOnce, 1.0);
    ASSERT_TRUE(processUntil([&] { return dialog->property("opacity").toReal() == 1.0; }));
    ASSERT_TRUE(act(page.item("alert-dialog-cancel")));
    // The dialog must be gone before the next round, or the search by title could find the old
    // one.
    ASSERT_TRUE(processUntil([&] { return !dialog->property("visible").toBool(); }));
    page.ui.settle();
  }

  // The screen built again for the same page starts where the reader left it.
  page.ui.resize(700, 800);
  QQuickItem* scroll = page.item("interface-preview-scroll");
  ASSERT_NE(scroll, nullptr);
  const qreal most = scroll->property("contentHeight").toReal() - scroll->height();
  // Position 300 has to lie within the scroll range, or it would be clamped and the later
  // comparison would mean nothing. The narrow window makes the content tall enough.
  ASSERT_GT(most, 300);
  scroll->setProperty("contentY", 300);
  QQuickItem* host = page.item("interface-preview-screen")->parentItem();
  // Read before the source is cleared. Clearing it drops the screen and setting it again builds a
  // new one, while the route stays the same.
  const QUrl source = host->property("source").toUrl();
  host->setProperty("source", QUrl());
  host->setProperty("source", source);
  page.ui.settle();
  QQuickItem* rebuilt = page.item("interface-preview-scroll");
  ASSERT_NE(rebuilt, nullptr);
  // A different object shows that the position was restored into a new screen and not simply kept
  // by the old one.
  EXPECT_NE(rebuilt, scroll);
  EXPECT_DOUBLE_EQ(rebuilt->property("contentY").toReal(), 300);
  page.ui.resize(1280, 800);
  page.ui.settle();

  // Opened directly: back goes to the appearance page.
  ASSERT_TRUE(act(page.item("interface-preview-back")));
  page.ui.settle();
  EXPECT_EQ(page.ui.router().location(), kAppearance);
  EXPECT_NE(page.item("appearance-screen"), nullptr);
  // A page opened anew starts at the top.
  page.ui.resize(700, 800);
  ASSERT_TRUE(act(page.item("interface-preview-link")));
  page.ui.settle();
  ASSERT_NE(page.item("interface-preview-scroll"), nullptr);
  // The window is as narrow as when the page was left at 300, so a position carried over from that
  // visit would show up here.
  EXPECT_DOUBLE_EQ(page.item("interface-preview-scroll")->property("contentY").toReal(), 0);
  EXPECT_TRUE(page.ui.warnings().isEmpty()) << page.ui.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
