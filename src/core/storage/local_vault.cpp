#include "core/storage/local_vault.h"

#include "core/async/serial_chain.h"
#include "core/async/worker.h"
#include "core/crypto/crypto.h"
#include "core/errors/errors.h"
#include "core/storage/vault_files.h"

#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QVarLengthArray>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#endif

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace velmo::storage {
namespace {

using namespace vault_files;

const QString kKeyEntryPrefix = QStringLiteral("velmo.local.v1.");
const QString kKeyUnavailable = QStringLiteral("Local storage key is unavailable");
const QString kRecordTooLarge = QStringLiteral("Local storage record is too large");
const QString kTemporarySuffix = QStringLiteral(".next");
const QString kVaultGone = QStringLiteral("Local storage was closed");

bool writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= n;
  }
  return true;
}

[[noreturn]] void failWrite(const QString& path) {
  throw FileSystemError(QStringLiteral("Could not write local storage record"), path);
}

[[noreturn]] void failRead(const QString& path) {
  throw FileSystemError(QStringLiteral("Could not read local storage record"), path);
}

// The account directory as every job starts with it: created when missing, and looked after once
// per vault object (see AccountUpkeep).
void prepareDirectory(const QString& root, const QString& directory, AccountUpkeep upkeep, const Observer& observer) {
  createDirectory(directory, observer);
  openAccountDirectory(root, directory, upkeep);
}

// Whether syncing a file on this file system waits for nothing (it lives in memory).
bool syncsInMemory(int fd) {
#ifdef __linux__
  struct statfs info {};
  return ::fstatfs(fd, &info) == 0 && (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC);
#else
  Q_UNUSED(fd);
  return false;
#endif
}

// fsync of every file; true for each that succeeded. Several files are synced side by side, one
// thread each: the block layer then merges their cache flushes, where one sync after the other
// waits for one flush per file (a second record cost about a third more than a lone durable write;
// side by side, next to nothing). A file system in memory has nothing to wait for: no threads.
std::vector<bool> syncSideBySide(const std::vector<FileDescriptor>& files) {
  std::vector<char> synced(files.size(), 0);  // char: each thread writes its own byte
  const auto sync = [&files, &synced](size_t i) { synced[i] = ::fsync(files[i].get()) == 0; };
  std::vector<std::thread> helpers;
  if (files.size() > 1 && !syncsInMemory(files.front().get())) {
    helpers.reserve(files.size() - 1);
    for (size_t i = 1; i < files.size(); ++i) {
      try {
        helpers.emplace_back(sync, i);
      } catch (const std::system_error&) {
        break;  // no thread to be had: the rest one after the other below
      }
    }
  }
  for (size_t i = helpers.size() + 1; i < files.size(); ++i) sync(i);
  if (!files.empty()) sync(0);
  for (std::thread& helper : helpers) helper.join();
  return std::vector<bool>(synced.begin(), synced.end());
}

