#include "core/theme/fonts.h"

#include <QByteArray>
#include <QDir>
#include <QFontDatabase>
#include <QMutex>
#include <QResource>
#include <QtDebug>

namespace velmo::theme {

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
  return families;
}

}  // namespace velmo::theme
