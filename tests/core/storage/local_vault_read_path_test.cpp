#include "core/crypto/crypto.h"
#include "core/storage/local_vault.h"
#include "local_vault_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <typeinfo>
#include <variant>
#include <vector>

namespace velmo::storage {
namespace {

using namespace vault_test;

// ---- things in a record's place ------------------------------------------------------------------

// What an operation came to, as text: the plaintext's bytes, none, done, or the error's type and
// message.
QString describe(const std::optional<QByteArray>& plaintext) {
  return plaintext ? QStringLiteral("bytes ") + QString::fromLatin1(plaintext->toHex()) : QStringLiteral("none");
}
QString describe(const QList<QByteArray>& plaintexts) {
  QStringList parts;
  for (const QByteArray& plaintext : plaintexts) parts.append(QString::fromLatin1(plaintext.toHex()));
  return QStringLiteral("series ") + parts.join(QLatin1Char(','));
}
QString describe(std::monostate) { return QStringLiteral("done"); }

template <typename T>
QCoro::Task<QString> outcomeTask(QCoro::Task<T> task) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      co_return describe(std::monostate{});
    } else {
      T value = co_await std::move(task);
      co_return describe(value);
    }
  } catch (const VelmoError& error) {
    co_return QString::fromLatin1(typeid(error).name()) + QLatin1Char(' ') + error.message();
  } catch (const std::exception& error) {
    co_return QString::fromLatin1(typeid(error).name()) + QLatin1Char(' ') + QString::fromUtf8(error.what());
  }
}