// The sealed bytes of each record go to a new "<record>.next" and are synced; only then do the
// files replace their records by rename, in order, and the directory is synced after each rename,
// so that neither a crash nor a power loss can leave a half-written record or let a later record
// (a journal's head) reach the disk before an earlier one (the transaction it counts): file
// systems without an ordered journal write directory entries back in any order. The writes of all
// files are started before the first sync: the file system then commits them together instead of
// once per file.
void storeDurably(const QStringList& paths, const QList<QByteArray>& sealed, const Observer& observer) {
  QList<QByteArray> nexts;
  nexts.reserve(paths.size());
  for (const QString& path : paths) nexts.append(QFile::encodeName(path + kTemporarySuffix));
  const auto discardFrom = [&](qsizetype first, qsizetype end) {
    for (qsizetype i = first; i < end; ++i) ::unlink(nexts[i].constData());
  };
  std::vector<FileDescriptor> files;
  files.reserve(size_t(paths.size()));
  for (qsizetype i = 0; i < paths.size(); ++i) {
    // Whatever stands at the temporary name (an interrupted write's file, or anything else) goes
    // first, and the file is made anew: opening a FIFO there would block, a device would take the
    // bytes, and a link would lead out of the vault.
    ::unlink(nexts[i].constData());
    files.emplace_back(openRetrying(nexts[i], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!files.back().isOpen()) {
      files.clear();
      discardFrom(0, i);
      failWrite(paths[i]);
    }
    if (!writeAll(files.back().get(), sealed[i])) {
      files.clear();
      discardFrom(0, i + 1);
      failWrite(paths[i]);
    }
#ifdef __linux__
    if (paths.size() > 1) ::sync_file_range(files.back().get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }
  const std::vector<bool> synced = syncSideBySide(files);
  for (qsizetype i = 0; i < paths.size(); ++i) {
    if (!synced[size_t(i)] || !files[size_t(i)].close()) {
      files.clear();
      discardFrom(0, paths.size());
      failWrite(paths[i]);
    }
    report(observer, LocalVault::DurabilityStep::Kind::fileSynced, paths[i] + kTemporarySuffix);
  }
  for (qsizetype i = 0; i < paths.size(); ++i) {
    if (::rename(nexts[i].constData(), QFile::encodeName(paths[i]).constData()) != 0) {
      discardFrom(i, paths.size());
      failWrite(paths[i]);
    }
    report(observer, LocalVault::DurabilityStep::Kind::renamed, paths[i]);
    // On disk before the next rename may be, and before the write is reported done.
    try {
      syncDirectory(QFileInfo(paths[i]).path(), observer);
    } catch (...) {
      discardFrom(i + 1, paths.size());
      throw;
    }
  }
}

// The flags every record file is opened with for reading. Without blocking: a FIFO in a record's
// place would otherwise hold the worker, and with it every later operation of the account, for
// ever (a regular file reads the same with it). Without following a link: a record is the file in
// the account directory itself, as the size measure counts it, never something elsewhere.
constexpr int kRecordReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;

// The whole record file, or none when it does not exist (any more). Anything but a regular file
// in its place fails as an unreadable record.
std::optional<QByteArray> readRecordFile(const QString& path) {
  FileDescriptor file(openRetrying(QFile::encodeName(path), kRecordReadFlags));
  if (!file.isOpen()) {
    if (errno == ENOENT) return std::nullopt;
    failRead(path);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) failRead(path);
  if (info.st_size > LocalVault::kMaxRecordFileBytes) throw FormatError(kRecordTooLarge);
  QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
  qsizetype at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + at, size_t(bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failRead(path);
    if (n == 0) break;  // shrank meanwhile: the cipher refuses what is left
    at += n;
  }
  bytes.truncate(at);
  return bytes;
}

#ifdef __linux__
// Set once the kernel turned out to lack the calls of an in-memory read (openat2 before Linux 5.6,
// RESOLVE_CACHED before 5.12) or a sandbox refuses them: every read goes to a worker then.
std::atomic<bool> inMemoryReadsUnavailable{false};

// Opens the file only when every part of its path resolves from the kernel's cache of file
// entries, so the open never waits for the disk. -1 otherwise (a name never looked up, gone, or a
// link: the worker then says which). Opened as the worker opens a record; what is not a regular
// file is left to the worker too, which refuses it.
int openCached(const QByteArray& path) {
  open_how how{};
  how.flags = kRecordReadFlags;
  how.resolve = RESOLVE_CACHED;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == ENOSYS || errno == EINVAL || errno == E2BIG || errno == EPERM)) {
    inMemoryReadsUnavailable.store(true, std::memory_order_relaxed);
  }
  return int(fd);
}

