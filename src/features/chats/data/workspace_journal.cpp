#include "features/chats/data/workspace_journal.h"

#include <algorithm>

#include <QHash>
#include <QSet>

#include "core/async/worker.h"
#include "core/errors/errors.h"
#include "core/json/json.h"
#include "features/chats/data/workspace_codec.h"
#include "features/chats/domain/workspace_transaction.h"

namespace velmo::chats {
namespace {

using json::Json;

const QString kInvalidHead = QStringLiteral("Invalid local workspace head");
const QString kInvalidCleanupRange = QStringLiteral("Invalid local workspace cleanup range");
const QString kMissingRecord = QStringLiteral("A committed local workspace record is missing");
const QString kMissingHead = QStringLiteral("The local workspace head is missing");

// An integer field of the head, or none when it is missing or not a JSON integer.
std::optional<qint64> integerField(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
    return std::nullopt;
  }
  return it->get<std::int64_t>();
}

// Whether the journal can have written these numbers (see kMaxRecordNumber). The differences
// cannot overflow once both numbers are known to lie in [0, kMaxRecordNumber].
bool isPossibleHead(qint64 checkpoint, qint64 latest, qint64 bytes) {
  if (checkpoint < 0 || latest < checkpoint || latest > WorkspaceJournal::kMaxRecordNumber || bytes < 0) return false;
  const qint64 pending = latest - checkpoint;
  return pending <= WorkspaceJournal::kMaxPendingTransactions &&
         bytes <= pending * storage::LocalVault::kMaxPlaintextBytes;
}

// The most records a delta coded on the calling thread holds: even at the longest message texts
// that stays well under a frame.
constexpr qsizetype kInlineDeltaRecords = 8;

qsizetype recordCount(const WorkspaceDelta& delta) {
  return delta.chats.size() + delta.messages.size() + delta.deleted.size() + delta.contacts.size() +
         delta.groups.size() + delta.operations.size() + delta.readCursors.size() + delta.removedHistories.size();
}

bool isPossibleCleanup(qint64 from, qint64 through, qint64 checkpoint) {
  return from >= 0 && from < checkpoint && through == checkpoint &&
         through - from <= WorkspaceJournal::kMaxPendingTransactions;
}

// Drops the entries whose record belongs to the chat (one pass, keeping the order).
template <typename T>
void removeChatRecords(OrderedMap<QString, std::shared_ptr<const T>>& map, const QString& chatId) {
  bool any = false;
  for (const auto& [key, record] : map) {
    if (record->chatId() == chatId) {
      any = true;
      break;
    }
  }
  if (!any) return;
  OrderedMap<QString, std::shared_ptr<const T>> kept;
  for (const auto& [key, record] : map) {
    if (record->chatId() != chatId) kept.insert(key, record);
  }
  map = std::move(kept);
}

template <typename T, typename KeyFn>
OrderedMap<QString, std::shared_ptr<const T>> keyed(const QList<std::shared_ptr<const T>>& records, KeyFn&& keyOf) {
  OrderedMap<QString, std::shared_ptr<const T>> map;
  for (const auto& record : records) map.insert(keyOf(*record), record);
  return map;
}

template <typename T>
QList<std::shared_ptr<const T>> valuesOf(const OrderedMap<QString, std::shared_ptr<const T>>& map) {
  QList<std::shared_ptr<const T>> values;
  values.reserve(map.size());
  for (const auto& [key, record] : map) values.append(record);
  return values;
}

class WorkspaceReplay {
 public:
  explicit WorkspaceReplay(const WorkspaceArchive& archive)
      : _chats(keyed(archive.chats, [](const ChatSummary& c) { return c.id(); })),
        _messages(keyed(archive.messages, [](const ChatMessage& m) { return messageRecordKey(m.chatId(), m.id()); })),
        _deleted(keyed(archive.deleted, [](const DeletedMessage& d) { return messageRecordKey(d.chatId(), d.id()); })),
        _contacts(keyed(archive.contacts, [](const ContactProfile& c) { return c.id(); })),
        _groups(keyed(archive.groups, [](const ChatGroup& g) { return g.chatId(); })),
        _readCursors(archive.readCursors),
        _operations(keyed(archive.operations, [](const PendingMessageOperation& o) { return o.id(); })) {}

