#pragma once

#include "core/async/lifetime.h"
#include "core/async/shared_future.h"
#include "core/platform/secret_store.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::storage {

namespace vault_files {
struct AccountUpkeep;
}

// Per-account encrypted record storage. Each named record is one file in the account's directory
// below the vault root, sealed with AES-256-GCM under the account's key, which lives in the
// operating system's secure key storage. This layout is a persisted format: a vault written by one
// build must be readable by the next.
//
//   <root>/<account hash>/<record hash>.bin     12-byte nonce, ciphertext, 16-byte tag
//   account hash = base64url(SHA-256(accountId)) without "="
//   record hash  = base64url(SHA-256(accountId + ":" + name)) without "="
//   key entry    = "velmo.local.v1." + account hash, the 32 key bytes in padded base64
//
// The associated data of a record is accountId + ":" + name, so a record file opens only under
// its own account and name.
//
// The root and the account directories are private to the user (0700): a record file's name and
// size would otherwise tell other local users what the account stores, and an attachment's size.
// The first operation of a vault object narrows directories that are wider and removes the
// ".next" files of writes that a crash or a kill cut short.
//
// The cipher, and the file work around it, run in short-lived background workers on copies; the
// event loop only schedules and lists. The one exception is a read that cannot wait: a record of at
// most kInMemoryReadBytes whose file entry and pages are all in memory already is read and opened on
// the calling thread, which takes less time than a worker's round trip (see read()). The vault does not order its own operations: two
// writes of one name share one temporary file, so the users of a vault order their writes.
// Operations are virtual so that tests can inject faults around the real ones.
class LocalVault {
 public:
  static constexpr qint64 kMaxPlaintextBytes = 67'108'836;
  static constexpr qint64 kMaxRecordFileBytes = 67'108'864;  // the plaintext limit + 12 + 16
  // The largest record file that read() may open on the calling thread. Copying a record out of
  // memory and opening it costs about 0.3 ms per MiB here (AES-GCM in hardware); 2 MiB thus holds
  // the event loop for well under a millisecond, and for a few on a machine with a quarter of this
  // cipher speed: a small part of a frame. Larger records (attachments, checkpoints) go to a worker,
  // where a round trip is small beside their own time.
  static constexpr qint64 kInMemoryReadBytes = 2 * 1024 * 1024;

  // Where read() may take a record: `automatic` tries the calling thread first (see read()),
  // `workerOnly` always hands the file to a background worker.
  enum class ReadPath { automatic, workerOnly };
  // Reads so far that were served on the calling thread and in a worker.
  struct ReadCounts {
    qint64 inMemory = 0;
    qint64 inWorker = 0;
  };
  // What the next in-memory attempt meets after it has opened the file and taken its buffer, as if
  // the pages had left the cache in between (tests).
  enum class InMemoryFault { none, wouldBlock, shortRead };

  // `root` is the "vault-v1" directory; nothing is created until an operation runs.
  LocalVault(QString root, std::shared_ptr<platform::SecretStore> secretStore, QString accountId);
  virtual ~LocalVault() = default;
  LocalVault(const LocalVault&) = delete;
  LocalVault& operator=(const LocalVault&) = delete;

  const QString& root() const { return _root; }
  const QString& accountId() const { return _accountId; }
  // root + "/" + account hash.
  QString accountDirectory() const;
  // The file that holds the record of this name.
  QString recordPath(const QString& name) const;
  // The secure-storage entry of this account's key.
  QString keyEntryName() const;

  // A step of a write that decides what a power loss leaves behind: a temporary file's bytes
  // synced, a rename onto a record, a directory synced (after its entries changed).
  struct DurabilityStep {
    enum class Kind { fileSynced, renamed, directorySynced };
    Kind kind;
    QString path;  // the file synced, the rename's target, or the directory synced
  };
  using DurabilityObserver = std::function<void(const DurabilityStep&)>;

