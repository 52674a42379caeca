#include "core/crypto/crypto.h"
#include "core/platform/secret_store.h"
#include "core/storage/local_vault.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <typeinfo>

namespace velmo::storage {
namespace {

using test::await;

const QString kAccount = QStringLiteral("ana@example.com");

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Every entry of a directory, sorted: names only.
QStringList entriesOf(const QString& directory) {
  return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

template <typename E>
QString messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& error) {
    return error.message();
  } catch (const std::exception& error) {
    return QStringLiteral("wrong type: ") + QString::fromUtf8(error.what());
  }
  return QStringLiteral("no error");
}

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

class LocalVaultTest : public ::testing::Test {
 protected:
  QString root() const { return _dir.path() + QStringLiteral("/vault-v1"); }
  std::shared_ptr<LocalVault> vault(const QString& account = kAccount) const {
    return std::make_shared<LocalVault>(root(), _store, account);
  }
  QString keyText(const QString& account = kAccount) const {
    return _store->entries().value(QStringLiteral("velmo.local.v1.") + crypto::hashedName(account));
  }

  QTemporaryDir _dir;
  std::shared_ptr<platform::FakeSecretStore> _store = std::make_shared<platform::FakeSecretStore>();
};

TEST_F(LocalVaultTest, AFreshAccountGetsADirectoryAKeyAndRecordsInThePersistedLayout) {
  const auto first = vault();
  const QByteArray plaintext("hello vault");
  await(first->write(QStringLiteral("workspace:v2:head"), plaintext));

  const QString accountHash = crypto::hashedName(kAccount);
  EXPECT_EQ(accountHash.size(), 43);
  EXPECT_EQ(first->accountDirectory(), root() + QLatin1Char('/') + accountHash);
  const QString fileName = crypto::hashedName(kAccount + QStringLiteral(":workspace:v2:head")) + QStringLiteral(".bin");
  EXPECT_EQ(entriesOf(first->accountDirectory()), QStringList{fileName}) << "no temporary file stays behind";

  // The key entry: padded standard base64 of 32 bytes.
  const QString entry = keyText();
  ASSERT_EQ(entry.size(), 44);
  const QByteArray key = QByteArray::fromBase64(entry.toLatin1());
  ASSERT_EQ(key.size(), 32);

  // nonce (12), ciphertext (as long as the plaintext), tag (16); associated data account:name.
  const QByteArray file = readFile(first->accountDirectory() + QLatin1Char('/') + fileName);
  ASSERT_EQ(file.size(), 12 + plaintext.size() + 16);
  EXPECT_EQ(crypto::aesGcmOpen(key, file, (kAccount + QStringLiteral(":workspace:v2:head")).toUtf8()), plaintext);

  // A later start: a new vault object with an empty key cache reads the record back.
  const auto later = vault();
  EXPECT_EQ(await(later->read(QStringLiteral("workspace:v2:head"))), plaintext);

  // Every write takes a fresh nonce.
  await(later->write(QStringLiteral("workspace:v2:head"), plaintext));
  const QByteArray again = readFile(first->accountDirectory() + QLatin1Char('/') + fileName);
  EXPECT_NE(again.left(12), file.left(12));
  EXPECT_EQ(_store->writeCount(), 1) << "one key for the account";
}

TEST_F(LocalVaultTest, AMissingKeyWithAnythingInTheDirectoryFailsAndTouchesNothing) {
  using SetUp = std::function<void(const LocalVault&)>;
  const std::vector<std::pair<const char*, SetUp>> setUps = {
      {"a record", [](const LocalVault& v) { writeFile(v.recordPath(QStringLiteral("r")), QByteArray(40, 'x')); }},
      {"a temporary file",
       [](const LocalVault& v) { writeFile(v.recordPath(QStringLiteral("r")) + QStringLiteral(".next"), "partial"); }},
      {"a subdirectory", [](const LocalVault& v) { QDir(v.accountDirectory()).mkdir(QStringLiteral("nested")); }},
  };
  for (const auto& [label, setUp] : setUps) {
    SCOPED_TRACE(label);
    const QString account = QString::fromLatin1(label).replace(QLatin1Char(' '), QLatin1Char('.')) + "@example.com";
    const auto subject = vault(account);
    ASSERT_TRUE(QDir().mkpath(subject->accountDirectory()));
    setUp(*subject);
    const QStringList before = entriesOf(subject->accountDirectory());
    const QByteArray recordBefore = readFile(subject->recordPath(QStringLiteral("r")));

    EXPECT_EQ(messageOf<FormatError>([&] { await(subject->write(QStringLiteral("drafts"), "new")); }),
              QStringLiteral("Local storage key is unavailable"));
    if (QFileInfo::exists(subject->recordPath(QStringLiteral("r")))) {
      EXPECT_EQ(messageOf<FormatError>([&] { await(subject->read(QStringLiteral("r"))); }),
                QStringLiteral("Local storage key is unavailable"));
    } else {
      EXPECT_EQ(await(subject->read(QStringLiteral("r"))), std::nullopt) << "an absent record needs no key";
    }
    EXPECT_TRUE(keyText(account).isEmpty()) << "no key was created";
    EXPECT_EQ(entriesOf(subject->accountDirectory()), before);
    EXPECT_EQ(readFile(subject->recordPath(QStringLiteral("r"))), recordBefore);
  }
  EXPECT_EQ(_store->writeCount(), 0);
}

TEST_F(LocalVaultTest, AStoredKeyThatIsNotThirtyTwoBytesIsUnavailable) {
  const QList<QString> stored = {
      QString::fromLatin1(QByteArray(16, 'k').toBase64()),
      QString::fromLatin1(QByteArray(33, 'k').toBase64()),
      QString(),
      QStringLiteral("not base64 at all!"),
  };
  for (const QString& text : stored) {
    SCOPED_TRACE(text.toStdString());
    _store->setEntry(QStringLiteral("velmo.local.v1.") + crypto::hashedName(kAccount), text);
    const auto subject = vault();
    EXPECT_EQ(messageOf<FormatError>([&] { await(subject->write(QStringLiteral("drafts"), "x")); }),
              QStringLiteral("Local storage key is unavailable"));
    EXPECT_TRUE(entriesOf(subject->accountDirectory()).isEmpty()) << "no record was written";
    EXPECT_EQ(keyText(), text) << "the stored entry is left alone";
  }
}

TEST_F(LocalVaultTest, ReadingANameNeverWrittenGivesNoneAndCreatesNoKey) {
  const auto subject = vault();
  EXPECT_EQ(await(subject->read(QStringLiteral("never"))), std::nullopt);
  await(subject->delete_(QStringLiteral("never")));
  EXPECT_EQ(_store->readCount(), 0);
  EXPECT_EQ(_store->writeCount(), 0);
  EXPECT_TRUE(QFileInfo(subject->accountDirectory()).isDir()) << "every operation creates the account directory";
  EXPECT_EQ(await(subject->measureBytes()), 0);
}

TEST_F(LocalVaultTest, ASeriesReadsRecordsUpToTheFirstMissingOneAsReadWould) {
  const auto subject = vault();
  EXPECT_TRUE(await(subject->readSeries({QStringLiteral("a"), QStringLiteral("b")})).isEmpty());
  EXPECT_EQ(_store->readCount(), 0) << "nothing there, no key asked for";
  await(subject->write(QStringLiteral("a"), QByteArrayLiteral("first")));
  await(subject->write(QStringLiteral("b"), QByteArray()));
  await(subject->write(QStringLiteral("d"), QByteArrayLiteral("after the gap")));
  EXPECT_EQ(await(subject->readSeries({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                       QStringLiteral("d")})),
            (QList<QByteArray>{QByteArrayLiteral("first"), QByteArray()}));
  EXPECT_TRUE(await(subject->readSeries({})).isEmpty());

  // A record under another record's name fails the series as it fails read().
  QFile::remove(subject->recordPath(QStringLiteral("b")));
  QFile::copy(subject->recordPath(QStringLiteral("a")), subject->recordPath(QStringLiteral("b")));
  EXPECT_THROW(await(subject->read(QStringLiteral("b"))), crypto::AuthenticationError);
  EXPECT_THROW(await(subject->readSeries({QStringLiteral("a"), QStringLiteral("b")})), crypto::AuthenticationError);
}

TEST_F(LocalVaultTest, PlaintextsUpToTheLimitAreStoredAndLargerOnesRefused) {
  const auto subject = vault();
  const QByteArray largest(LocalVault::kMaxPlaintextBytes, '\x5a');
  EXPECT_EQ(largest.size(), 67'108'836);
  await(subject->write(QStringLiteral("big"), largest));
  EXPECT_EQ(QFileInfo(subject->recordPath(QStringLiteral("big"))).size(), 64 * 1024 * 1024);
  EXPECT_EQ(await(subject->read(QStringLiteral("big"))), largest);

  const QByteArray tooLarge(LocalVault::kMaxPlaintextBytes + 1, '\x5a');
  EXPECT_EQ(messageOf<FormatError>([&] { await(subject->write(QStringLiteral("huge"), tooLarge)); }),
            QStringLiteral("Local storage record is too large"));
  EXPECT_FALSE(QFileInfo::exists(subject->recordPath(QStringLiteral("huge"))));
  EXPECT_FALSE(QFileInfo::exists(subject->recordPath(QStringLiteral("huge")) + QStringLiteral(".next")));

  // A record file beyond 64 MiB is refused before anything is decrypted.
  QFile oversized(subject->recordPath(QStringLiteral("oversized")));
  ASSERT_TRUE(oversized.open(QIODevice::WriteOnly));
  ASSERT_TRUE(oversized.resize(LocalVault::kMaxRecordFileBytes + 1));
  oversized.close();
  EXPECT_EQ(messageOf<FormatError>([&] { await(subject->read(QStringLiteral("oversized"))); }),
            QStringLiteral("Local storage record is too large"));
}

TEST_F(LocalVaultTest, ARecordFileOpensOnlyUnderItsOwnNameAndAccount) {
  const auto ana = vault();
  const auto bob = vault(QStringLiteral("bob@example.com"));
  await(ana->write(QStringLiteral("first"), "ana's first"));
  await(ana->write(QStringLiteral("second"), "ana's second"));
  await(bob->write(QStringLiteral("first"), "bob's first"));
  // Bob gets Ana's key, so only the associated data can tell the files apart.
  _store->setEntry(QStringLiteral("velmo.local.v1.") + crypto::hashedName(QStringLiteral("bob@example.com")), keyText());
  const auto bobAgain = vault(QStringLiteral("bob@example.com"));

  struct Case {
    const char* label;
    QString from;
    QString to;
    std::shared_ptr<LocalVault> reader;
    QString name;
  };
  const std::vector<Case> cases = {
      {"renamed to another record", ana->recordPath(QStringLiteral("first")), ana->recordPath(QStringLiteral("second")),
       ana, QStringLiteral("second")},
      {"moved to another account", ana->recordPath(QStringLiteral("first")), bob->recordPath(QStringLiteral("first")),
       bobAgain, QStringLiteral("first")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QFile::remove(c.to);
    ASSERT_TRUE(QFile::copy(c.from, c.to));
    EXPECT_THROW(await(c.reader->read(c.name)), crypto::AuthenticationError);
  }

  // A changed byte fails the same way and the file stays as it is.
  QByteArray bytes = readFile(ana->recordPath(QStringLiteral("first")));
  bytes[20] = char(bytes[20] ^ 0x01);
  writeFile(ana->recordPath(QStringLiteral("first")), bytes);
  EXPECT_THROW(await(ana->read(QStringLiteral("first"))), crypto::AuthenticationError);
  EXPECT_EQ(readFile(ana->recordPath(QStringLiteral("first"))), bytes);

  // A file too short to hold a nonce and a tag is invalid input.
  writeFile(ana->recordPath(QStringLiteral("short")), QByteArray(27, 'x'));
  EXPECT_THROW(await(ana->read(QStringLiteral("short"))), ArgumentError);
}

TEST_F(LocalVaultTest, WritesReplaceWholeRecordsAndAFailedWriteKeepsThePreviousOne) {
  const auto subject = vault();
  const QString name = QStringLiteral("drafts");
  await(subject->write(name, "one"));
  await(subject->write(name, "two"));
  EXPECT_EQ(await(subject->read(name)), QByteArray("two"));

  // An interrupted earlier write left its temporary file: it is ignored and later replaced.
  const QString next = subject->recordPath(name) + QStringLiteral(".next");
  writeFile(next, "half a record");
  EXPECT_EQ(await(subject->read(name)), QByteArray("two"));
  await(subject->write(name, "three"));
  EXPECT_FALSE(QFileInfo::exists(next));
  EXPECT_EQ(await(subject->read(name)), QByteArray("three"));

  // A temporary file that cannot be written fails the write; the record keeps its content.
  ASSERT_TRUE(QDir().mkdir(next));
  EXPECT_THROW(await(subject->write(name, "four")), FileSystemError);
  EXPECT_EQ(await(subject->read(name)), QByteArray("three"));

  // Deleting removes the file; deleting again is no error.
  QDir().rmdir(next);
  await(subject->delete_(name));
  await(subject->delete_(name));
  EXPECT_EQ(await(subject->read(name)), std::nullopt);
}

TEST_F(LocalVaultTest, ASeriesWriteStoresEveryRecordOrLeavesThemAsTheyWere) {
  const auto subject = vault();
  using Records = QList<LocalVault::RecordWrite>;
  await(subject->writeSeries(Records{{QStringLiteral("a"), "a1"}, {QStringLiteral("b"), "b1"}}));
  await(subject->writeSeries(Records{{QStringLiteral("a"), "a2"}, {QStringLiteral("b"), "b2"}}));
  EXPECT_EQ(await(subject->read(QStringLiteral("a"))), QByteArray("a2"));
  EXPECT_EQ(await(subject->read(QStringLiteral("b"))), QByteArray("b2"));
  const QString directory = subject->accountDirectory();
  const QStringList written = entriesOf(directory);
  EXPECT_EQ(written.size(), 2) << written.join(u' ').toStdString();

  // The second record cannot be written: neither record changes and no temporary file is left.
  const QString blocked = subject->recordPath(QStringLiteral("b")) + QStringLiteral(".next");
  ASSERT_TRUE(QDir().mkdir(blocked));
  EXPECT_THROW(await(subject->writeSeries(Records{{QStringLiteral("a"), "a3"}, {QStringLiteral("b"), "b3"}})),
               FileSystemError);
  QDir().rmdir(blocked);
  EXPECT_EQ(entriesOf(directory), written);
  EXPECT_EQ(await(subject->read(QStringLiteral("a"))), QByteArray("a2"));
  EXPECT_EQ(await(subject->read(QStringLiteral("b"))), QByteArray("b2"));

  // A record over the limit refuses the whole series before anything is written.
  QByteArray tooLarge(LocalVault::kMaxPlaintextBytes + 1, 'x');
  EXPECT_EQ(messageOf<FormatError>([&] {
              await(subject->writeSeries(Records{{QStringLiteral("a"), "a4"}, {QStringLiteral("c"), tooLarge}}));
            }),
            QStringLiteral("Local storage record is too large"));
  EXPECT_EQ(await(subject->read(QStringLiteral("a"))), QByteArray("a2"));
  EXPECT_EQ(entriesOf(directory), written);
}

TEST_F(LocalVaultTest, MeasuresTheRegularFilesDirectlyInsideTheAccountDirectory) {
  const auto subject = vault();
  EXPECT_EQ(await(subject->measureBytes()), 0);
  await(subject->write(QStringLiteral("a"), QByteArray(100, 'a')));
  await(subject->write(QStringLiteral("b"), QByteArray(1000, 'b')));
  writeFile(subject->recordPath(QStringLiteral("a")) + QStringLiteral(".next"), QByteArray(7, 'n'));
  // Neither a subdirectory's files nor a link's target count.
  ASSERT_TRUE(QDir(subject->accountDirectory()).mkdir(QStringLiteral("nested")));
  writeFile(subject->accountDirectory() + QStringLiteral("/nested/inner"), QByteArray(5000, 'i'));
  writeFile(_dir.path() + QStringLiteral("/outside"), QByteArray(9000, 'o'));
  ASSERT_TRUE(QFile::link(_dir.path() + QStringLiteral("/outside"), subject->accountDirectory() + QStringLiteral("/link")));
  EXPECT_EQ(await(subject->measureBytes()), (100 + 28) + (1000 + 28) + 7);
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

// ---- durability order -----------------------------------------------------------------------------

// The durability steps of a vault's writes, gathered from its worker threads, with paths told as
// "tmp", "root", "account" and record names.
class StepLog {
 public:
  StepLog(QString tmp, const LocalVault& vault, QStringList names) {
    _labels.insert(tmp, QStringLiteral("tmp"));
    _labels.insert(vault.root(), QStringLiteral("root"));
    _labels.insert(vault.accountDirectory(), QStringLiteral("account"));
    for (const QString& name : names) {
      _labels.insert(vault.recordPath(name), name);
      _labels.insert(vault.recordPath(name) + QStringLiteral(".next"), name + QStringLiteral(".next"));
    }
  }
  LocalVault::DurabilityObserver observer() {
    return [this](const LocalVault::DurabilityStep& step) {
      const std::lock_guard<std::mutex> lock(_mutex);
      _steps.append(step);
    };
  }
  // The steps since the last call, as text ("renamed head", "directory synced account", ...).
  QStringList take() {
    const std::lock_guard<std::mutex> lock(_mutex);
    QStringList out;
    for (const LocalVault::DurabilityStep& step : std::exchange(_steps, {})) {
      const QString path = _labels.value(step.path, step.path);
      switch (step.kind) {
        case LocalVault::DurabilityStep::Kind::fileSynced: out.append(QStringLiteral("file synced ") + path); break;
        case LocalVault::DurabilityStep::Kind::renamed: out.append(QStringLiteral("renamed ") + path); break;
        case LocalVault::DurabilityStep::Kind::directorySynced:
          out.append(QStringLiteral("directory synced ") + path);
          break;
      }
    }
    return out;
  }

 private:
  std::mutex _mutex;
  QList<LocalVault::DurabilityStep> _steps;
  QHash<QString, QString> _labels;
};

// What a power loss may leave on a file system without an ordered journal (ext2, ext4 without a
// journal, vfat, exfat): a rename reaches the disk only with a later sync of its directory, and
// renames that none has covered yet may be lost in any combination. A series of writes must never
// let a rename be kept while an earlier one is lost, never rename a file whose bytes were not
// synced, and never return before its last rename is durable. Lists every step that breaks that.
QStringList orderFaults(const QStringList& steps) {
  QStringList faults;
  QStringList synced;
  QStringList pending;  // renames no directory sync has covered yet
  for (const QString& step : steps) {
    if (step.startsWith(QLatin1String("file synced "))) {
      synced.append(step.mid(12));
    } else if (step.startsWith(QLatin1String("renamed "))) {
      const QString name = step.mid(8);
      if (!synced.contains(name + QStringLiteral(".next"))) faults.append(name + QStringLiteral(" renamed unsynced"));
      if (!pending.isEmpty()) faults.append(name + QStringLiteral(" renamed while ") + pending.join(u',') + " may be lost");
      pending.append(name);
    } else if (step == QLatin1String("directory synced account")) {
      pending.clear();
    }
  }
  if (!pending.isEmpty()) faults.append(QStringLiteral("returned while ") + pending.join(u',') + " may be lost");
  return faults;
}

TEST_F(LocalVaultTest, EachRenameIsDurableBeforeTheNextAndANewAccountDirectoryBeforeItsFirstRecord) {
  const auto subject = vault();
  StepLog log(_dir.path(), *subject, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("head")});
  subject->setDurabilityObserver(log.observer());

  // A new root and a new account directory are each synced into their parent first.
  await(subject->write(QStringLiteral("a"), "a1"));
  EXPECT_EQ(log.take(), (QStringList{"directory synced tmp", "directory synced root", "file synced a.next", "renamed a",
                                     "directory synced account"}));
  // An existing directory is left alone.
  await(subject->write(QStringLiteral("b"), "b1"));
  EXPECT_EQ(log.take(), (QStringList{"file synced b.next", "renamed b", "directory synced account"}));

  // A series: the files are synced together, then every rename is made durable before the next,
  // so the last record (a journal's head) never reaches the disk before those it counts.
  using Records = QList<LocalVault::RecordWrite>;
  await(subject->writeSeries(Records{{QStringLiteral("a"), "a2"}, {QStringLiteral("b"), "b2"}, {QStringLiteral("head"), "h"}}));
  const QStringList series = log.take();
  EXPECT_EQ(orderFaults(series), QStringList()) << series.join(u'\n').toStdString();
  EXPECT_EQ(series.mid(0, 3), (QStringList{"file synced a.next", "file synced b.next", "file synced head.next"}));
  EXPECT_EQ(series.count(QStringLiteral("directory synced account")), 3);
  EXPECT_EQ(await(subject->read(QStringLiteral("head"))), QByteArray("h"));
}

TEST_F(LocalVaultTest, ConcurrentFirstUsesShareOneKeyPerAccountAcrossVaultObjects) {
  // One vault object: both writes wait for one key request.
  {
    _store->hold();
    const auto subject = vault();
    auto first = subject->write(QStringLiteral("a"), "1");
    auto second = subject->write(QStringLiteral("b"), "2");
    test::drainEvents();
    _store->release();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(_store->readCount(), 1);
    EXPECT_EQ(_store->writeCount(), 1);
  }
  // Two vault objects of a new account that both find no key: the second waits for the first and
  // finds its key instead of creating another one over it.
  const QString account = QStringLiteral("carol@example.com");
  _store->hold();
  const auto one = vault(account);
  const auto two = vault(account);
  auto writeOne = one->write(QStringLiteral("one"), "from one");
  auto writeTwo = two->write(QStringLiteral("two"), "from two");
  test::drainEvents();
  _store->release();
  test::processUntil([&] { return !_store->isHeld(); });
  await(std::move(writeOne));
  await(std::move(writeTwo));
  EXPECT_EQ(_store->writeCount(), 2) << "one key for each of the two accounts";
  const auto later = vault(account);
  EXPECT_EQ(await(later->read(QStringLiteral("one"))), QByteArray("from one"));
  EXPECT_EQ(await(later->read(QStringLiteral("two"))), QByteArray("from two"));
}

TEST_F(LocalVaultTest, AFailedKeyRequestIsRetriedByTheNextOperation) {
  const auto subject = vault();
  _store->setFailure(std::make_exception_ptr(platform::SecretStoreError(QStringLiteral("Access denied"))));
  EXPECT_THROW(await(subject->write(QStringLiteral("a"), "1")), platform::SecretStoreError);
  EXPECT_TRUE(entriesOf(subject->accountDirectory()).isEmpty());
  _store->setFailure(nullptr);
  await(subject->write(QStringLiteral("a"), "1"));
  EXPECT_EQ(await(subject->read(QStringLiteral("a"))), QByteArray("1"));
}

TEST(FileSystemEntityNameTest, TakesTheLastNonEmptySegment) {
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("/a/b/c.bin"), QStringLiteral("c.bin")},
      {QStringLiteral("/a/b/"), QStringLiteral("b")},
      {QStringLiteral("a//b//"), QStringLiteral("b")},
      {QStringLiteral("name"), QStringLiteral("name")},
      {QStringLiteral("/"), QString()},
      {QString(), QString()},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(fileSystemEntityName(path), name) << path.toStdString();
}

// Two vault objects of one account (an old session still writing, a new one starting) share one
// order for the account's records: every read sees every write asked for before it, and writes of
// one name never share a half-written ".next" file. Another account is not held up.
TEST_F(LocalVaultTest, ReadsAndWritesOfOneAccountRunInCallOrderAcrossVaultObjects) {
  await(vault()->write(QStringLiteral("drafts"), QByteArray("v0")));
  std::shared_ptr<LocalVault> previous = vault();
  std::shared_ptr<LocalVault> next = vault();
  std::shared_ptr<LocalVault> other = vault(QStringLiteral("bo@example.com"));

  QStringList order;
  auto record = [&order](QString step, QCoro::Task<void> task) -> QCoro::Task<void> {
    co_await std::move(task);
    order << step;
  };
  auto readInto = [&order](QString step, QCoro::Task<std::optional<QByteArray>> task) -> QCoro::Task<void> {
    const std::optional<QByteArray> value = co_await std::move(task);
    order << step + QLatin1Char('=') + QString::fromLatin1(value.value_or("none"));
  };
  // Large records keep each write on its worker long enough for the next call to overlap it.
  const QByteArray big(4 * 1024 * 1024, 'x');
  std::vector<QCoro::Task<void>> tasks;
  tasks.push_back(record(QStringLiteral("old write"), previous->write(QStringLiteral("drafts"), big + "1")));
  tasks.push_back(readInto(QStringLiteral("new read"), next->read(QStringLiteral("drafts"))));
  tasks.push_back(record(QStringLiteral("old write 2"), previous->write(QStringLiteral("drafts"), QByteArray("v2"))));
  tasks.push_back(record(QStringLiteral("new write"), next->write(QStringLiteral("drafts"), QByteArray("v3"))));
  tasks.push_back(readInto(QStringLiteral("old read"), previous->read(QStringLiteral("drafts"))));
  tasks.push_back(record(QStringLiteral("delete"), next->delete_(QStringLiteral("drafts"))));
  tasks.push_back(readInto(QStringLiteral("last read"), previous->read(QStringLiteral("drafts"))));
  for (QCoro::Task<void>& task : tasks) await(std::move(task));

  ASSERT_EQ(order.size(), 7);
  EXPECT_EQ(order[0], QStringLiteral("old write"));
  EXPECT_TRUE(order[1].startsWith(QStringLiteral("new read=xxxx")) && order[1].endsWith(u'1')) << order[1].left(20).toStdString();
  EXPECT_EQ(order.mid(2), (QStringList{QStringLiteral("old write 2"), QStringLiteral("new write"),
                                       QStringLiteral("old read=v3"), QStringLiteral("delete"),
                                       QStringLiteral("last read=none")}));

  // Many overlapping writes of one name from both objects: the record always opens afterwards.
  std::vector<QCoro::Task<void>> writes;
  for (int i = 0; i < 8; ++i) {
    std::shared_ptr<LocalVault> writer = i % 2 ? previous : next;
    writes.push_back(writer->write(QStringLiteral("journal"), big + QByteArray::number(i)));
  }
  writes.push_back(other->write(QStringLiteral("journal"), QByteArray("other")));
  for (QCoro::Task<void>& task : writes) await(std::move(task));
  EXPECT_EQ(await(vault()->read(QStringLiteral("journal"))), std::optional<QByteArray>(big + "7"));
  EXPECT_EQ(await(other->read(QStringLiteral("journal"))), std::optional<QByteArray>("other"));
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
  if (dropped) EXPECT_EQ(_inMemory->readCounts().inWorker - before.inWorker, 1);
}

TEST_F(LocalVaultReadPathTest, OnlyRecordsUpToTheBoundAreReadOnTheCallingThread) {
  const qint64 largest = LocalVault::kInMemoryReadBytes - 28;
  const QByteArray atBound(largest, 'a');
  const QByteArray beyond(largest + 1, 'b');
  await(_inMemory->write(QStringLiteral("at"), atBound));
  await(_inMemory->write(QStringLiteral("beyond"), beyond));
  const LocalVault::ReadCounts before = _inMemory->readCounts();
  EXPECT_EQ(await(_inMemory->read(QStringLiteral("at"))), atBound);
  EXPECT_EQ(_inMemory->readCounts().inMemory - before.inMemory, 1);
  EXPECT_EQ(await(_inMemory->read(QStringLiteral("beyond"))), beyond);
  EXPECT_EQ(_inMemory->readCounts().inWorker - before.inWorker, 1);
}

}  // namespace
}  // namespace velmo::storage