// The operation's outcome, or "blocked" when it has not finished within a few seconds. A blocked
// operation is then set free by opening the FIFO at `fifo` from both ends (a reader or writer that
// waits in open() returns, and a writer finds a reader), so that a regression fails the test
// instead of hanging it and the process.
template <typename T>
QString boundedOutcome(QCoro::Task<T> task, const QString& fifo = {}) {
  std::optional<QString> outcome;
  std::exception_ptr error;
  QCoro::Task<bool> running = test::detail::capture(outcomeTask(std::move(task)), &outcome, &error);
  if (test::processUntil([&] { return outcome.has_value(); }, 10'000)) return *outcome;
  const QByteArray encoded = QFile::encodeName(fifo);
  const int reader = fifo.isEmpty() ? -1 : ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = fifo.isEmpty() ? -1 : ::open(encoded.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);  // a waiting reader now reads the end of the file
  test::processUntil([&] { return outcome.has_value(); }, 60'000);
  if (reader >= 0) ::close(reader);  // only now: a writer must not meet a FIFO without a reader
  return QStringLiteral("blocked");
}

bool makeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

// A character device node (the null device's numbers); false where the process may not make one.
bool makeCharacterDevice(const QString& path) {
  return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
}

// A socket's file. Bound at a short name (a socket's path is limited to about a hundred bytes)
// and then moved into place.
bool makeSocket(const QString& path) {
  char directory[] = "/tmp/velmo-socket-XXXXXX";
  if (!::mkdtemp(directory)) return false;
  const QByteArray bound = QByteArray(directory) + "/s";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, bound.constData(), size_t(bound.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    ::rename(bound.constData(), QFile::encodeName(path).constData()) == 0;
  if (fd >= 0) ::close(fd);  // the socket's file stays
  ::unlink(bound.constData());
  ::rmdir(directory);
  return made;
}

// The kinds of entry that can stand where a record's file belongs, and how to make each at a path.
// `target` is a regular file outside the account directory that a link may point to.
struct Intruder {
  const char* label;
  std::function<bool(const QString& path, const QString& target)> make;
};

const std::vector<Intruder>& intruders() {
  static const std::vector<Intruder> all = {
      {"a FIFO", [](const QString& path, const QString&) { return makeFifo(path); }},
      {"a character device", [](const QString& path, const QString&) { return makeCharacterDevice(path); }},
      {"a socket", [](const QString& path, const QString&) { return makeSocket(path); }},
      {"a directory", [](const QString& path, const QString&) { return QDir().mkdir(path); }},
      {"a link to a record file", [](const QString& path, const QString& target) { return QFile::link(target, path); }},
      {"a dangling link",
       [](const QString& path, const QString& target) { return QFile::link(target + QStringLiteral(".gone"), path); }},
  };
  return all;
}

// A FIFO, a device, a socket, a directory or a link where a record's file belongs is an unreadable
// record on every read path (before and after the key is loaded, one record or a series), without
// waiting for anything and without touching it; a write replaces it (a directory stays: the write
// fails). The same things at the temporary name never hold up or fail a write.
TEST_F(LocalVaultTest, AnythingButARegularFileInARecordsPlaceIsUnreadableAndNeverBlocks) {
  const auto loaded = vault();
  await(loaded->write(QStringLiteral("warm"), "key"));  // the key exists and this object has it
  const auto worker = vault();
  worker->setReadPath(LocalVault::ReadPath::workerOnly);
  ASSERT_EQ(await(worker->read(QStringLiteral("warm"))), QByteArray("key"));
  const QString unreadable =
      QString::fromLatin1(typeid(FileSystemError).name()) + QStringLiteral(" Could not read local storage record");

  int number = 0;
  for (const Intruder& intruder : intruders()) {
    SCOPED_TRACE(intruder.label);
    const QString name = QStringLiteral("record-%1").arg(++number);
    const QString path = loaded->recordPath(name);
    // A whole record of this very name, kept outside the account directory, for the links.
    const QString outside = _dir.path() + QStringLiteral("/outside-%1.bin").arg(number);
    await(loaded->write(name, "kept outside"));
    ASSERT_TRUE(QFile::rename(path, outside));
    if (!intruder.make(path, outside)) {
      ASSERT_EQ(std::string(intruder.label), "a character device") << "could not make it";
      std::fprintf(stderr, "note: this process may not make device nodes; that case is left out\n");
      continue;
    }
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);

    EXPECT_EQ(boundedOutcome(vault()->read(name), path), unreadable) << "before the key is loaded";
    EXPECT_EQ(boundedOutcome(vault()->readSeries({QStringLiteral("warm"), name}), path), unreadable);
    EXPECT_EQ(boundedOutcome(worker->read(name), path), unreadable) << "in a worker";
    EXPECT_EQ(boundedOutcome(loaded->read(name), path), unreadable) << "on the calling thread first";
    EXPECT_EQ(boundedOutcome(loaded->readSeries({QStringLiteral("warm"), name}), path), unreadable);
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "left as it was";
    EXPECT_EQ(_store->writeCount(), 1) << "one key, never replaced";

    const bool directory = S_ISDIR(before.st_mode);
    EXPECT_EQ(boundedOutcome(loaded->write(name, "new"), path),
              directory ? QString::fromLatin1(typeid(FileSystemError).name()) +
                              QStringLiteral(" Could not write local storage record")
                        : QStringLiteral("done"));
    if (!directory) {
      EXPECT_EQ(await(loaded->read(name)), QByteArray("new"));
    }
    EXPECT_EQ(readFile(outside).size(), 28 + 12) << "a link's target is never written";

    // At the temporary name: removed, and the write goes through.
    const QString next = loaded->recordPath(QStringLiteral("next-%1").arg(number)) + QStringLiteral(".next");
    ASSERT_TRUE(intruder.make(next, outside));
    if (directory) {
      EXPECT_EQ(boundedOutcome(loaded->write(QStringLiteral("next-%1").arg(number), "fresh"), next),
                QString::fromLatin1(typeid(FileSystemError).name()) + QStringLiteral(" Could not write local storage record"));
      continue;
    }
    EXPECT_EQ(boundedOutcome(loaded->write(QStringLiteral("next-%1").arg(number), "fresh"), next), QStringLiteral("done"));
    EXPECT_EQ(await(loaded->read(QStringLiteral("next-%1").arg(number))), QByteArray("fresh"));
    EXPECT_FALSE(QFileInfo(next).exists() || QFileInfo(next).isSymLink());
  }
}

// ---- reads on the calling thread ---------------------------------------------------------------

// What a read came to, as text: the plaintext's bytes, none, or the error's type and message
// ("blocked" when it did not finish).
QString outcomeOf(const std::shared_ptr<LocalVault>& vault, const QString& name) {
  return boundedOutcome(vault->read(name), vault->recordPath(name));
}

// Whether this kernel resolves a path from its cache alone (openat2 with RESOLVE_CACHED, Linux
// 5.12): the calling-thread reads depend on it.
bool kernelOpensFromCache(const QString& path) {
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC;
  how.resolve = RESOLVE_CACHED;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, QFile::encodeName(path).constData(), &how, sizeof how);
  if (fd < 0) return false;
  ::close(int(fd));
  return true;
}

// How many of this process's descriptors are open on the file.
int descriptorsOn(const QString& path) {
  const QString target = QFileInfo(path).canonicalFilePath();
  const QDir fds(QStringLiteral("/proc/self/fd"));
  int count = 0;
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
    count += QFile::symLinkTarget(fds.filePath(fd)) == target;
  }
  return count;
}

// Keeps a record's file in the caches while it lives: its open descriptor holds the file's
// directory entry and inode, and a locked mapping holds its pages (where the lock is allowed; the
// mapping is read through once in any case). A read the test expects on the calling thread would
// otherwise go to the worker whenever another process's memory pressure evicts them first, which
// the vault rightly does.
class HeldInCache {
 public:
  explicit HeldInCache(const QString& path) : _fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    if (_fd < 0 || ::fstat(_fd, &info) != 0 || info.st_size == 0) return;
    _size = size_t(info.st_size);
    _map = ::mmap(nullptr, _size, PROT_READ, MAP_SHARED | MAP_POPULATE, _fd, 0);
    if (_map == MAP_FAILED) {
      _map = nullptr;
      return;
    }
    _locked = ::mlock(_map, _size) == 0;
  }
  ~HeldInCache() {
    if (_locked) ::munlock(_map, _size);
    if (_map) ::munmap(_map, _size);
    if (_fd >= 0) ::close(_fd);
  }
  HeldInCache(const HeldInCache&) = delete;
  HeldInCache& operator=(const HeldInCache&) = delete;

 private:
  int _fd = -1;
  void* _map = nullptr;
  size_t _size = 0;
  bool _locked = false;
};