// Whether every page of the file's first `size` bytes is in memory. For file systems that cannot
// read without waiting (tmpfs refuses RWF_NOWAIT): their pages can still be out on swap, so
// without swap they are always in memory. Otherwise the kernel is asked, which tells the truth about
// residency only to the file's owner (others see every page as present); the vault's own files
// always have that owner.
bool pagesInMemory(int fd, qsizetype size, uid_t owner) {
  struct sysinfo system {};
  if (::sysinfo(&system) == 0 && system.totalswap == 0) return true;
  if (owner != ::geteuid()) return false;
  void* map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return false;
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  QVarLengthArray<unsigned char, 1024> pages((size + pageSize - 1) / pageSize);
  bool resident = ::mincore(map, size_t(size), pages.data()) == 0;
  for (qsizetype i = 0; resident && i < pages.size(); ++i) resident = (pages[i] & 1) != 0;
  ::munmap(map, size_t(size));
  return resident;
}

// Fills `bytes` from the start of the file, or reports false when that would wait for the disk,
// the file system cannot tell, or fewer bytes came than asked for (the file changed meanwhile).
bool readWithoutWaiting(int fd, QByteArray& bytes, uid_t owner, LocalVault::InMemoryFault fault) {
  iovec whole{bytes.data(), size_t(bytes.size())};
  ssize_t n;
  do {
    n = ::preadv2(fd, &whole, 1, 0, RWF_NOWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EOPNOTSUPP) {
    if (!pagesInMemory(fd, bytes.size(), owner)) return false;
    do {
      n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    } while (n < 0 && errno == EINTR);
  }
  if (fault == LocalVault::InMemoryFault::wouldBlock) n = -1;
  if (fault == LocalVault::InMemoryFault::shortRead && n > 0) n /= 2;
  return n == bytes.size();
}
#endif

// Whether the record file exists, checked before any key is asked for: none without a file; a file
// beyond the limit is refused before anything is read, and anything but a regular file (a link
// included: it is not followed) as an unreadable record, as the read itself would.
bool recordFileExists(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
    if (errno == ENOENT) return false;
    failRead(path);
  }
  if (!S_ISREG(info.st_mode)) failRead(path);
  if (info.st_size > LocalVault::kMaxRecordFileBytes) throw FormatError(kRecordTooLarge);
  return true;
}

// True when the directory does not exist or holds no entry at all.
bool isMissingOrEmpty(const QString& directory) {
  DIR* dir = ::opendir(QFile::encodeName(directory).constData());
  if (!dir) {
    if (errno == ENOENT) return true;
    throw FileSystemError(QStringLiteral("Could not list local storage directory"), directory);
  }
  bool empty = true;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0) continue;
    empty = false;
    break;
  }
  ::closedir(dir);
  return empty;
}

QByteArray decodeKey(const QString& text) {
  const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // A key of any other length would fail every seal and open: treat it as no key at all.
  if (!decoded || decoded.decoded.size() != crypto::kAesGcmKeyBytes) throw FormatError(kKeyUnavailable);
  return decoded.decoded;
}

// Key loads and creations of one key entry run one at a time across the whole process: two vault
// objects of one account that both found no key would otherwise each create one, and records
// sealed under the first would be lost when the second overwrote it.
std::shared_ptr<async::SerialChain> keyChainFor(const QString& entryName) {
  static QHash<QString, std::weak_ptr<async::SerialChain>> chains;
  std::weak_ptr<async::SerialChain>& slot = chains[entryName];
  std::shared_ptr<async::SerialChain> chain = slot.lock();
  if (!chain) {
    chain = std::make_shared<async::SerialChain>();
    slot = chain;
  }
  return chain;
}

// Record reads, writes and deletions of one account directory run one at a time, in the order
// they were asked for, across the whole process. Each stored repository orders only its own
// writes; without this a session that starts while the previous session of the same account is
// still writing could read a record before the old write lands and later overwrite it, and two
// writes of one record name would share its ".next" file and could leave a torn record.
std::shared_ptr<async::SerialChain> recordChainFor(const QString& accountDirectory) {
  static QHash<QString, std::weak_ptr<async::SerialChain>> chains;
  std::weak_ptr<async::SerialChain>& slot = chains[accountDirectory];
  std::shared_ptr<async::SerialChain> chain = slot.lock();
  if (!chain) {
    chain = std::make_shared<async::SerialChain>();
    slot = chain;
  }
  return chain;
}

