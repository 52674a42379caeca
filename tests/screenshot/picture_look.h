#pragma once

#include "core/theme/fonts.h"
#include "core/theme/theme.h"
#include "l10n/localization.h"
#include "screenshot/render_qml.h"

#include <QDir>
#include <QQmlEngine>
#include <QTextStream>

namespace velmo::screenshot {

// Puts a picture tool's engine in one look: the light or dark theme and the English or Russian
// texts, with animations off so that every picture shows where its scene settles. Returns the
// engine's theme for what a tool sets on top (the platform, for a phone's picture).
inline theme::Theme* applyPictureLook(QQmlEngine& engine, bool dark, bool russian) {
  auto* theme = theme::Theme::of(&engine);
  theme->setAnimationsDisabled(true);
  theme::ThemeSettings settings;
  settings.preference = dark ? theme::ThemePreference::dark : theme::ThemePreference::light;
  theme->setSettings(settings);
  l10n::Localization::of(&engine)->setLanguagePreference(russian ? theme::LanguagePreference::russian
                                                                 : theme::LanguagePreference::english);
  return theme;
}

// The whole of a picture tool that renders each of `pictures` in every look: the bundled fonts,
// then `render(picture, size, dark, russian, folder, out)` for each picture the command line names
// (all when it names none). `usage` is printed without an output folder.
template <typename Picture, typename Render>
int runPictureTool(int argc, char** argv, const QString& usage, const QList<Picture>& pictures, Render render) {
  return runScreenshotTool(argc, argv, usage, [&](const QDir& folder, const QStringList& only, QTextStream& out) {
    theme::registerBundledFonts();
    return forEachChosenPicture(pictures, only, [&](const Picture& picture, QSize size, bool dark, bool russian) {
      return render(picture, size, dark, russian, folder, out);
    });
  });
}

}  // namespace velmo::screenshot