class LocalVaultReadPathTest : public LocalVaultTest {
 protected:
  void SetUp() override {
    // Both vaults load the key before the cases: reads before that always take the worker.
    _inMemory = vault();
    _worker = vault();
    _worker->setReadPath(LocalVault::ReadPath::workerOnly);
    await(_inMemory->write(QStringLiteral("warm"), "key"));
    ASSERT_EQ(await(_worker->read(QStringLiteral("warm"))), QByteArray("key"));
    if (!kernelOpensFromCache(_inMemory->recordPath(QStringLiteral("warm")))) {
      GTEST_SKIP() << "this kernel cannot open a file from its cache alone (openat2, RESOLVE_CACHED)";
    }
  }

  std::shared_ptr<LocalVault> _inMemory;
  std::shared_ptr<LocalVault> _worker;
};

TEST_F(LocalVaultReadPathTest, BothPathsGiveTheSameBytesAndTheSameErrors) {
  const QByteArray key = QByteArray::fromBase64(keyText().toLatin1());
  const auto associated = [](const QString& name) { return (kAccount + QLatin1Char(':') + name).toUtf8(); };
  QByteArray text(3000, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) text[i] = char(i * 7 + 3);

  struct Case {
    const char* label;
    std::function<void(const QString& name, const QString& path)> setUp;
    bool inMemory;  // whether the calling thread can answer it
  };
  std::vector<Case> cases = {
      {"a record", [&](const QString& name, const QString&) { await(_inMemory->write(name, text)); }, true},
      {"an empty record", [&](const QString& name, const QString&) { await(_inMemory->write(name, {})); }, true},
      {"a changed byte",
       [&](const QString& name, const QString& path) {
         await(_inMemory->write(name, text));
         QByteArray bytes = readFile(path);
         bytes[100] = char(bytes[100] ^ 0x20);
         writeFile(path, bytes);
       },
       true},
      {"another key",
       [&](const QString& name, const QString& path) {
         writeFile(path, crypto::aesGcmSeal(QByteArray(32, 'k'), text, associated(name)));
       },
       true},
      {"another record's file",
       [&](const QString& name, const QString& path) {
         writeFile(path, crypto::aesGcmSeal(key, text, associated(QStringLiteral("other"))));
       },
       true},
      {"cut short of its tag",
       [&](const QString& name, const QString& path) {
         await(_inMemory->write(name, text));
         writeFile(path, readFile(path).left(12 + 500));
       },
       true},
      {"shorter than a nonce and a tag", [&](const QString&, const QString& path) { writeFile(path, QByteArray(27, 'x')); },
       true},
      {"an empty file", [&](const QString&, const QString& path) { writeFile(path, QByteArray()); }, true},
      {"missing", [](const QString&, const QString&) {}, false},
  };
  // Special files and links in the record's place: the calling thread leaves them to the worker.
  for (const Intruder& intruder : intruders()) {
    cases.push_back({intruder.label,
                     [&, make = intruder.make](const QString& name, const QString& path) {
                       const QString outside = path + QStringLiteral(".outside");
                       writeFile(outside, crypto::aesGcmSeal(key, text, associated(name)));
                       make(path, outside);  // where a device cannot be made, the record is missing
                     },
                     false});
  }
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString name = QStringLiteral("case-%1").arg(++number);
    const QString path = _inMemory->recordPath(name);
    c.setUp(name, path);
    std::optional<HeldInCache> held;
    if (c.inMemory) held.emplace(path);
    const LocalVault::ReadCounts before = _inMemory->readCounts();
    const QString inMemory = outcomeOf(_inMemory, name);
    const QString inWorker = outcomeOf(_worker, name);
    EXPECT_EQ(inMemory, inWorker);
    EXPECT_EQ(_inMemory->readCounts().inMemory - before.inMemory, c.inMemory ? 1 : 0);
    EXPECT_EQ(_inMemory->readCounts().inWorker - before.inWorker, c.inMemory ? 0 : 1);
  }
  EXPECT_EQ(outcomeOf(_inMemory, QStringLiteral("case-1")), QStringLiteral("bytes ") + QString::fromLatin1(text.toHex()));
  EXPECT_EQ(_worker->readCounts().inMemory, 0);
}

