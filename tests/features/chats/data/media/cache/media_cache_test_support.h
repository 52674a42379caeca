/*
 * Supplies the fakes, task helpers and fixtures that the media cache tests run on: a temporary
 * root, a clock and timers moved by hand, an in-memory asset store and a launcher that records
 * URLs. A test either runs a task to its end with await or failureOf, or turns it into a Running
 * with start() and looks at its outcome while other work goes on. Caches from makeCache share the
 * fixture's directories, clock, timers and repository, so a second cache of the same account meets
 * the files and the lock of the first. Teardown opens the read gate before it waits for disposals,
 * since a held read would keep its acquisition, and so the disposal, pending.
 */
#pragma once

#include "core/async/shared_future.h"
#include "core/async/timers.h"
#include "core/errors/errors.h"
#include "core/platform/directories.h"
#include "core/time/date_time.h"
#include "features/chats/data/media/cache/media_file_cache.h"
#include "features/chats/domain/attachment_repository.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

namespace velmo::chats::test {

using velmo::test::await;
using velmo::test::processUntil;

// Asset bytes by id; reads count, and can be held at a gate until the test opens it.
class FakeAttachmentRepository final : public AttachmentRepository {
 public:
  QHash<QString, QByteArray> assets;
  int reads = 0;
  std::optional<async::SharedPromise<void>> gate;

  void holdReads() { gate.emplace(); }
  void openGate() {
    // The member is emptied before the promise is set, so a reader that resumes inside setValue
    // and reads again finds no gate. Without a gate the call does nothing, which lets teardown
    // make it unconditionally.
    if (gate) std::exchange(gate, std::nullopt)->setValue();
  }

  QCoro::Task<QByteArray> read(MessageAttachmentPtr attachment) override {
    // Counted before the gate, so a test can wait for reads to rise and know that the read is
    // under way but held.
    ++reads;
    if (gate) {
      // The coroutine keeps its own future, because openGate takes the promise out of the member
      // while this read is suspended.
      const async::SharedFuture<void> opened = gate->future();
      co_await opened;
    }
    const QString id = attachment->localId().value_or(QString());
    // A missing id has become an empty string and fails here too (0 is not 24), so a malformed id
    // and an unknown asset give different messages.
    if (id.size() != 24) throw FormatError(QStringLiteral("Invalid local attachment"));
    if (!assets.contains(id)) throw FileSystemError(QStringLiteral("Attachment is unavailable"));
    co_return assets.value(id);
  }
  QCoro::Task<MessageAttachmentPtr> store(AttachmentDraft) override { throw StateError(QStringLiteral("unused")); }
  QCoro::Task<void> exportAttachment(MessageAttachmentPtr, AttachmentExportOrigin) override {
    throw StateError(QStringLiteral("unused"));
  }
  void confirmStored(const MessageAttachmentPtr&) override {}
  QCoro::Task<void> releaseUnsent(MessageAttachmentPtr) override { co_return; }
  QCoro::Task<void> collectUnused(QSet<QString>) override { co_return; }
};

// The outcome of a task that runs on while the test goes on.
template <typename T>
struct Running {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;

  bool finished() {
    return processUntil([this] { return done; }, 5000);
  }
  // Rethrows the stored exception to reach its type. Success gives an empty string; an exception
  // that is no VelmoError leaves this method and fails the test.
  QString errorMessage() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const VelmoError& e) {
      return e.message();
    }
    return {};
  }
};

// Both parameters are taken by value and live in the coroutine frame, so the Running stays valid
// even if the test drops its pointer before the task ends.
template <typename T>
QCoro::Task<void> track(QCoro::Task<T> task, std::shared_ptr<Running<T>> running) {
  try {
    running->value.emplace(co_await task);
  } catch (...) {
    running->error = std::current_exception();
  }
  // Set last, after value or error, so that whoever sees done can read the outcome.
  running->done = true;
}

template <typename T>
std::shared_ptr<Running<T>> start(QCoro::Task<T> task) {
  auto running = std::make_shared<Running<T>>();
  // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on without
  // its Task object. Failures are not lost, as track stores them.
  track(std::move(task), running);
  return running;
}

// std::optional<void> cannot exist, so a void task is wrapped to yield this empty type and can
// then be tracked like the others.
struct Done {};
inline QCoro::Task<Done> asDone(QCoro::Task<void> task) {
  co_await task;
  co_return Done{};
}
inline std::shared_ptr<Running<Done>> start(QCoro::Task<void> task) { return start(asDone(std::move(task))); }

// The message of the VelmoError a task fails with; empty when it succeeds.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
  try {
    await(std::move(task));
  } catch (const VelmoError& error) {
    return error.message();
  }
  return {};
}

