#pragma once

#include <QString>

namespace velmo::test {

// A file or folder of the source tree that a test reads at run time (a QML scene, a fuzz corpus),
// from its path below the source root. Paths are compiled in relative to the root so that a unit
// compiles to the same object in every clone and the compiler cache serves them all; the root
// comes from VELMO_SOURCE_DIR (ctest sets it) or is found above the test executable. A path that
// is nowhere stops the test program: a corpus that silently reads as empty would pass.
QString sourcePath(const QString& relative);

// A program built beside the running test executable (a child process the test starts), named
// by its file name for the same reason.
QString besideTest(const QString& fileName);

}  // namespace velmo::test