TEST_F(LocalVaultReadPathTest, AReadThatWouldWaitIsDroppedWholeAndTheWorkerReadsFromTheStart) {
  const QByteArray text(5000, 'w');
  await(_inMemory->write(QStringLiteral("record"), text));
  for (const auto fault : {LocalVault::InMemoryFault::wouldBlock, LocalVault::InMemoryFault::shortRead}) {
    SCOPED_TRACE(int(fault));
    const LocalVault::ReadCounts before = _inMemory->readCounts();
    _inMemory->setNextInMemoryFault(fault);
    EXPECT_EQ(await(_inMemory->read(QStringLiteral("record"))), text);
    EXPECT_EQ(_inMemory->readCounts().inWorker - before.inWorker, 1);
    EXPECT_EQ(_inMemory->readCounts().inMemory, before.inMemory);
    EXPECT_EQ(descriptorsOn(_inMemory->recordPath(QStringLiteral("record"))), 0) << "the dropped attempt closed its file";
  }

  // Pages that really left the cache, where the file system lets them go: the same.
  const QString path = _inMemory->recordPath(QStringLiteral("record"));
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  // Asked through mincore: a read that finds a page missing starts fetching it.
  void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  unsigned char page = 1;
  const bool dropped = ::mincore(map, 4096, &page) == 0 && (page & 1) == 0;
  ::munmap(map, 4096);
  ::close(fd);
  const LocalVault::ReadCounts before = _inMemory->readCounts();
  EXPECT_EQ(await(_inMemory->read(QStringLiteral("record"))), text);
  if (dropped) {
    EXPECT_EQ(_inMemory->readCounts().inWorker - before.inWorker, 1);
  }
}

TEST_F(LocalVaultReadPathTest, OnlyRecordsUpToTheBoundAreReadOnTheCallingThread) {
  const qint64 largest = LocalVault::kInMemoryReadBytes - 28;
  const QByteArray atBound(largest, 'a');
  const QByteArray beyond(largest + 1, 'b');
  await(_inMemory->write(QStringLiteral("at"), atBound));
  await(_inMemory->write(QStringLiteral("beyond"), beyond));
  const HeldInCache held(_inMemory->recordPath(QStringLiteral("at")));
  const LocalVault::ReadCounts before = _inMemory->readCounts();
  EXPECT_EQ(await(_inMemory->read(QStringLiteral("at"))), atBound);
  EXPECT_EQ(_inMemory->readCounts().inMemory - before.inMemory, 1);
  EXPECT_EQ(await(_inMemory->read(QStringLiteral("beyond"))), beyond);
  EXPECT_EQ(_inMemory->readCounts().inWorker - before.inWorker, 1);
}

}  // namespace
}  // namespace velmo::storage
