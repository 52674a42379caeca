/*
 * Runs MediaCacheDirectory against real files under a temporary root, with a clock the tests
 * control. A test gets an object from the fixture's open(), awaits directory() to have the path
 * made and claimed, and then writes, deletes or opens a second holder. An account's path stays
 * claimed until releaseRegistration(), so a later holder of the same account waits for that call.
 * The checks look at the disk itself (modes, links, leftover files) as well as at the returned
 * values.
 */
#include "features/chats/data/media/cache/media_cache_directory.h"
#include "features/chats/data/media/cache/media_cache_names.h"

#include "media_cache_test_support.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <functional>

namespace velmo::chats::test {
namespace {

QCoro::Task<QByteArray> bytesTask(QByteArray bytes) { co_return bytes; }

// The co_return after the throw is never reached, but it makes this a coroutine: the exception is
// kept in the task and surfaces when the task is awaited. Without it the function would throw at
// the call itself.
QCoro::Task<QByteArray> unavailableBytes() {
  throw FileSystemError(QStringLiteral("Attachment is unavailable"));
  co_return {};
}

class MediaCacheDirectoryTest : public MediaCacheFixture {
 protected:
  // Pass std::nullopt for a cache without an account; leaving the argument out gives kAccount, so
  // two plain calls compete for the same path.
  std::shared_ptr<MediaCacheDirectory> open(std::optional<QString> account = kAccount) {
    auto directory = std::make_shared<MediaCacheDirectory>(directories, std::move(account), clock);
    opened.push_back(directory);
    return directory;
  }
  // Claims end before the base fixture is torn down. Some tests have already released a directory
  // by then, so a second release of the same object has to be harmless.
  void TearDown() override {
    for (const auto& directory : opened) directory->releaseRegistration();
    MediaCacheFixture::TearDown();
  }
  QString accountDirectory() const {
    return cacheRoot() + QLatin1Char('/') + mediaCacheAccountDirectoryName(kAccount);
  }
  // Sets the access time too, and drops the part below a second, because utimbuf holds whole
  // seconds.
  static void setModified(const QString& path, DateTime when) {
    const time_t seconds = time_t(when.microsecondsSinceEpoch() / 1'000'000);
    const struct utimbuf times {seconds, seconds};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
  }

