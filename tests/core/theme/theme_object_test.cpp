#include "core/theme/fonts.h"
#include "core/theme/theme.h"

#include "core/platform/accessibility_settings.h"
#include "core/platform/target_platform.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <malloc.h>

#include <algorithm>

#include "core/theme/qml_harness.h"
#include "support/test_support.h"

Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)

using namespace velmo::theme;
using velmo::platform::TargetPlatform;
using velmo::test::QmlHarness;

namespace {

QColor property(const QObject& object, const char* name) { return object.property(name).value<QColor>(); }

// Every colour the theme shows must equal the built theme's colour of the same name.
void expectShows(const Theme& theme, const VelmoMaterialTheme& expected) {
  for (const auto& field : VelmoTheme::fields) {
    EXPECT_EQ(property(theme, field.name), expected.velmo.*(field.member)) << field.name;
  }
  for (const auto& field : VelmoColorScheme::fields) {
    EXPECT_EQ(property(theme, field.name), expected.scheme.*(field.member)) << field.name;
  }
}

}  // namespace

TEST(ThemeObject, ShowsEveryTokenAndRoleOfTheChosenTheme) {
  Theme theme(nullptr);
  theme.setAnimationsDisabled(true);
  // Every colour property is one of the record's or the scheme's, and there are no others.
  int colours = 0;
  for (int i = 0; i < theme.metaObject()->propertyCount(); ++i) {
    if (theme.metaObject()->property(i).metaType() == QMetaType::fromType<QColor>()) ++colours;
  }
  EXPECT_EQ(colours, Theme::kColorCount + 15);  // plus one colour per text role

  struct Case {
    const char* name;
    ThemeSettings settings;
    bool systemDark;
    VelmoMaterialTheme expected;
  };
  const Case cases[] = {
      {"default: dark graphite", ThemeSettings{}, false, VelmoAppTheme::dark(std::nullopt, VelmoDarkPalette::graphite)},
      {"light with accent", ThemeSettings{ThemePreference::light, 0x80FFFF00u, VelmoDarkPalette::plum}, true,
       VelmoAppTheme::light(QColor(255, 255, 0, 0x80))},
      {"system follows a light platform", ThemeSettings{ThemePreference::system, std::nullopt, VelmoDarkPalette::mist},
       false, VelmoAppTheme::light(std::nullopt)},
      {"system follows a dark platform", ThemeSettings{ThemePreference::system, std::nullopt, VelmoDarkPalette::mist},
       true, VelmoAppTheme::dark(std::nullopt, VelmoDarkPalette::mist)},
      {"dark plum with accent", ThemeSettings{ThemePreference::dark, 0xFF3366CCu, VelmoDarkPalette::plum}, false,
       VelmoAppTheme::dark(QColor(0x33, 0x66, 0xCC), VelmoDarkPalette::plum)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    theme.setSettings(c.settings);
    theme.setSystemDark(c.systemDark);
    EXPECT_EQ(theme.dark(), c.expected.brightness == Brightness::dark);
    expectShows(theme, c.expected);
    EXPECT_EQ(theme.velmoTheme(), c.expected.velmo);
    EXPECT_EQ(property(theme, "labelSmallColor"), c.expected.tokens.textMuted);
    EXPECT_EQ(property(theme, "bodyMediumColor"), c.expected.tokens.textSecondary);
  }
}

TEST(ThemeObject, ThemeChangeFadesOverTwoHundredMillisecondsUnlessAnimationsAreOff) {
  const VelmoMaterialTheme dark = VelmoAppTheme::dark(std::nullopt, VelmoDarkPalette::graphite);
  const VelmoMaterialTheme light = VelmoAppTheme::light(std::nullopt);

  Theme theme(nullptr);
  QSignalSpy darkChanged(&theme, &Theme::darkChanged);
  EXPECT_EQ(theme.themeChangeDuration(), 200);
  theme.setSettings(ThemeSettings{.preference = ThemePreference::light});
  EXPECT_EQ(darkChanged.count(), 1);
  EXPECT_FALSE(theme.dark());  // the flag and the target switch at once ...
  EXPECT_EQ(theme.material().velmo, light.velmo);
  QAbstractAnimation* fade = theme.colorTransition();
  ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
  EXPECT_EQ(fade->totalDuration(), 200);
  fade->pause();
  fade->setCurrentTime(0);  // ... while the colours start from the old theme
  EXPECT_EQ(theme.velmoTheme(), dark.velmo);
  fade->setCurrentTime(100);  // linear: half-way at 100 ms
  EXPECT_EQ(theme.velmoTheme(), dark.velmo.lerp(&light.velmo, 0.5));
  EXPECT_EQ(property(theme, "surfaceDim"), lerpColor(dark.scheme.surfaceDim, light.scheme.surfaceDim, 0.5));
  fade->setCurrentTime(200);
  EXPECT_EQ(theme.velmoTheme(), light.velmo);

  // Turning animations off mid-fade lands on the target at once; later changes never fade.
  theme.setSettings(ThemeSettings{});
  ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
  theme.setAnimationsDisabled(true);
  EXPECT_EQ(fade->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(theme.velmoTheme(), dark.velmo);
  EXPECT_EQ(theme.themeChangeDuration(), 0);
  QSignalSpy colours(&theme, &Theme::colorsChanged);
  theme.setSettings(ThemeSettings{.preference = ThemePreference::light});
  EXPECT_EQ(fade->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(theme.velmoTheme(), light.velmo);
  EXPECT_EQ(colours.count(), 1);
  // The same theme again changes nothing.
  theme.setSettings(ThemeSettings{.preference = ThemePreference::light, .darkPalette = VelmoDarkPalette::plum});
  EXPECT_EQ(colours.count(), 1);
}

TEST(ThemeObject, FollowsTheAccessibilitySettingsAndThePlatform) {
  velmo::platform::FakeAccessibilitySettings accessibility;
  Theme theme(nullptr);
  QSignalSpy type(&theme, &Theme::typographyChanged);
  QSignalSpy motion(&theme, &Theme::motionChanged);
  theme.followAccessibility(&accessibility);
  EXPECT_FALSE(theme.animationsDisabled());
  EXPECT_EQ(theme.textScaleFactor(), 1.0);

  accessibility.setTextScaleFactor(1.3);
  accessibility.setDisableAnimations(true);
  EXPECT_EQ(type.count(), 1);
  EXPECT_EQ(motion.count(), 1);
  EXPECT_DOUBLE_EQ(theme.property("bodyLargeSize").toDouble(), 14 * 1.3);
  EXPECT_DOUBLE_EQ(theme.property("bodyLargeLineHeight").toDouble(), 26.0);
  EXPECT_EQ(theme.property("bodyLarge").value<QFont>().pixelSize(), 18);
  EXPECT_TRUE(theme.animationsDisabled());

  theme.followAccessibility(nullptr);
  accessibility.setTextScaleFactor(2.0);
  EXPECT_DOUBLE_EQ(theme.textScaleFactor(), 1.3);

  EXPECT_TRUE(theme.isDesktop());  // the tests run on Linux
  EXPECT_EQ(theme.actionTarget(), 40);
  {
    velmo::platform::ScopedTargetPlatformOverride android(TargetPlatform::Android);
    Theme mobile(nullptr);
    EXPECT_FALSE(mobile.isDesktop());
    EXPECT_EQ(mobile.actionTarget(), 48);
    EXPECT_EQ(mobile.platformName(), QStringLiteral("android"));
  }
  QSignalSpy platform(&theme, &Theme::platformChanged);
  theme.setPlatform(TargetPlatform::Macos);
  EXPECT_EQ(platform.count(), 1);
  EXPECT_TRUE(theme.isMacOS());
  EXPECT_EQ(theme.actionTarget(), 40);
}

// "System" follows a desktop switch while running: the theme reads every new application palette.
TEST(ThemeObject, SystemFollowsApplicationPaletteChanges) {
  const QPalette original = QGuiApplication::palette();
  Theme theme(nullptr);
  theme.setAnimationsDisabled(true);
  theme.setSettings(ThemeSettings{ThemePreference::system});
  QPalette dark = original;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
  QPalette light = original;
  light.setColor(QPalette::Window, QColor(0xF4, 0xF4, 0xF4));
  for (const auto& [palette, expectDark] : {std::pair{dark, true}, std::pair{light, false}, std::pair{dark, true}}) {
    QGuiApplication::setPalette(palette);
    EXPECT_EQ(theme.systemDark(), expectDark);
    EXPECT_EQ(theme.property("dark").toBool(), expectDark);
  }
  // A fixed preference is left alone by the platform's brightness.
  theme.setSettings(ThemeSettings{ThemePreference::light});
  QGuiApplication::setPalette(dark);
  EXPECT_FALSE(theme.property("dark").toBool());
  QGuiApplication::setPalette(original);
}

TEST(ThemeObject, EachEngineHasItsOwnTheme) {
  QmlHarness first;
  QmlHarness second;
  Theme* a = Theme::of(&first.engine());
  Theme* b = Theme::of(&second.engine());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a, b);
  EXPECT_EQ(Theme::of(&first.engine()), a);
  a->setSettings(ThemeSettings{.preference = ThemePreference::light});
  a->setAnimationsDisabled(true);

  // QML sees the engine's own instance, created before or after the first QML use.
  const QByteArray probe = "import QtQuick\nimport Velmo.Theme\nQtObject { property color page: Theme.background; "
                           "property bool dark: Theme.dark }\n";
  auto inFirst = first.load(probe);
  auto inSecond = second.load(probe);
  ASSERT_TRUE(inFirst && inSecond) << first.warningText().toStdString() << second.warningText().toStdString();
  EXPECT_FALSE(inFirst->property("dark").toBool());
  EXPECT_TRUE(inSecond->property("dark").toBool());
  EXPECT_EQ(inFirst->property("page").value<QColor>(), VelmoColorTokens::light().background);
  EXPECT_EQ(inSecond->property("page").value<QColor>(), VelmoColorTokens::dark(VelmoDarkPalette::graphite).background);
  EXPECT_TRUE(first.warnings().isEmpty()) << first.warningText().toStdString();
  EXPECT_TRUE(second.warnings().isEmpty()) << second.warningText().toStdString();
}

TEST(ThemeObject, QmlBindingsFollowColoursMotionAndTextScale) {
  QmlHarness qml;
  Theme* theme = Theme::of(&qml.engine());
  theme->setAnimationsDisabled(true);
  auto object = qml.load(R"(
import QtQuick
import Velmo.Theme
Item {
    property color surface: Theme.surface
    property color control: Theme.controlColor
    property color primary: Theme.primary
    property int fade: VelmoMotion.effective(160)
    property int menu: VelmoMotion.menuEnterDuration
    property bool menuOwn: VelmoMotion.menuHasOwnStyle
    property font body: Theme.bodyLarge
    property real bodyLine: Theme.bodyLargeLineHeight
    Text {
        id: label
        objectName: "label"
        text: "Velmo"
        font: Theme.titleMedium
        color: Theme.titleMediumColor
        lineHeightMode: Text.FixedHeight
        lineHeight: Theme.titleMediumLineHeight
    }
}
)");
  ASSERT_TRUE(object) << qml.warningText().toStdString();
  EXPECT_EQ(object->property("fade").toInt(), 0);
  EXPECT_EQ(object->property("menu").toInt(), 0);
  EXPECT_TRUE(object->property("menuOwn").toBool());
  EXPECT_EQ(object->property("control").value<QColor>(), theme->material().controlColor);

  theme->setAnimationsDisabled(false);
  EXPECT_EQ(object->property("fade").toInt(), 160);
  EXPECT_EQ(object->property("menu").toInt(), 120);
  theme->setPlatform(TargetPlatform::Android);
  EXPECT_FALSE(object->property("menuOwn").toBool());
  theme->setAnimationsDisabled(true);

  theme->setSettings(ThemeSettings{.preference = ThemePreference::light, .customAccentArgb = 0xFFFFFF00u});
  EXPECT_EQ(object->property("surface").value<QColor>(), QColor(Qt::white));
  EXPECT_EQ(object->property("control").value<QColor>(), QColor(Qt::black));
  EXPECT_EQ(object->property("primary").value<QColor>(), QColor(Qt::yellow));

  EXPECT_EQ(object->property("body").value<QFont>().pixelSize(), 14);
  theme->setTextScaleFactor(2.0);
  EXPECT_EQ(object->property("body").value<QFont>().pixelSize(), 28);
  EXPECT_DOUBLE_EQ(object->property("bodyLine").toDouble(), 40.0);

  auto* label = object->findChild<QObject*>(QStringLiteral("label"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->property("color").value<QColor>(), theme->material().tokens.textPrimary);
  EXPECT_DOUBLE_EQ(label->property("lineHeight").toDouble(), 16 * 2.0 * 1.42);
  EXPECT_TRUE(qml.warnings().isEmpty()) << qml.warningText().toStdString();
}

// Bytes the program holds on the heap (its arenas and its large blocks).
std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A suite of its own, so that its process has registered no font before. The faces are read where
// they lie in the program (stored uncompressed): registered by name, each would be copied whole.
TEST(BundledFonts, AreReadWhereTheyLieInTheProgram) {
  const std::size_t before = heapInUse();
  const QStringList families = registerBundledFonts();
  const std::size_t grown = heapInUse() - std::min(before, heapInUse());
  ASSERT_TRUE(families.contains(QStringLiteral("Inter")));
  // The twelve faces are 2.5 MB: a copy of each would stay on the heap as long as the program.
  EXPECT_LT(grown, std::size_t(1) << 20) << grown << " bytes";
}

// A suite of its own too: what the system had is read before anything is registered. The faces are
// bundled from the system's packages, so where the system has them the font database draws with
// the system's anyway; a registered copy would only be paged in beside it.
TEST(BundledFontsOnTheSystem, OnlyTheFacesTheSystemLacksAreRegistered) {
  if (!QFontDatabase::applicationFontFamilies(0).isEmpty()) GTEST_SKIP() << "this process registered its fonts before";
  QStringList systemInterStyles = QFontDatabase::styles(QStringLiteral("Inter"));
  for (QString& style : systemInterStyles) style.remove(u' ');
  const QStringList bundledInter{QStringLiteral("Regular"),        QStringLiteral("Italic"),
                                 QStringLiteral("Medium"),         QStringLiteral("MediumItalic"),
                                 QStringLiteral("SemiBold"),       QStringLiteral("SemiBoldItalic"),
                                 QStringLiteral("Bold"),           QStringLiteral("BoldItalic")};
  const bool systemHasInter = std::all_of(bundledInter.begin(), bundledInter.end(), [&](const QString& style) {
    return systemInterStyles.contains(style, Qt::CaseInsensitive);
  });
  const bool systemHasMono = QFontDatabase::hasFamily(QString::fromLatin1(kCodeFontFamily));

  const QStringList families = registerBundledFonts();
  EXPECT_TRUE(families.contains(QStringLiteral("Inter"))) << families.join(u',').toStdString();
  EXPECT_TRUE(families.contains(QString::fromLatin1(kCodeFontFamily))) << families.join(u',').toStdString();
  QStringList registered;
  for (int id = 0; id < 64; ++id) registered << QFontDatabase::applicationFontFamilies(id);
  EXPECT_EQ(registered.contains(QStringLiteral("Inter")), !systemHasInter) << registered.join(u',').toStdString();
  EXPECT_EQ(registered.contains(QString::fromLatin1(kCodeFontFamily)), !systemHasMono)
      << registered.join(u',').toStdString();
  // Either way every weight the theme uses is drawn in its own face, and code in the code font.
  for (int weight : {400, 500, 600, 700}) {
    QFont font(QStringLiteral("Inter"));
    font.setWeight(QFont::Weight(weight));
    font.setItalic(weight == 500);
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), QStringLiteral("Inter"));
    EXPECT_EQ(info.weight(), weight);
    EXPECT_EQ(info.italic(), weight == 500);
  }
  // Text that names no family of its own (a label given only a size or a weight) draws in Inter
  // too, not in the system's default sans.
  QmlHarness qml;
  Theme::of(&qml.engine());
  auto object = qml.load("import QtQuick\nItem { Text { objectName: \"label\"; text: \"0:00\"; font.pixelSize: 12 }\n"
                         "Text { objectName: \"bold\"; text: \"1.0\"; font.weight: Font.DemiBold } }\n");
  ASSERT_TRUE(object) << qml.warningText().toStdString();
  for (const char* name : {"label", "bold"}) {
    auto* text = object->findChild<QObject*>(QString::fromLatin1(name));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(QFontInfo(text->property("font").value<QFont>()).family(), QStringLiteral("Inter")) << name;
  }
  // (Qt names a family registered from data with its foundry: "Roboto Mono [GOOG]".)
  EXPECT_TRUE(QFontInfo(QFont(QString::fromLatin1(kCodeFontFamily))).family().startsWith(QLatin1String(kCodeFontFamily)));
}

TEST(ThemeObject, InterIsBundledWithItsLicence) {
  const QStringList families = registerBundledFonts();
  EXPECT_TRUE(families.contains(QStringLiteral("Inter"))) << families.join(u',').toStdString();
  EXPECT_EQ(registerBundledFonts(), families);  // once per process
  for (int weight : {400, 500, 600, 700}) {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    font.setWeight(QFont::Weight(weight));
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), QStringLiteral("Inter"));
    EXPECT_EQ(info.weight(), weight);
  }
  QFile licence(QString::fromLatin1(kInterLicenceResource));
  ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
  const QByteArray text = licence.readAll();
  EXPECT_TRUE(text.startsWith("Copyright 2016-2022 The Inter Project Authors"));
  EXPECT_TRUE(text.contains("SIL OPEN FONT LICENSE Version 1.1"));
}