QCoro::Task<QByteArray> loadKey(std::shared_ptr<platform::SecretStore> store, QString entryName,
                                QString accountDirectory) {
  std::shared_ptr<async::SerialChain> chain = keyChainFor(entryName);
  auto load = [store, entryName, accountDirectory]() -> QCoro::Task<QByteArray> {
    // Read inside the serialised section: a key created by another vault object meanwhile is
    // found here instead of being replaced.
    const std::optional<QString> stored = co_await store->read(entryName);
    if (stored) co_return decodeKey(*stored);
    // Records that no key can open stay as they are; never replace their key.
    if (!isMissingOrEmpty(accountDirectory)) throw FormatError(kKeyUnavailable);
    QByteArray key = crypto::secureRandomBytes(crypto::kAesGcmKeyBytes);
    co_await store->write(entryName, QString::fromLatin1(key.toBase64()));
    co_return key;
  };
  co_return co_await chain->run(std::move(load));
}

}  // namespace

LocalVault::LocalVault(QString root, std::shared_ptr<platform::SecretStore> secretStore, QString accountId)
    : _root(std::move(root)),
      _secretStore(std::move(secretStore)),
      _accountId(std::move(accountId)),
      _accountHash(crypto::hashedName(_accountId)) {}

QString LocalVault::accountDirectory() const { return _root + QLatin1Char('/') + _accountHash; }

QString LocalVault::recordPath(const QString& name) const {
  return accountDirectory() + QLatin1Char('/') + crypto::hashedName(_accountId + QLatin1Char(':') + name) +
         QStringLiteral(".bin");
}

QString LocalVault::keyEntryName() const { return kKeyEntryPrefix + _accountHash; }

vault_files::AccountUpkeep LocalVault::upkeep(bool keyed) {
  vault_files::AccountUpkeep upkeep;
  upkeep.narrow = !std::exchange(_narrowed, true);
  // Only once the key is there: without one, whatever the directory holds must stay as it is
  // (it is what keeps a new key from being made over records no key can open).
  if (keyed) upkeep.sweep = !std::exchange(_swept, true);
  return upkeep;
}

QByteArray LocalVault::associatedData(const QString& name) const {
  return (_accountId + QLatin1Char(':') + name).toUtf8();
}

QCoro::Task<QByteArray> LocalVault::encryptionKey() {
  if (!_key.isValid()) _key = async::share(loadKey(_secretStore, keyEntryName(), accountDirectory()));
  const async::SharedFuture<QByteArray> request = _key;
  const async::LifetimeToken alive = _lifetime.token();
  try {
    QByteArray key = co_await request;
    if (alive && _key == request) _loadedKey = key;
    co_return key;
  } catch (...) {
    // Forget the failed request (unless a newer one replaced it) so that the next use retries.
    if (alive && _key == request) _key = {};
    throw;
  }
}

QCoro::Task<void> LocalVault::write(QString name, QByteArray plaintext) {
  if (plaintext.size() > kMaxPlaintextBytes) throw FormatError(kRecordTooLarge);
  const QString directory = accountDirectory();
  std::shared_ptr<async::SerialChain> chain = recordChainFor(directory);
  const async::LifetimeToken alive = _lifetime.token();
  auto step = [this, alive, directory, path = recordPath(name), associated = associatedData(name),
               plaintext = std::move(plaintext)]() mutable -> QCoro::Task<void> {
    if (!alive) throw StateError(kVaultGone);
    QByteArray key = co_await encryptionKey();
    auto job = [key = std::move(key), plaintext = std::move(plaintext), associated, root = _root, directory, path,
                upkeep = upkeep(true), observer = _durabilityObserver] {
      prepareDirectory(root, directory, upkeep, observer);
      storeDurably({path}, {crypto::aesGcmSeal(key, plaintext, associated)}, observer);
    };
    co_await async::runInWorker(std::move(job));
  };
  co_await chain->run(std::move(step));
}

