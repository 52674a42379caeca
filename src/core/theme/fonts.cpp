#include "core/theme/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QMutex>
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
    const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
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
