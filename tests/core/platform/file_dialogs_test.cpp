/*
 * Checks how file type groups turn into name patterns, and that both dialogs fail with
 * UnsupportedError when there is no window to show them over.
 */
#include "core/platform/quick_file_dialogs.h"
#include "core/errors/errors.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmo::platform {
namespace {

TEST(QuickFileDialogs, PatternsComeFromExtensionsElseFromMimeTypes) {
  const QStringList patterns = QuickFileDialogs::patterns(
      {FileTypeGroup{{}, {QStringLiteral("audio/*")}, {}, {QStringLiteral("mp3"), QStringLiteral("wav")}},
       FileTypeGroup{QStringLiteral("Documents"), {QStringLiteral("application/pdf")}, {}, {}}, FileTypeGroup{}});
  EXPECT_EQ(patterns, (QStringList{"*.mp3", "*.MP3", "*.wav", "*.WAV", "*.pdf"}));
  EXPECT_TRUE(QuickFileDialogs::patterns({}).isEmpty()) << "no group: every file";
}

TEST(QuickFileDialogsWithoutWindow, FailsClearly) {
  QuickFileDialogs dialogs([] { return nullptr; });
  EXPECT_TRUE(test::failsWith<UnsupportedError>(dialogs.openFiles({})));
  EXPECT_TRUE(test::failsWith<UnsupportedError>(dialogs.saveFile(QStringLiteral("a"))));
}

}  // namespace
}  // namespace velmo::platform