QCoro::Task<void> LocalVault::writeSeries(QList<RecordWrite> records) {
  for (const RecordWrite& record : records) {
    if (record.plaintext.size() > kMaxPlaintextBytes) throw FormatError(kRecordTooLarge);
  }
  if (records.isEmpty()) co_return;
  const QString directory = accountDirectory();
  std::shared_ptr<async::SerialChain> chain = recordChainFor(directory);
  const async::LifetimeToken alive = _lifetime.token();
  QStringList paths;
  QList<QByteArray> associated;
  QList<QByteArray> plaintexts;
  for (RecordWrite& record : records) {
    paths.append(recordPath(record.name));
    associated.append(associatedData(record.name));
    plaintexts.append(std::move(record.plaintext));
  }
  auto step = [this, alive, directory, paths = std::move(paths), associated = std::move(associated),
               plaintexts = std::move(plaintexts)]() mutable -> QCoro::Task<void> {
    if (!alive) throw StateError(kVaultGone);
    QByteArray key = co_await encryptionKey();
    auto job = [key = std::move(key), plaintexts = std::move(plaintexts), associated, root = _root, directory, paths,
                upkeep = upkeep(true), observer = _durabilityObserver] {
      prepareDirectory(root, directory, upkeep, observer);
      QList<QByteArray> sealed;
      sealed.reserve(plaintexts.size());
      for (qsizetype i = 0; i < plaintexts.size(); ++i) {
        sealed.append(crypto::aesGcmSeal(key, plaintexts[i], associated[i]));
      }
      storeDurably(paths, sealed, observer);
    };
    co_await async::runInWorker(std::move(job));
  };
  co_await chain->run(std::move(step));
}

QCoro::Task<void> LocalVault::writeSeriesOneByOne(QList<RecordWrite> records) {
  for (RecordWrite& record : records) co_await write(std::move(record.name), std::move(record.plaintext));
}

std::optional<QByteArray> LocalVault::readInMemory(const QString& path) {
  const InMemoryFault fault = std::exchange(_nextInMemoryFault, InMemoryFault::none);
#ifdef __linux__
  if (inMemoryReadsUnavailable.load(std::memory_order_relaxed)) return std::nullopt;
  FileDescriptor file(openCached(QFile::encodeName(path)));
  if (!file.isOpen()) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kInMemoryReadBytes) {
    return std::nullopt;
  }
  QByteArray sealed(qsizetype(info.st_size), Qt::Uninitialized);
  if (!sealed.isEmpty() && !readWithoutWaiting(file.get(), sealed, info.st_uid, fault)) return std::nullopt;
  return sealed;
#else
  Q_UNUSED(path);
  Q_UNUSED(fault);
  return std::nullopt;
#endif
}

QCoro::Task<std::optional<QByteArray>> LocalVault::read(QString name) {
  const QString directory = accountDirectory();
  std::shared_ptr<async::SerialChain> chain = recordChainFor(directory);
  const async::LifetimeToken alive = _lifetime.token();
  auto step = [this, alive, directory, path = recordPath(name),
               associated = associatedData(name)]() -> QCoro::Task<std::optional<QByteArray>> {
    if (!alive) throw StateError(kVaultGone);
    if (_readPath == ReadPath::automatic && !_loadedKey.isEmpty()) {
      std::optional<QByteArray> sealed = readInMemory(path);
      if (sealed) {
        ++_readCounts.inMemory;
        // Opened as the worker opens it: the same plaintext, or the same error.
        co_return crypto::aesGcmOpenInPlace(_loadedKey, std::move(*sealed), associated);
      }
    }
    ++_readCounts.inWorker;
    QByteArray key = _loadedKey;
    if (key.isEmpty()) {
      // No key yet: whether there is a record at all decides first, so that reading a name never
      // written loads no key.
      auto probe = [root = _root, directory, path, upkeep = upkeep(false),
                    observer = _durabilityObserver] {
        prepareDirectory(root, directory, upkeep, observer);
        return recordFileExists(path);
      };
      const bool exists = co_await async::runInWorker(std::move(probe));
      if (!exists) co_return std::nullopt;
      if (!alive) throw StateError(kVaultGone);
      QByteArray loaded = co_await encryptionKey();
      key = std::move(loaded);
    }
    auto job = [key = std::move(key), associated, root = _root, directory, path,
                upkeep = upkeep(true), observer = _durabilityObserver]() -> std::optional<QByteArray> {
      prepareDirectory(root, directory, upkeep, observer);
      std::optional<QByteArray> sealed = readRecordFile(path);
      if (!sealed) return std::nullopt;
      return crypto::aesGcmOpenInPlace(key, std::move(*sealed), associated);
    };
    co_return co_await async::runInWorker(std::move(job));
  };
  co_return co_await chain->run(std::move(step));
}

