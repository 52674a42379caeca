#include "core/theme/fonts.h"

#include "core/theme/typography.h"

#include <QByteArray>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>
#include <QResource>
#include <QtDebug>

#include <algorithm>

namespace velmo::theme {

namespace {

struct BundledFace {
  QString family;
  QString style;
};

// A bundled file is named <Family>-<Style>: "Inter-SemiBoldItalic.otf", "RobotoMono-Regular.ttf".
// The family's spaces are not in the name: the known families are spelled out.
BundledFace bundledFace(const QString& file) {
  const QString base = file.section(QLatin1Char('.'), 0, 0);
  QString family = base.section(QLatin1Char('-'), 0, 0);
  if (family == QLatin1String("RobotoMono")) family = QString::fromLatin1(kCodeFontFamily);
  return {family, base.section(QLatin1Char('-'), 1)};
}

QString withoutSpaces(QString text) { return text.remove(QLatin1Char(' ')); }

bool systemHasFace(const BundledFace& face) {
  if (face.style.isEmpty() || !QFontDatabase::hasFamily(face.family)) return false;
  const QStringList styles = QFontDatabase::styles(face.family);
  return std::any_of(styles.begin(), styles.end(), [&](const QString& style) {
    return withoutSpaces(style).compare(face.style, Qt::CaseInsensitive) == 0;
  });
}

}  // namespace

QStringList registerBundledFonts() {
  static QMutex mutex;
  static bool done = false;
  static QStringList families;
  QMutexLocker lock(&mutex);
  if (done) return families;
  done = true;
  const QDir dir(QStringLiteral(":/velmo/fonts"));
  const QStringList files = dir.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
  for (const QString& file : files) {
    // A face the system already has (the faces are bundled from the system's own packages) is
    // the one the font database picks anyway: registering the copy too would only page in its
    // tables, and a second copy of every glyph the system's face draws.
    const BundledFace face = bundledFace(file);
    if (systemHasFace(face)) {
      if (!families.contains(face.family)) families.append(face.family);
      continue;
    }
    // The faces are stored uncompressed (see CMakeLists.txt): the font database reads them where
    // they lie in the program, so only the tables a font engine opens are ever paged in. Loaded
    // by name, each face would be copied whole onto the heap (2.5 MB for all of them).
    const QResource resource(dir.filePath(file));
    const int id = resource.compressionAlgorithm() == QResource::NoCompression && resource.data() != nullptr
                       ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                             reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())))
                       : QFontDatabase::addApplicationFont(dir.filePath(file));
    if (id < 0) {
      qWarning("Could not register the bundled font %s", qPrintable(file));
      continue;
    }
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
      if (!families.contains(family)) families.append(family);
    }
  }
  // Text that names no family of its own (a label given only a size, a control's own font) draws
  // in the theme's family too, not in the system's default sans beside it.
  QFont font = QGuiApplication::font();
  font.setFamilies({QString::fromLatin1(kFontFamily)});
  QGuiApplication::setFont(font);
  return families;
}

}  // namespace velmo::theme