  void apply(const WorkspaceDelta& delta) {
    for (const QString& chatId : delta.removedHistories) {
      removeChatRecords(_messages, chatId);
      removeChatRecords(_deleted, chatId);
      _readCursors.remove(chatId);
    }
    applyRecordChanges(_chats, delta.chats);
    applyRecordChanges(_messages, delta.messages);
    applyRecordChanges(_deleted, delta.deleted);
    applyRecordChanges(_contacts, delta.contacts);
    applyRecordChanges(_groups, delta.groups);
    applyRecordChanges(_readCursors, delta.readCursors);
    applyRecordChanges(_operations, delta.operations);
  }

  WorkspaceArchive archive() const {
    WorkspaceArchive archive;
    archive.chats = valuesOf(_chats);
    archive.messages = valuesOf(_messages);
    std::stable_sort(archive.messages.begin(), archive.messages.end(), newerThan);
    archive.deleted = valuesOf(_deleted);
    archive.contacts = valuesOf(_contacts);
    archive.groups = valuesOf(_groups);
    archive.operations = valuesOf(_operations);
    archive.readCursors = _readCursors;
    return archive;
  }

 private:
  OrderedMap<QString, ChatSummaryPtr> _chats;
  OrderedMap<QString, ChatMessagePtr> _messages;
  OrderedMap<QString, DeletedMessagePtr> _deleted;
  OrderedMap<QString, ContactProfilePtr> _contacts;
  OrderedMap<QString, ChatGroupPtr> _groups;
  OrderedMap<QString, ChatReadCursorPtr> _readCursors;
  OrderedMap<QString, PendingMessageOperationPtr> _operations;
};

// The checkpoint's messages strictly newest first, or none when two of them stand in the same
// place. A list stored newest first (as this program writes it) is taken as it is, one stored
// oldest first is turned round, and any other is sorted.
std::optional<QList<ChatMessagePtr>> strictlyNewestFirst(QList<ChatMessagePtr> messages) {
  const auto strictly = [&messages](auto&& before) {
    for (qsizetype i = 1; i < messages.size(); ++i) {
      if (!before(messages[i - 1], messages[i])) return false;
    }
    return true;
  };
  if (strictly(newerThan)) return messages;
  const auto olderThan = [](const ChatMessagePtr& a, const ChatMessagePtr& b) { return newerThan(b, a); };
  if (strictly(olderThan)) {
    std::reverse(messages.begin(), messages.end());
    return messages;
  }
  std::sort(messages.begin(), messages.end(), newerThan);
  if (!strictly(newerThan)) return std::nullopt;
  return messages;
}

// The replay for what this program writes, without keying every message: a checkpoint in which
// no two messages stand in the same place (so each is there once) and transactions whose message
// keys name their records. The checkpoint's list is put newest first, kept and filtered, and the
// few messages the transactions wrote are merged into it; keying a hundred thousand messages,
// copying them back out and sorting them again would cost more than everything else of the
// replay. The result is exactly the general replay's: with no two messages in the same place, the
// order is the only one there is. None when the records are not of that kind; the general replay
// runs then.
std::optional<WorkspaceArchive> replayWrittenWorkspace(WorkspaceArchive checkpoint,
                                                       const QList<WorkspaceDelta>& transactions) {
  std::optional<QList<ChatMessagePtr>> ordered = strictlyNewestFirst(std::move(checkpoint.messages));
  if (!ordered) return std::nullopt;
  const QList<ChatMessagePtr> stored = std::move(*ordered);
  // The final record of every key the transactions wrote (null: removed), and the chats whose
  // stored histories were dropped.
  QHash<QString, ChatMessagePtr> written;
  QSet<QString> dropped;
  for (const WorkspaceDelta& delta : transactions) {
    for (const QString& chatId : delta.removedHistories) {
      dropped.insert(chatId);
      for (auto it = written.begin(); it != written.end(); ++it) {
        if (*it && (*it)->chatId() == chatId) *it = nullptr;
      }
    }
    for (const auto& [key, message] : delta.messages) {
      if (message && key != messageRecordKey(message->chatId(), message->id())) return std::nullopt;
      written.insert(key, message);
    }
  }
  // Which stored ids a written key can name (a chat id may hold NUL too): only those stored
  // messages build their key to be compared.
  QSet<QString> writtenIds;
  for (auto it = written.cbegin(); it != written.cend(); ++it) {
    for (qsizetype at = it.key().indexOf(QChar(u'\0')); at >= 0; at = it.key().indexOf(QChar(u'\0'), at + 1)) {
      writtenIds.insert(it.key().mid(at + 1));
    }
  }
  QList<ChatMessagePtr> kept;
  if (dropped.isEmpty() && written.isEmpty()) {
    kept = stored;
  } else {
    kept.reserve(stored.size());
    for (const ChatMessagePtr& message : stored) {
      if (dropped.contains(message->chatId())) continue;
      if (writtenIds.contains(message->id()) && written.contains(messageRecordKey(message->chatId(), message->id()))) {
        continue;
      }
      kept.append(message);
    }
  }
  QList<ChatMessagePtr> added;
  for (const ChatMessagePtr& message : std::as_const(written)) {
    if (message) added.append(message);
  }
  std::sort(added.begin(), added.end(), newerThan);
  QList<ChatMessagePtr> messages;
  messages.resize(kept.size() + added.size());
  std::merge(kept.cbegin(), kept.cend(), added.cbegin(), added.cend(), messages.begin(), newerThan);
  for (qsizetype i = 1; i < messages.size(); ++i) {
    if (!newerThan(messages[i - 1], messages[i])) return std::nullopt;
  }
  // Indexed here, which also finds a message stored twice (at two times): the general replay keeps
  // only one of those.
  auto histories = std::make_shared<const MessageHistories>(MessageHistories::fromMessages(messages));
  qsizetype indexed = 0;
  histories->forEach([&](const QString&, const MessageHistory& history) { indexed += history.size(); });
  if (indexed != messages.size()) return std::nullopt;

  checkpoint.messages.clear();
  WorkspaceReplay replay(checkpoint);
  for (const WorkspaceDelta& delta : transactions) replay.apply(delta);
  WorkspaceArchive archive = replay.archive();
  archive.messages = std::move(messages);
  archive.histories = std::move(histories);
  return archive;
}

}  // namespace