QCoro::Task<QList<QByteArray>> LocalVault::readSeries(QStringList names) {
  const QString directory = accountDirectory();
  std::shared_ptr<async::SerialChain> chain = recordChainFor(directory);
  const async::LifetimeToken alive = _lifetime.token();
  QStringList paths;
  QList<QByteArray> associated;
  for (const QString& name : names) {
    paths.append(recordPath(name));
    associated.append(associatedData(name));
  }
  auto step = [this, alive, directory, paths = std::move(paths),
               associated = std::move(associated)]() -> QCoro::Task<QList<QByteArray>> {
    if (!alive) throw StateError(kVaultGone);
    QByteArray key = _loadedKey;
    if (key.isEmpty()) {
      // As read(): nothing there, no key asked for.
      auto probe = [root = _root, directory, first = paths.value(0), upkeep = upkeep(false),
                    observer = _durabilityObserver] {
        prepareDirectory(root, directory, upkeep, observer);
        return !first.isEmpty() && recordFileExists(first);
      };
      const bool exists = co_await async::runInWorker(std::move(probe));
      if (!exists) co_return QList<QByteArray>();
      if (!alive) throw StateError(kVaultGone);
      QByteArray loaded = co_await encryptionKey();
      key = std::move(loaded);
    }
    auto job = [key = std::move(key), root = _root, directory, paths, associated, upkeep = upkeep(true),
                observer = _durabilityObserver] {
      prepareDirectory(root, directory, upkeep, observer);
      QList<QByteArray> plaintexts;
      for (qsizetype i = 0; i < paths.size(); ++i) {
        std::optional<QByteArray> sealed = readRecordFile(paths[i]);
        if (!sealed) break;
        plaintexts.append(crypto::aesGcmOpenInPlace(key, std::move(*sealed), associated[i]));
      }
      return plaintexts;
    };
    co_return co_await async::runInWorker(std::move(job));
  };
  co_return co_await chain->run(std::move(step));
}

QCoro::Task<QList<QByteArray>> LocalVault::readSeriesOneByOne(QStringList names) {
  const async::LifetimeToken alive = _lifetime.token();
  QList<QByteArray> plaintexts;
  for (const QString& name : names) {
    if (!alive) throw StateError(kVaultGone);
    std::optional<QByteArray> plaintext = co_await read(name);
    if (!plaintext) break;
    plaintexts.append(std::move(*plaintext));
  }
  co_return plaintexts;
}

QCoro::Task<void> LocalVault::delete_(QString name) {
  const QString directory = accountDirectory();
  std::shared_ptr<async::SerialChain> chain = recordChainFor(directory);
  // Unlinking waits for the disk (a file system that discards freed blocks at once takes
  // milliseconds per file), and a compaction deletes dozens: never on the caller's thread.
  // Nothing of the vault object is needed once queued: a deletion still runs when the object went.
  auto step = [root = _root, directory, path = recordPath(name), upkeep = upkeep(false),
               observer = _durabilityObserver]() -> QCoro::Task<void> {
    auto job = [root, directory, path, upkeep, observer] {
      prepareDirectory(root, directory, upkeep, observer);
      if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        throw FileSystemError(QStringLiteral("Could not delete local storage record"), path);
      }
    };
    co_await async::runInWorker(std::move(job));
  };
  co_await chain->run(std::move(step));
}

