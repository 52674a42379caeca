/*
 * Checks the life of the temporary copies that let a player read attachment bytes from a file.
 * prepare() puts each copy into a directory of its own and also sweeps away expired leftovers,
 * while release() removes the copy again. The fixture runs on a fixed clock and sets directory
 * times relative to it, so ages do not depend on the machine's time.
 */
#include "features/chats/data/media/media_preview_files.h"
#include "media_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

namespace velmo::chats {
namespace {

using media_test::writeFile;

class MediaPreviewFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(temporary)); }
  void TearDown() override { test::drainEvents(); }

  // A directory as an earlier run would have left it, last changed `hoursAgo` before the clock.
  QString leftover(const QString& name, int hoursAgo) {
    const QString path = QDir(temporary).filePath(name);
    EXPECT_TRUE(QDir().mkpath(path));
    writeFile(path + QStringLiteral("/preview.media"), "old");
    // Has to come last: creating the file inside changes the directory's modification time.
    setAge(path, hoursAgo);
    return path;
  }
  // Returns void because ASSERT_EQ leaves the function with a plain return; leftover() returns a
  // path and so uses EXPECT_TRUE.
  void setAge(const QString& path, int hoursAgo) {
    // Milliseconds become seconds, then 3600 go off for each hour: 25 hours are 90,000 seconds
    // before the clock.
    const qint64 seconds = clock->now().millisecondsSinceEpoch() / 1000 - qint64(3600) * hoursAgo;
    // Access time first, then modification time, as utimensat expects them.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
  }

  QTemporaryDir root;
  QString temporary = root.filePath(QStringLiteral("temporary"));
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 1, 12));
  TemporaryMediaPreviewFiles previews{[this] { return temporary; }, clock};
};

TEST_F(MediaPreviewFilesTest, EachFileLivesAlonePrivatelyUntilReleasedOnce) {
  const MediaPreviewFilePtr file = test::await(previews.prepare("media bytes"));
  const QFileInfo info(file->path());
  EXPECT_EQ(info.fileName(), QStringLiteral("preview.media"));
  EXPECT_TRUE(info.dir().dirName().startsWith(QStringLiteral("velmo-preview-")));
  EXPECT_EQ(QFileInfo(info.absolutePath()).absolutePath(), QFileInfo(temporary).absoluteFilePath());
  // Qt reports the rights of the current user beside those of the owner, so each one appears
  // twice. Together they mean mode 0600 for the file and 0700 for its directory.
  EXPECT_EQ(info.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  EXPECT_EQ(QFileInfo(info.absolutePath()).permissions(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                QFile::ExeUser);
  QFile content(file->path());
  ASSERT_TRUE(content.open(QIODevice::ReadOnly));
  EXPECT_EQ(content.readAll(), QByteArray("media bytes"));
  EXPECT_TRUE(TemporaryMediaPreviewFiles::activeDirectories().contains(info.absolutePath()));

  // Empty content still gets a file and a directory of its own.
  const MediaPreviewFilePtr other = test::await(previews.prepare(QByteArray()));
  EXPECT_NE(QFileInfo(other->path()).absolutePath(), info.absolutePath());

  // Both releases are started before either is awaited, so the second may overlap the first and
  // must still finish without an error.
  QCoro::Task<void> first = file->release();
  QCoro::Task<void> second = file->release();
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_FALSE(QFileInfo::exists(info.absolutePath()));
  EXPECT_FALSE(TemporaryMediaPreviewFiles::activeDirectories().contains(info.absolutePath()));
  test::await(other->release());
}

TEST_F(MediaPreviewFilesTest, TheSweepTakesOnlyOwnedExpiredDirectoriesNobodyHolds) {
  const MediaPreviewFilePtr held = test::await(previews.prepare("held"));
  const QString heldDirectory = QFileInfo(held->path()).absolutePath();
  // Aged past the limit on purpose: only being held can save this directory from the sweep below.
  setAge(heldDirectory, 25);
  const QString expired = leftover(QStringLiteral("velmo-preview-expired"), 25);
  // 23 and 25 hours lie on either side of the expiry limit.
  const QString recent = leftover(QStringLiteral("velmo-preview-recent"), 23);
  const QString foreign = leftover(QStringLiteral("someone-else"), 25);
  // Matches by name and age but sits one level down, which the sweep must not enter.
  const QString nested = leftover(QStringLiteral("nested/velmo-preview-deep"), 25);
  const QString plainFile = writeFile(QDir(temporary).filePath(QStringLiteral("velmo-preview-file")), "x");
  setAge(plainFile, 25);

  // The sweep happens as part of this call; nothing else here starts one.
  const MediaPreviewFilePtr next = test::await(previews.prepare("next"));
  EXPECT_FALSE(QFileInfo::exists(expired));
  EXPECT_TRUE(QFileInfo::exists(held->path())) << "still held in this process";
  EXPECT_TRUE(QFileInfo::exists(recent));
  EXPECT_TRUE(QFileInfo::exists(foreign));
  EXPECT_TRUE(QFileInfo::exists(nested));
  EXPECT_TRUE(QFileInfo::exists(plainFile));

  test::await(next->release());
  test::await(held->release());
}

TEST_F(MediaPreviewFilesTest, AMissingTemporaryDirectoryIsMadePrivate) {
  ASSERT_TRUE(QDir(temporary).removeRecursively());
  const MediaPreviewFilePtr file = test::await(previews.prepare("x"));
  // Masks out all but the read rights of group and others, so the owner's rights do not matter
  // here.
  EXPECT_EQ(QFileInfo(temporary).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  test::await(file->release());
}

}  // namespace
}  // namespace velmo::chats