WorkspaceArchive replayWorkspace(const WorkspaceArchive& checkpoint, const QList<WorkspaceDelta>& transactions) {
  WorkspaceReplay replay(checkpoint);
  for (const WorkspaceDelta& delta : transactions) replay.apply(delta);
  return replay.archive();
}

QString WorkspaceJournal::checkpointRecord(qint64 number) {
  return QStringLiteral("workspace:v2:checkpoint:") + QString::number(number);
}

QString WorkspaceJournal::transactionRecord(qint64 number) {
  return QStringLiteral("workspace:v2:transaction:") + QString::number(number);
}

namespace {

QCoro::Task<void> runInBackground(std::function<void()> job) { co_await async::runInWorker(std::move(job)); }

}  // namespace

WorkspaceJournal::WorkspaceJournal(std::shared_ptr<storage::LocalVault> vault, Worker worker)
    : _vault(std::move(vault)), _worker(worker ? std::move(worker) : Worker(runInBackground)) {}

QCoro::Task<WorkspaceArchive> WorkspaceJournal::runRestoreJob(std::function<WorkspaceArchive()> job, Stage stage) {
  auto result = std::make_shared<std::optional<WorkspaceArchive>>();
  std::function<void()> run = [result, job = std::move(job), stage = std::move(stage)] {
    WorkspaceArchive archive = job();
    if (stage) stage(archive);
    result->emplace(std::move(archive));
  };
  co_await _worker(std::move(run));
  WorkspaceArchive archive = std::move(**result);
  co_return archive;
}

bool WorkspaceJournal::compactionDue() const {
  return _latest - _checkpoint.value_or(0) >= kCompactionTransactions || _bytes >= kCompactionBytes;
}

bool WorkspaceJournal::needsMaintenance() const { return compactionDue() || _cleanup.has_value(); }

namespace {

QByteArray encodeHead(qint64 checkpoint, qint64 latest, qint64 bytes, const std::optional<WorkspaceJournal::Cleanup>& cleanup) {
  Json cleanupValue;
  if (cleanup) {
    cleanupValue = Json::object();
    cleanupValue["checkpoint"] = cleanup->checkpoint;
    cleanupValue["through"] = cleanup->through;
  }
  Json head = Json::object();
  head["version"] = 2;
  head["checkpoint"] = checkpoint;
  head["latest"] = latest;
  head["bytes"] = bytes;
  head["cleanup"] = std::move(cleanupValue);
  return json::encode(head);
}

}  // namespace

QCoro::Task<void> WorkspaceJournal::writeHead(qint64 checkpoint, qint64 latest, qint64 bytes,
                                              std::optional<Cleanup> cleanup) {
  co_await _vault->write(kHeadRecord, encodeHead(checkpoint, latest, bytes, cleanup));
}

QCoro::Task<void> WorkspaceJournal::createBaseline(WorkspaceArchive archive) {
  if (_checkpoint) co_return;
  const QByteArray bytes = co_await WorkspaceCodec::encodeArchiveInWorker(std::move(archive));
  co_await _vault->write(checkpointRecord(0), bytes);
  co_await writeHead(0, 0, 0, std::nullopt);
  _checkpoint = 0;
}

