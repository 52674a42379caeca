#include "core/platform/directories.h"

#include "core/errors/errors.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace velmo::platform {
namespace {

mode_t modeOf(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  return info.st_mode & 07777;
}

void makeDirectory(const QString& path, mode_t mode) {
  ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), mode), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

void writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

QString messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FileSystemError& error) {
    return error.message();
  }
  return QStringLiteral("(no error)");
}

// The process mask must not decide the modes: they are exact whatever it is.
class PrivateFilesTest : public ::testing::TestWithParam<mode_t> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_root.isValid());
    _previousMask = ::umask(GetParam());
  }
  void TearDown() override { ::umask(_previousMask); }
  QString path(const QString& relative) const { return _root.filePath(relative); }

  QTemporaryDir _root;
  mode_t _previousMask = 022;
};

INSTANTIATE_TEST_SUITE_P(Masks, PrivateFilesTest, ::testing::Values(mode_t{0}, mode_t{022}, mode_t{077}));

TEST_P(PrivateFilesTest, CreatesEveryMissingDirectoryPrivate) {
  createPrivateDirectory(path("cache/account/media"));
  for (const char* dir : {"cache", "cache/account", "cache/account/media"}) {
    SCOPED_TRACE(dir);
    EXPECT_TRUE(QFileInfo(path(dir)).isDir());
    EXPECT_EQ(modeOf(path(dir)), 0700u);
  }
  // Asking again is no error.
  EXPECT_NO_THROW(createPrivateDirectory(path("cache/account/media")));
}

TEST_P(PrivateFilesTest, CreatesExclusivePrivateFilesOnly) {
  auto file = createExclusivePrivateFile(path("preview.png"));
  ASSERT_TRUE(file && file->isOpen());
  EXPECT_TRUE(file->isWritable());
  EXPECT_TRUE(file->isReadable());
  EXPECT_EQ(file->write("data"), 4);
  file->close();
  EXPECT_EQ(modeOf(path("preview.png")), 0600u);

  // An existing file is never opened again, and keeps its content.
  EXPECT_EQ(messageOf([&] { createExclusivePrivateFile(path("preview.png")); }), "File already exists");
  QFile existing(path("preview.png"));
  ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
  EXPECT_EQ(existing.readAll(), "data");
}

TEST(PrivateFileTest, RefusesLinksAndMissingDirectories) {
  QTemporaryDir root;
  // A dangling link planted where the file should go: following it would create the target.
  ASSERT_EQ(::symlink(QFile::encodeName(root.filePath("planted-target")).constData(),
                      QFile::encodeName(root.filePath("recording.m4a")).constData()),
            0);
  EXPECT_EQ(messageOf([&] { createExclusivePrivateFile(root.filePath("recording.m4a")); }), "File already exists");
  EXPECT_FALSE(QFile::exists(root.filePath("planted-target")));

  // A link to an existing file is not followed either.
  writeFile(root.filePath("victim"), "original");
  ASSERT_EQ(::symlink(QFile::encodeName(root.filePath("victim")).constData(),
                      QFile::encodeName(root.filePath("clipboard.png")).constData()),
            0);
  EXPECT_EQ(messageOf([&] { createExclusivePrivateFile(root.filePath("clipboard.png")); }), "File already exists");
  QFile victim(root.filePath("victim"));
  ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
  EXPECT_EQ(victim.readAll(), "original");

  EXPECT_EQ(messageOf([&] { createExclusivePrivateFile(root.filePath("missing/file.bin")); }),
            "Could not create file");
  EXPECT_THROW(createExclusivePrivateFile(QString()), ArgumentError);
}

TEST(PrivateDirectoryTest, ExistingEntriesMustBeOwnPrivateDirectories) {
  QTemporaryDir root;
  // An own directory that is too open is made private.
  makeDirectory(root.filePath("open"), 0777);
  createPrivateDirectory(root.filePath("open"));
  EXPECT_EQ(modeOf(root.filePath("open")), 0700u);

  // A link to a directory (planted by someone else in a shared place) is refused, not followed.
  makeDirectory(root.filePath("elsewhere"), 0755);
  ASSERT_EQ(::symlink(QFile::encodeName(root.filePath("elsewhere")).constData(),
                      QFile::encodeName(root.filePath("link")).constData()),
            0);
  EXPECT_EQ(messageOf([&] { createPrivateDirectory(root.filePath("link")); }), "Directory is not private");
  EXPECT_EQ(modeOf(root.filePath("elsewhere")), 0755u);

  // A file where the directory should be.
  writeFile(root.filePath("file"), "x");
  EXPECT_EQ(messageOf([&] { createPrivateDirectory(root.filePath("file")); }), "Directory is not private");
  EXPECT_EQ(messageOf([&] { createPrivateDirectory(root.filePath("file/below")); }), "Could not create directory");

  EXPECT_THROW(createPrivateDirectory(QString()), ArgumentError);
}