  // Shared ownership keeps a directory alive until TearDown, even when the test's own pointer went
  // out of scope earlier.
  std::vector<std::shared_ptr<MediaCacheDirectory>> opened;
};

TEST_F(MediaCacheDirectoryTest, AccountDirectoriesAndFilesArePrivate) {
  const auto directory = open();
  const QString path = await(directory->directory());
  EXPECT_EQ(path, accountDirectory());
  EXPECT_EQ(modeOf(cacheRoot()), 0700);
  EXPECT_EQ(modeOf(path), 0700);

  // The slash in "a/b.txt" must not name a subdirectory: it becomes an underscore, and the file
  // lies directly in the account directory behind a prefix.
  const MaterializedMediaFile file =
      await(directory->materialize(QStringLiteral("a/b.txt"), [] { return bytesTask("hello"); }));
  EXPECT_EQ(file.bytes, 5);
  EXPECT_EQ(QFileInfo(file.path).path(), path);
  EXPECT_TRUE(QFileInfo(file.path).fileName().endsWith(QStringLiteral("-a_b.txt")));
  EXPECT_EQ(readFile(file.path), QByteArrayLiteral("hello"));
  EXPECT_EQ(modeOf(file.path), 0600);

  // Removed by hand: made again, privately, on the next use.
  ASSERT_TRUE(QDir(cacheRoot()).removeRecursively());
  // The same object is asked again, so a path it has already handed out must still be checked
  // against the disk.
  EXPECT_EQ(await(directory->directory()), path);
  EXPECT_EQ(modeOf(cacheRoot()), 0700);
  EXPECT_EQ(modeOf(path), 0700);
}

// Another local user may create or redirect the shared directories first.
TEST_F(MediaCacheDirectoryTest, RefusesDirectoriesThatAreNotPrivatelyOurs) {
  QTemporaryDir elsewhere;
  // Each prepare() starts from an absent temporary directory and puts one obstacle in the way.
  // Giving a directory to another user takes root, hence needsRoot.
  const struct {
    const char* what;
    std::function<void()> prepare;
    bool needsRoot;
  } cases[] = {
      {"a link at velmo-cache-v1",
       [&] {
         // Only the parent is made here, since the link itself has to take the name of the cache
         // root.
         QDir().mkpath(temporary());
         ASSERT_TRUE(QFile::link(elsewhere.path(), cacheRoot()));
       },
       false},
      {"a link at the account directory",
       [&] {
         QDir().mkpath(cacheRoot());
         ASSERT_TRUE(QFile::link(elsewhere.path(), accountDirectory()));
       },
       false},
      {"a file at velmo-cache-v1",
       [&] {
         QDir().mkpath(temporary());
         QFile file(cacheRoot());
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
       },
       false},
      {"velmo-cache-v1 of another user",
       [&] {
         QDir().mkpath(cacheRoot());
         ASSERT_EQ(::chown(QFile::encodeName(cacheRoot()).constData(), 65534, 65534), 0);
       },
       true},
      {"an account directory of another user",
       [&] {
         QDir().mkpath(accountDirectory());
         ASSERT_EQ(::chown(QFile::encodeName(accountDirectory()).constData(), 65534, 65534), 0);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Run as an ordinary user, the two ownership cases are passed over without a failure.
    if (c.needsRoot && ::geteuid() != 0) continue;
    QDir(temporary()).removeRecursively();
    c.prepare();
    const auto directory = open();
    EXPECT_EQ(failureOf(directory->directory()), QStringLiteral("Unsafe media cache directory"));
    // Nothing was created through the link.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    // The failure is not remembered: once the path is sound the directory opens.
    QFile::remove(cacheRoot());
    // QFile::remove unlinks a file or a link and fails without effect on a real directory, so
    // between them these calls clear whichever obstacle was set. Links go before the recursive
    // removal, which would otherwise empty the directory they point to.
    QFile::remove(accountDirectory());
    QDir(cacheRoot()).removeRecursively();
    EXPECT_EQ(await(directory->directory()), accountDirectory());
    // The next case opens the same account and would wait for this holder if the claim were kept.
    directory->releaseRegistration();
  }
}

TEST_F(MediaCacheDirectoryTest, SweepsOnlyExpiredUnusedDirectoriesWithoutAnAccount) {
  ASSERT_TRUE(QDir().mkpath(temporary()));
  const auto active = open(std::nullopt);
  const QString activePath = await(active->directory());
  EXPECT_TRUE(QFileInfo(activePath).fileName().startsWith(QStringLiteral("velmo-media-")));
  EXPECT_EQ(modeOf(activePath), 0700);

  const DateTime now = clock->now();
  // Makes a directory with content, so that removing it takes a recursive delete. The time is set
  // last, because creating "inner" updates the modification time of its parent.
  const auto make = [&](const QString& name, qint64 hoursAgo) {
    const QString path = temporary() + QLatin1Char('/') + name;
    QDir().mkpath(path + QStringLiteral("/inner"));
    QFile file(path + QStringLiteral("/inner/f"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    setModified(path, now.addSeconds(-hoursAgo * 3600));
    return path;
  };
  // The two ages lie on either side of the limit: 23 hours is kept, 25 hours is removed.
  // "other-old" is just as old but lacks the prefix.
  const QString young = make(QStringLiteral("velmo-media-young"), 23);
  const QString old = make(QStringLiteral("velmo-media-old"), 25);
  const QString other = make(QStringLiteral("other-old"), 25);
  QTemporaryDir target;
  const QString link = temporary() + QStringLiteral("/velmo-media-link");
  ASSERT_TRUE(QFile::link(target.path(), link));
  QFile kept(target.path() + QStringLiteral("/kept"));
  ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
  kept.close();
  // Aged past the limit as well, so that being in use is the one thing that can save it.
  setModified(activePath, now.addSeconds(-25 * 3600));

  clock->set(now);
  const auto sweeping = open(std::nullopt);
  await(sweeping->directory());
  EXPECT_TRUE(QFileInfo::exists(young));
  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_TRUE(QFileInfo::exists(other));
  // Tested with isSymLink because exists() follows the link and would tell about the target
  // instead.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(target.path() + QStringLiteral("/kept")));
  // In use by this process, however old.
  EXPECT_TRUE(QFileInfo::exists(activePath));
}

TEST_F(MediaCacheDirectoryTest, ASecondHolderOfAnAccountWaitsForTheFirst) {
  const auto first = open();
  await(first->directory());
  const auto second = open();
  // Started but not awaited: awaiting here would hang, as the release comes further down in this
  // same test.
  const auto waiting = start(second->directory());
  velmo::test::drainEvents();
  EXPECT_FALSE(waiting->done);

  // A cache of another account is not held up.
  const auto other = open(QStringLiteral("bob@example.com"));
  EXPECT_NE(await(other->directory()), accountDirectory());

  first->releaseRegistration();
  // Checked before the value is read, since an unfinished task has none.
  ASSERT_TRUE(waiting->finished());
  EXPECT_EQ(*waiting->value, accountDirectory());
}

TEST_F(MediaCacheDirectoryTest, DeletesOnlyRegularFilesInsideItself) {
  const auto directory = open();
  const QString path = await(directory->directory());
  const QString file = path + QStringLiteral("/aaaaaaaaaaaaaaaaaaaaaaaa-x");
  QFile(file).open(QIODevice::WriteOnly);
  QDir(path).mkdir(QStringLiteral("sub"));
  QTemporaryDir outside;
  // Has the same file name as the one inside, so only its location can make the difference.
  const QString foreign = outside.path() + QStringLiteral("/aaaaaaaaaaaaaaaaaaaaaaaa-x");
  QFile(foreign).open(QIODevice::WriteOnly);

  EXPECT_TRUE(await(directory->deleteFile(file)));
  EXPECT_FALSE(QFileInfo::exists(file));
  // A file that is absent counts as deleted, so repeating a deletion is no error. A subdirectory
  // gives false, while a path outside is a failure.
  EXPECT_TRUE(await(directory->deleteFile(file)));  // already gone
  EXPECT_FALSE(await(directory->deleteFile(path + QStringLiteral("/sub"))));
  EXPECT_EQ(failureOf(directory->deleteFile(foreign)), QStringLiteral("Media cache file is outside its directory"));
  // This path begins with the directory's own path, yet resolves to "x" beside it. Comparing
  // prefixes without resolving the dots would let it through.
  EXPECT_EQ(failureOf(directory->deleteFile(path + QStringLiteral("/sub/../../x"))),
            QStringLiteral("Media cache file is outside its directory"));
  EXPECT_TRUE(QFileInfo::exists(foreign));
}

TEST_F(MediaCacheDirectoryTest, AFailedWriteLeavesNoPartialFile) {
  const auto directory = open();
  const QString path = await(directory->directory());
  // The source fails after the write was asked for; its own message must reach the caller
  // unchanged.
  const QString failure = failureOf(directory->materialize(QStringLiteral("x.bin"), [] { return unavailableBytes(); }));
  EXPECT_EQ(failure, QStringLiteral("Attachment is unavailable"));
  EXPECT_TRUE(cacheFiles(path).isEmpty());
}

}  // namespace
}  // namespace velmo::chats::test