QCoro::Task<void> WorkspaceJournal::commit(WorkspaceDelta delta) {
  if (!_checkpoint) throw StateError(QStringLiteral("A workspace checkpoint must exist before committing"));
  if (delta.isEmpty()) co_return;
  // Never write a head that a restore would refuse as damaged.
  if (_latest >= kMaxRecordNumber || _latest - *_checkpoint >= kMaxPendingTransactions) {
    throw StateError(QStringLiteral("The local workspace journal must be compacted first"));
  }
  // A delta of a few records (a send, an edit, a reaction) is coded here: that is quicker than
  // handing it to a worker and waiting for the worker's turn. Larger ones go to a worker.
  QByteArray bytes;
  if (recordCount(delta) <= kInlineDeltaRecords) {
    bytes = WorkspaceCodec::encodeDelta(delta);
  } else {
    QByteArray encoded = co_await WorkspaceCodec::encodeDeltaInWorker(std::move(delta));
    bytes = std::move(encoded);
  }
  const qint64 number = _latest + 1;
  // The record before the head, in one series: a head never counts a transaction that is not on
  // disk, and the send waits for the device once, not once per record.
  QList<storage::LocalVault::RecordWrite> records;
  records.append({transactionRecord(number), bytes});
  records.append({kHeadRecord, encodeHead(*_checkpoint, number, _bytes + bytes.size(), _cleanup)});
  co_await _vault->writeSeries(std::move(records));
  _latest = number;
  _bytes += bytes.size();
}

QCoro::Task<void> WorkspaceJournal::compact(WorkspaceArchive archive) {
  co_await cleanObsoleteRecordsSafely();
  if (_cleanup || !compactionDue()) co_return;
  const Cleanup cleanup{_checkpoint.value_or(0), _latest};
  const qint64 number = _latest;
  const QByteArray bytes = co_await WorkspaceCodec::encodeArchiveInWorker(std::move(archive));
  // A checkpoint without its head is ignored by the next restore: the old one stays current.
  co_await _vault->write(checkpointRecord(number), bytes);
  co_await writeHead(number, number, 0, cleanup);
  _checkpoint = number;
  _bytes = 0;
  _cleanup = cleanup;
  co_await cleanObsoleteRecordsSafely();
}

QCoro::Task<void> WorkspaceJournal::cleanObsoleteRecordsSafely() {
  if (!_cleanup) co_return;
  try {
    const Cleanup cleanup = *_cleanup;
    QStringList names{checkpointRecord(cleanup.checkpoint)};
    for (qint64 number = cleanup.checkpoint + 1; number <= cleanup.through; ++number) {
      names.append(transactionRecord(number));
    }
    // A checkpoint in between is one whose head was never written (a compaction cut short).
    for (qint64 number = cleanup.checkpoint + 1; number < cleanup.through; ++number) {
      names.append(checkpointRecord(number));
    }
    names.append(kLegacyRecord);
    // The removals reach the disk before the head that forgets them.
    co_await _vault->deleteSeries(std::move(names));
    co_await removeForgottenRecords(cleanup.checkpoint);
    co_await writeHead(_checkpoint.value_or(0), _latest, _bytes, std::nullopt);
    _cleanup.reset();
  } catch (...) {
    // Obsolete records only cost space: never fail a restore or a compaction for them.
    ErrorReporter::report(std::current_exception(), QStringLiteral("workspace cleanup"));
  }
}

QCoro::Task<void> WorkspaceJournal::removeForgottenRecords(qint64 from) {
  // Earlier generations lie below `from`, each a checkpoint and the transactions after it, which
  // a lost cleanup leaves whole. Window by window down from `from` until one holds nothing.
  for (qint64 high = from; high >= 0; high -= kForgottenRecordWindow) {
    QStringList names;
    for (qint64 number = high; number > high - kForgottenRecordWindow && number >= 0; --number) {
      names.append(transactionRecord(number));
      names.append(checkpointRecord(number));
    }
    const QStringList found = co_await _vault->deleteSeries(std::move(names));
    if (found.isEmpty()) break;
  }
}