TEST(PrivateDirectoryTest, EverythingBelowTheTrustedBaseIsChecked) {
  QTemporaryDir root;
  const QString base = root.filePath("tmp");
  makeDirectory(base, 01777);  // like /tmp: shared, sticky

  // An intermediate directory below the base that someone made open is tightened...
  makeDirectory(base + "/velmo-media", 0755);
  createPrivateDirectory(base + "/velmo-media/account", base);
  EXPECT_EQ(modeOf(base + "/velmo-media"), 0700u);
  EXPECT_EQ(modeOf(base + "/velmo-media/account"), 0700u);
  // ...while the base itself is left as it is.
  EXPECT_EQ(modeOf(base), 01777u);

  // An intermediate link below the base is refused; without a base only the last entry counts.
  makeDirectory(root.filePath("real"), 0700);
  ASSERT_EQ(::symlink(QFile::encodeName(root.filePath("real")).constData(), QFile::encodeName(base + "/hop").constData()), 0);
  EXPECT_EQ(messageOf([&] { createPrivateDirectory(base + "/hop/account", base); }), "Directory is not private");
  EXPECT_FALSE(QFileInfo::exists(root.filePath("real/account")));
  EXPECT_NO_THROW(createPrivateDirectory(base + "/hop/account"));
  EXPECT_EQ(modeOf(root.filePath("real/account")), 0700u);

  // The shared base itself is never made private.
  EXPECT_THROW(createPrivateDirectory(base, base), ArgumentError);
  EXPECT_THROW(createPrivateDirectory(root.filePath("real"), base), ArgumentError);
  EXPECT_EQ(modeOf(base), 01777u);
}

TEST(PrivateDirectoryTest, DirectoryOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a directory to another user";
  QTemporaryDir root;
  makeDirectory(root.filePath("theirs"), 0700);
  ASSERT_EQ(::chown(QFile::encodeName(root.filePath("theirs")).constData(), 65534, 65534), 0);
  EXPECT_EQ(messageOf([&] { createPrivateDirectory(root.filePath("theirs")); }), "Directory is not private");
}

TEST(AppDirectoriesTest, FakeKeepsBothDirectoriesBelowItsRootAndCreatesNothing) {
  QTemporaryDir root;
  FakeDirectories dirs(root.path());
  EXPECT_EQ(dirs.applicationSupportDirectory(), root.filePath("application-support"));
  EXPECT_EQ(dirs.temporaryDirectory(), root.filePath("temporary"));
  EXPECT_TRUE(QDir(root.path()).isEmpty());
}

TEST(AppDirectoriesTest, PlatformKeepsApplicationDataInTheStandardLocation) {
  PlatformDirectories dirs;
  EXPECT_EQ(dirs.applicationSupportDirectory(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  EXPECT_TRUE(QDir::isAbsolutePath(dirs.applicationSupportDirectory()));
}

#ifdef Q_OS_LINUX
// The temporary directory is the application's own private folder in the user's cache directory,
// never the /tmp that every user of the machine can write.
class PlatformTemporaryDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_cache.isValid());
    _previous = qgetenv("XDG_CACHE_HOME");
    _hadPrevious = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(_cache.path()));
  }
  void TearDown() override {
    if (_hadPrevious) {
      qputenv("XDG_CACHE_HOME", _previous);
    } else {
      qunsetenv("XDG_CACHE_HOME");
    }
  }
  // The application's folder below the cache directory: its organisation, then its name.
  QString expected() const {
    return _cache.filePath(QCoreApplication::organizationName() + QLatin1Char('/') +
                           QCoreApplication::applicationName());
  }

  QTemporaryDir _cache;
  QByteArray _previous;
  bool _hadPrevious = false;
};

TEST_F(PlatformTemporaryDirectoryTest, IsAPrivateFolderOfTheApplicationInTheUsersCache) {
  ASSERT_EQ(::chmod(QFile::encodeName(_cache.path()).constData(), 0755), 0);
  const QString temporary = PlatformDirectories().temporaryDirectory();
  EXPECT_EQ(temporary, expected());
  EXPECT_EQ(modeOf(temporary), 0700u);
  EXPECT_EQ(modeOf(QFileInfo(temporary).path()), 0700u) << "the organisation's folder too";
  EXPECT_EQ(modeOf(_cache.path()), 0755u) << "the cache directory itself is the user's to set";

  // Asking again finds it as it is; a folder left wider by someone else is narrowed.
  writeFile(temporary + "/kept", "x");
  ASSERT_EQ(::chmod(QFile::encodeName(temporary).constData(), 0777), 0);
  EXPECT_EQ(PlatformDirectories().temporaryDirectory(), temporary);
  EXPECT_EQ(modeOf(temporary), 0700u);
  EXPECT_TRUE(QFile::exists(temporary + "/kept"));
}

TEST_F(PlatformTemporaryDirectoryTest, ALinkInItsPlaceIsRefused) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QDir().mkpath(QFileInfo(expected()).path()));
  ASSERT_TRUE(QFile::link(elsewhere.path(), expected()));
  EXPECT_EQ(messageOf([] { PlatformDirectories().temporaryDirectory(); }), "Directory is not private");
}
#endif

}  // namespace
}  // namespace velmo::platform