QCoro::Task<QStringList> LocalVault::deleteSeries(QStringList names) {
  if (names.isEmpty()) co_return QStringList();
  const QString directory = accountDirectory();
  std::shared_ptr<async::SerialChain> chain = recordChainFor(directory);
  QStringList paths;
  for (const QString& name : std::as_const(names)) paths.append(recordPath(name));
  auto step = [this, alive = _lifetime.token(), directory, names = std::move(names),
               paths = std::move(paths)]() -> QCoro::Task<QStringList> {
    if (!alive) throw StateError(kVaultGone);
    auto job = [root = _root, directory, paths, upkeep = upkeep(false),
                observer = _durabilityObserver] {
      prepareDirectory(root, directory, upkeep, observer);
      return deleteRecordFiles(directory, paths, observer);
    };
    const QList<bool> removed = co_await async::runInWorker(std::move(job));
    QStringList existed;
    for (qsizetype i = 0; i < names.size(); ++i) {
      if (removed.value(i)) existed.append(names[i]);
    }
    co_return existed;
  };
  co_return co_await chain->run(std::move(step));
}

QCoro::Task<QStringList> LocalVault::deleteSeriesOneByOne(QStringList names) {
  const async::LifetimeToken alive = _lifetime.token();
  QStringList existed;
  for (const QString& name : std::as_const(names)) {
    if (!alive) throw StateError(kVaultGone);
    const bool there = recordFilesPresent({recordPath(name)}).constFirst();
    co_await delete_(name);
    if (there) existed.append(name);
  }
  co_return existed;
}

QCoro::Task<QList<bool>> LocalVault::contains(QStringList names) {
  const QString directory = accountDirectory();
  std::shared_ptr<async::SerialChain> chain = recordChainFor(directory);
  QStringList paths;
  for (const QString& name : std::as_const(names)) paths.append(recordPath(name));
  auto step = [this, alive = _lifetime.token(), directory, paths = std::move(paths)]() -> QCoro::Task<QList<bool>> {
    if (!alive) throw StateError(kVaultGone);
    auto job = [root = _root, directory, paths, upkeep = upkeep(false),
                observer = _durabilityObserver] {
      prepareDirectory(root, directory, upkeep, observer);
      return recordFilesPresent(paths);
    };
    co_return co_await async::runInWorker(std::move(job));
  };
  co_return co_await chain->run(std::move(step));
}

QCoro::Task<void> LocalVault::setAside(QString name) {
  const QString directory = accountDirectory();
  std::shared_ptr<async::SerialChain> chain = recordChainFor(directory);
  auto step = [this, alive = _lifetime.token(), directory, path = recordPath(name)]() -> QCoro::Task<void> {
    if (!alive) throw StateError(kVaultGone);
    auto job = [root = _root, directory, path, upkeep = upkeep(false),
                observer = _durabilityObserver] {
      prepareDirectory(root, directory, upkeep, observer);
      setAsideRecordFile(path, observer);
    };
    co_await async::runInWorker(std::move(job));
  };
  co_await chain->run(std::move(step));
}

QCoro::Task<qint64> LocalVault::measureBytes() {
  auto job = [directory = accountDirectory(), observer = _durabilityObserver] {
    createDirectory(directory, observer);
    DIR* dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir) throw FileSystemError(QStringLiteral("Could not list local storage directory"), directory);
    qint64 total = 0;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      struct stat info {};
      // Links are measured as links (and so skipped), never followed.
      if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
        total += info.st_size;
      }
    }
    ::closedir(dir);
    return total;
  };
  co_return co_await async::runInWorker(std::move(job));
}

QString fileSystemEntityName(const QString& path) {
  const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return segments.isEmpty() ? QString() : segments.constLast();
}

}  // namespace velmo::storage