QCoro::Task<std::optional<WorkspaceArchive>> WorkspaceJournal::restore(Stage stage) {
  const std::optional<QByteArray> headBytes = co_await _vault->read(kHeadRecord);
  if (!headBytes) {
    // A journal whose head is gone still has its records: a new baseline would write over them
    // (checkpoint 0 at once, the transactions one by one), so they are left for recovery and the
    // workspace is refused. Transaction 1 tells: every journal has it from its first commit until
    // its first compaction. A checkpoint 0 alone is no sign: a baseline whose head was never
    // written leaves it, and it holds nothing that was committed after it.
    const std::optional<QByteArray> firstTransaction = co_await _vault->read(transactionRecord(1));
    if (firstTransaction) throw FormatError(kMissingHead);
    // No journal yet: an older single-record workspace, or nothing at all. Either way the next
    // write creates the baseline.
    std::optional<QByteArray> legacy = co_await _vault->read(kLegacyRecord);
    if (!legacy) co_return std::nullopt;
    std::function<WorkspaceArchive()> decode = [bytes = std::move(*legacy)] {
      WorkspaceArchive archive = WorkspaceCodec::decodeArchive(bytes);
      archive.histories = std::make_shared<const MessageHistories>(MessageHistories::fromMessages(archive.messages));
      return archive;
    };
    WorkspaceArchive archive = co_await runRestoreJob(std::move(decode), std::move(stage));
    co_return archive;
  }

  const Json head = json::decodeObject(*headBytes);
  const auto version = integerField(head, "version");
  const auto checkpoint = integerField(head, "checkpoint");
  const auto latest = integerField(head, "latest");
  const auto bytes = integerField(head, "bytes");
  if (version != 2 || !checkpoint || !latest || !bytes || !isPossibleHead(*checkpoint, *latest, *bytes)) {
    throw FormatError(kInvalidHead);
  }
  _checkpoint = *checkpoint;
  _latest = *latest;
  _bytes = *bytes;

  const auto cleanupIt = head.find("cleanup");
  if (cleanupIt != head.end() && !cleanupIt->is_null()) {
    if (!cleanupIt->is_object()) throw FormatError(QStringLiteral("Expected an object"));
    const auto from = integerField(*cleanupIt, "checkpoint");
    const auto through = integerField(*cleanupIt, "through");
    if (!from || !through || !isPossibleCleanup(*from, *through, *checkpoint)) {
      throw FormatError(kInvalidCleanupRange);
    }
    _cleanup = Cleanup{*from, *through};
  } else {
    _cleanup.reset();
  }

  // The checkpoint and its transactions, read in series of a compaction's length: one step of the
  // vault each for a journal as this program keeps it. Nothing is reserved from the head's count:
  // a series ends at the first record missing.
  QList<QByteArray> records;
  for (qint64 number = *checkpoint; number <= *latest;) {
    QStringList names;
    for (; number <= *latest && names.size() <= kCompactionTransactions; ++number) {
      names.append(number == *checkpoint ? checkpointRecord(number) : transactionRecord(number));
    }
    const qsizetype wanted = names.size();
    QList<QByteArray> series = co_await _vault->readSeries(std::move(names));
    const bool complete = series.size() == wanted;
    records.append(std::move(series));
    if (!complete) throw FormatError(kMissingRecord);
  }
  QByteArray checkpointBytes = records.takeFirst();
  QList<QByteArray> transactions = std::move(records);
  // The head counts the bytes of the transactions it commits. Other bytes under their names are
  // records it never committed (one left by an attempt that was cut short and never acknowledged,
  // which a power loss let the head reach): refused like a missing record, never replayed.
  qint64 transactionBytes = 0;
  for (const QByteArray& transaction : transactions) transactionBytes += transaction.size();
  if (transactionBytes != *bytes) throw FormatError(kMissingRecord);

  std::function<WorkspaceArchive()> replay = [checkpointBytes = std::move(checkpointBytes),
                                               transactions = std::move(transactions)] {
    WorkspaceArchive checkpoint = WorkspaceCodec::decodeArchive(checkpointBytes);
    QList<WorkspaceDelta> deltas;
    deltas.reserve(transactions.size());
    for (const QByteArray& transaction : transactions) deltas.append(WorkspaceCodec::decodeDelta(transaction));
    if (std::optional<WorkspaceArchive> written = replayWrittenWorkspace(checkpoint, deltas)) return std::move(*written);
    WorkspaceArchive archive = replayWorkspace(checkpoint, deltas);
    // Indexed here too, so that the engine's side of the restore is one step per chat.
    archive.histories = std::make_shared<const MessageHistories>(MessageHistories::fromMessages(archive.messages));
    return archive;
  };
  WorkspaceArchive archive = co_await runRestoreJob(std::move(replay), std::move(stage));
  co_await cleanObsoleteRecordsSafely();
  co_return archive;
}

}  // namespace velmo::chats