  // Stores the record, replacing any earlier one of that name: the sealed bytes go to a new file at
  // the record's path + ".next" (whatever stood there is removed first), are flushed and synced,
  // renamed over the record, and the directory is synced, so a reader (or a restart after a power
  // loss) sees the whole old record or the whole new one. A new account directory (and any new
  // parent) is synced into its parent before anything is stored in it.
  // FormatError "Local storage record is too large" for more than kMaxPlaintextBytes (nothing is
  // touched); FileSystemError when the files cannot be written.
  virtual QCoro::Task<void> write(QString name, QByteArray plaintext);
  // One record of a series write.
  struct RecordWrite {
    QString name;
    QByteArray plaintext;
  };
  // Stores the records in one step of the record chain and one background job, with what a
  // sequence of write() calls in this order guarantees: after a stop, a power loss or a failure at
  // any point each record is whole, old or new, and never new while a record before it is still
  // old. Every sealed file is synced before the first rename (the files side by side, so that the
  // device commits them together); then each rename is followed by a directory sync before the
  // next one, because only ordered journaling file systems keep renames in their order without
  // one (ext2, ext4 without a journal, vfat and exfat do not). The series thus waits for the
  // device once for the files and once per record for the directory, instead of twice per record.
  // Fails as write() fails; nothing is touched when any record is too large. A double that fakes
  // write() overrides this with writeSeriesOneByOne.
  virtual QCoro::Task<void> writeSeries(QList<RecordWrite> records);
  // The plaintext, or none when no record of that name exists (no key is loaded then).
  // Once the key is loaded, a record file of at most kInMemoryReadBytes is first tried on the
  // calling thread without waiting for anything: its name must resolve from the kernel's cache of
  // file entries and all its pages must be in memory (Linux: openat2 with RESOLVE_CACHED, then
  // preadv2 with RWF_NOWAIT, or, on file systems without that flag, mincore over a mapping). When
  // any of that would wait or is not there, the attempt is dropped whole and a background worker
  // reads the file from the start; a missing record always goes that way too, as does every read
  // before the key is loaded. Either way the result and the errors are the same:
  // FormatError "Local storage record is too large" for a file over kMaxRecordFileBytes;
  // ArgumentError for a file shorter than 28 bytes; crypto::AuthenticationError for a wrong key,
  // a changed byte, or a file of another record or account; FileSystemError "Could not read local
  // storage record" when anything but a regular file stands in the record's place (a directory,
  // a FIFO, a device, a socket, or a symbolic link, which is not followed). Record files are opened
  // without blocking, so nothing in a record's place can hold the account's operations.
  virtual QCoro::Task<std::optional<QByteArray>> read(QString name);
  // The plaintexts of the records named, in order, up to the first that does not exist: what
  // read() gives for each (and fails as it fails), in one step of the record chain and one
  // background job instead of one of each per record. No key is loaded when the first is missing.
  // A double that fakes read() overrides this with readSeriesOneByOne.
  virtual QCoro::Task<QList<QByteArray>> readSeries(QStringList names);
  // Removes the record; an absent record is no error.
  virtual QCoro::Task<void> delete_(QString name);
  // Removes the records named, in one step of the record chain and one background job, and syncs
  // the directory once afterwards, so that the removals are on disk before anything written later
  // (a journal head that forgets them). Gives the names whose file was there. Fails at the first
  // file that cannot be removed (FileSystemError); those before it stay removed. A double that
  // fakes delete_() overrides this with deleteSeriesOneByOne.
  virtual QCoro::Task<QStringList> deleteSeries(QStringList names);
  // For each name, whether anything stands at its record file (no key is loaded, nothing is read).
  virtual QCoro::Task<QList<bool>> contains(QStringList names);
  // Keeps a record that cannot be read out of the way without losing it: whatever stands at its
  // file (damaged bytes, a FIFO, a directory) is renamed to "<file>.damaged" (or ".damaged-2" and
  // so on), never replaced or deleted, and the record then counts as absent. Nothing there: nothing
  // happens. FileSystemError when the rename fails.
  virtual QCoro::Task<void> setAside(QString name);
  // The total size of the regular files directly inside the account directory, temporary ".next"
  // files included; links are not followed and subdirectories not entered.
  virtual QCoro::Task<qint64> measureBytes();

  // Called on a background thread after each durability step of the writes that start later
  // (tests check their order). The observer must be thread-safe.
  void setDurabilityObserver(DurabilityObserver observer) {
    _durabilityObserver = std::make_shared<const DurabilityObserver>(std::move(observer));
  }

  void setReadPath(ReadPath path) { _readPath = path; }
  ReadCounts readCounts() const { return _readCounts; }
  void setNextInMemoryFault(InMemoryFault fault) { _nextInMemoryFault = fault; }

 protected:
  // readSeries through read(), one record at a time.
  QCoro::Task<QList<QByteArray>> readSeriesOneByOne(QStringList names);
  // writeSeries through write(), one record at a time.
  QCoro::Task<void> writeSeriesOneByOne(QList<RecordWrite> records);
  // deleteSeries through delete_(), one record at a time; which were there is told by the files.
  QCoro::Task<QStringList> deleteSeriesOneByOne(QStringList names);

 private:
  // The sealed record file when it could be read on this thread without waiting for anything;
  // none otherwise, with nothing kept.
  std::optional<QByteArray> readInMemory(const QString& path);
  // The key: loaded once per vault object and shared by concurrent first uses; a failed load is
  // forgotten so that the next operation loads again.
  QCoro::Task<QByteArray> encryptionKey();
  QByteArray associatedData(const QString& name) const;

  QString _root;
  std::shared_ptr<platform::SecretStore> _secretStore;
  QString _accountId;
  QString _accountHash;
  async::SharedFuture<QByteArray> _key;  // invalid until first needed
  QByteArray _loadedKey;                 // the key once a load succeeded; empty before
  ReadPath _readPath = ReadPath::automatic;
  ReadCounts _readCounts;
  InMemoryFault _nextInMemoryFault = InMemoryFault::none;
  // What the next job does for the account directory besides its own work (see vault_files.h):
  // the first job narrows the directories to their owner, the first with the key removes what
  // interrupted writes left.
  vault_files::AccountUpkeep upkeep(bool keyed);
  bool _narrowed = false;
  bool _swept = false;
  std::shared_ptr<const DurabilityObserver> _durabilityObserver;  // none: nobody watches
  async::LifetimeGuard _lifetime;        // last, so it goes stale first
};

// The last non-empty segment of a file or directory path ("a/b/" gives "b"); empty for none.
QString fileSystemEntityName(const QString& path);

}  // namespace velmo::storage