// The pattern repeats after 23 bytes: from 'a' it runs to 'w' at index 22 and is back at 'a' at
// index 23.
inline QByteArray bytesOf(qsizetype size, char seed = 'a') {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = char(seed + i % 23);
  return bytes;
}

// A file that cannot be opened reads as empty, so only a comparison with non-empty bytes also
// proves that the file is there.
inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits of a path (links not followed), e.g. 0600.
inline int modeOf(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  // The mask drops the file type: a regular file's 0100600 becomes 0600. The -1 for a failed lstat
  // can equal no masked mode.
  return int(info.st_mode & 07777);
}

inline const cache::CachePolicy kKeepEverything{cache::CacheLimit::unlimited, cache::CacheRetention::forever};

// A cache over a temporary root, a fake clock (standing at the real time, so that files written
// now are "now" to the cache too), fake timers, a fake asset store and a launcher that records
// what it is handed.
class MediaCacheFixture : public ::testing::Test {
 protected:
  static inline const QString kAccount = QStringLiteral("ada@example.com");

  void TearDown() override {
    repository->openGate();
    for (const auto& cache : caches) {
      // A cache that the test has already disposed of is disposed again here, so dispose() has to
      // stand repeated calls.
      const auto disposal = start(cache->dispose());
      EXPECT_TRUE(disposal->finished()) << "a cache did not finish disposing";
    }
    caches.clear();
    velmo::test::drainEvents();
  }

  MediaFileCache::Services services() {
    // refuseLaunch is read at each launch, so a test can change it after the cache was made. The
    // lambda holds a bare pointer to the fixture, which must outlive the opener's use.
    auto opener = std::make_shared<MediaFileOpener>([this](const QUrl& url) {
      launched.append(url);
      return !refuseLaunch;
    });
    return {repository, directories, clock, timers, std::move(opener)};
  }

  std::shared_ptr<MediaFileCache> makeCache(std::optional<QString> account = kAccount,
                                            cache::CachePolicy policy = kKeepEverything) {
    auto cache = MediaFileCache::create(services(), std::move(account), policy, [this] { ++changes; });
    // The fixture keeps its own reference, so a cache lives until teardown even when the test's
    // variable has gone out of scope.
    caches.push_back(cache);
    return cache;
  }

  // A stored attachment of `size` bytes (the asset id is made from `n`).
  MessageAttachmentPtr attachment(int n, qsizetype size = 64, QString name = {}) {
    // Zero-padded to the 24 characters the repository demands: 1 becomes 23 zeros and a "1".
    // Calling again with the same n gives a new object for the same asset, and the size passed
    // last decides the stored bytes.
    const QString id = QStringLiteral("%1").arg(n, 24, 10, QLatin1Char('0'));
    repository->assets.insert(id, bytesOf(size, char('a' + n % 7)));
    MessageAttachment::Fields fields;
    fields.name = name.isEmpty() ? QStringLiteral("file %1.bin").arg(n) : name;
    fields.localId = id;
    fields.sizeBytes = size;
    return MessageAttachment::create(fields);
  }

  QString temporary() const { return directories->temporaryDirectory(); }
  QString cacheRoot() const { return temporary() + QStringLiteral("/velmo-cache-v1"); }

  // Hidden and system entries are listed as well, so a leftover under such a name would show up in
  // the count.
  QStringList cacheFiles(const QString& directory) const {
    QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral("index.json"));
    return names;
  }

  // Declared first because directories is built from its path, and members are destroyed in
  // reverse, so the temporary tree goes after the objects that work in it.
  QTemporaryDir root;
  std::shared_ptr<const platform::AppDirectories> directories =
      std::make_shared<const platform::FakeDirectories>(root.path());
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(SystemClock::instance().now());
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FakeAttachmentRepository> repository = std::make_shared<FakeAttachmentRepository>();
  QList<QUrl> launched;
  bool refuseLaunch = false;
  int changes = 0;
  std::vector<std::shared_ptr<MediaFileCache>> caches;
};

// The fixture with the account's cache directory opened (and its lock held) for the test.
class OpenMediaCacheDirectory : public MediaCacheFixture {
 protected:
  void SetUp() override {
    directory = std::make_shared<MediaCacheDirectory>(directories, kAccount, clock);
    path = await(directory->directory());
  }
  void TearDown() override {
    // Given up before the base teardown, because a cache of the same account could be waiting for
    // this directory while it is disposed of.
    directory->releaseRegistration();
    MediaCacheFixture::TearDown();
  }

  std::shared_ptr<MediaCacheDirectory> directory;
  QString path;
};

}  // namespace velmo::chats::test
