/*
 * Turns relative names into full paths for tests, trying the configured source root first and then
 * the folders above the executable.
 */
#include "source_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velmo::test {

QString sourcePath(const QString& relative) {
  const QString root = qEnvironmentVariable("VELMO_SOURCE_DIR");
  if (!root.isEmpty() && QFileInfo::exists(QDir(root).filePath(relative))) return QDir(root).filePath(relative);
  // Run by hand: the build folders live inside the source tree.
  QDir dir(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath());
  // The starting folder is tried before its parents; cdUp() fails at the filesystem root, which
  // ends the search.
  do {
    if (QFileInfo::exists(dir.filePath(relative))) return dir.filePath(relative);
  } while (dir.cdUp());
  qFatal("%s is not in the source tree; set VELMO_SOURCE_DIR to the source folder", qPrintable(relative));
}

QString besideTest(const QString& fileName) { return QDir(QCoreApplication::applicationDirPath()).filePath(fileName); }

}  // namespace velmo::test
