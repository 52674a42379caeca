#include "qml_fixture.h"
#include "support/source_path.h"

#include <QDir>
#include <QImage>

namespace velmo::test {
namespace {

// The gallery of every control renders without a QML warning in each palette and language, with
// and without a custom accent. With VELMO_GALLERY_OUT set, the frames are saved there as PNGs.
class Gallery : public QmlFixture {};

TEST_F(Gallery, RendersInEveryPaletteAndLanguage) {
  struct Look {
    const char* name;
    theme::ThemePreference preference;
    theme::VelmoDarkPalette palette;
    std::optional<quint32> accent;
  };
  const Look looks[] = {
      {"light", theme::ThemePreference::light, theme::VelmoDarkPalette::graphite, std::nullopt},
      {"graphite", theme::ThemePreference::dark, theme::VelmoDarkPalette::graphite, std::nullopt},
      {"mist", theme::ThemePreference::dark, theme::VelmoDarkPalette::mist, std::nullopt},
      {"plum", theme::ThemePreference::dark, theme::VelmoDarkPalette::plum, std::nullopt},
      {"light-accent", theme::ThemePreference::light, theme::VelmoDarkPalette::graphite, 0xFF2F6FD6u},
      {"plum-accent", theme::ThemePreference::dark, theme::VelmoDarkPalette::plum, 0xFFE0804Au},
  };
  const QString out = qEnvironmentVariable("VELMO_GALLERY_OUT");
  if (!out.isEmpty()) QDir().mkpath(out);
  QFile file(velmo::test::sourcePath(QStringLiteral(VELMO_GALLERY_QML)));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray source = file.readAll();
  const QByteArray body = source.mid(source.indexOf("\n//"));  // the fixture adds the imports it needs
  window().resize(1280, 1300);
  for (const Look& look : looks) {
    for (bool russian : {false, true}) {
      theme::ThemeSettings settings;
      settings.preference = look.preference;
      settings.darkPalette = look.palette;
      settings.customAccentArgb = look.accent;
      setThemeSettings(settings);
      setRussian(russian);
      QQuickItem* gallery = load("import QtQuick.Templates as T\nimport Velmo.L10n\n" + body);
      ASSERT_NE(gallery, nullptr);
      // The snack bar fades in; let it arrive before the frame is taken.
      QQuickItem* snackBar = child(gallery, "snack-bar");
      ASSERT_NE(snackBar, nullptr);
      EXPECT_TRUE(processUntil([&] { return snackBar->opacity() == 1.0; }));
      const QImage frame = window().grabWindow();
      ASSERT_FALSE(frame.isNull());
      if (!out.isEmpty()) {
        frame.save(QStringLiteral("%1/gallery-%2-%3.png").arg(out, QLatin1String(look.name),
                                                              russian ? QStringLiteral("ru") : QStringLiteral("en")));
      }
      EXPECT_TRUE(warnings().isEmpty()) << look.name << (russian ? " ru" : " en") << "\n"
                                        << warnings().join('\n').toStdString();
      warnings().clear();
      delete gallery;
    }
  }
}

}  // namespace
}  // namespace velmo::test
