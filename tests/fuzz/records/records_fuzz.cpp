// Stored records from any bytes: a workspace journal restored from an in-memory vault that serves
// the input's records, and each record decoded directly as an archive, a delta and a drafts record.
// Only the documented errors escape; whatever is read encodes and decodes back to itself; a damaged
// head never starts more reads or deletes than the journal could have written records.

#include "core/errors/errors.h"
#include "core/storage/local_vault.h"
#include "features/chats/data/draft_store.h"
#include "features/chats/data/workspace_codec.h"
#include "features/chats/data/workspace_journal.h"
#include "fuzz/replay/fuzz_check.h"
#include "records_input.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <cstdint>

namespace {

using velmo::ArgumentError;
using velmo::FormatError;
using velmo::chats::LocalDraftStore;
using velmo::chats::WorkspaceCodec;
using velmo::chats::WorkspaceJournal;

// Serves the input's records by kind, in the order a restore reads them; writes and deletes only
// count. Nothing touches the file system.
class ScriptedVault final : public velmo::storage::LocalVault {
 public:
  explicit ScriptedVault(QList<QByteArray> records)
      : LocalVault(QStringLiteral("/nonexistent/vault-v1"), nullptr, QStringLiteral("fuzz@example.com")),
        _records(std::move(records)) {}

  int reads = 0;
  int deletes = 0;

  QCoro::Task<void> write(QString, QByteArray) override { co_return; }
  QCoro::Task<void> writeSeries(QList<RecordWrite>) override { co_return; }
  QCoro::Task<std::optional<QByteArray>> read(QString name) override {
    ++reads;
    co_return recordFor(name);
  }
  QCoro::Task<QList<QByteArray>> readSeries(QStringList names) override {
    co_return co_await readSeriesOneByOne(std::move(names));
  }
  QCoro::Task<void> delete_(QString) override {
    ++deletes;
    co_return;
  }
  QCoro::Task<QStringList> deleteSeries(QStringList names) override {
    deletes += int(names.size());
    co_return QStringList();  // nothing was there: a cleanup looks no further down
  }
  QCoro::Task<QList<bool>> contains(QStringList names) override { co_return QList<bool>(names.size(), false); }
  QCoro::Task<void> setAside(QString) override { co_return; }
  QCoro::Task<qint64> measureBytes() override { co_return 0; }

 private:
  std::optional<QByteArray> recordFor(const QString& name) {
    qsizetype index = -1;
    if (name == WorkspaceJournal::kHeadRecord) {
      // An empty first record stands for no head: the legacy path.
      if (_records.first().isEmpty()) return std::nullopt;
      index = 0;
    } else if (name == WorkspaceJournal::kLegacyRecord || name.startsWith(QLatin1String("workspace:v2:checkpoint:"))) {
      index = 1;
    } else if (name.startsWith(QLatin1String("workspace:v2:transaction:"))) {
      index = _nextTransaction++;
    }
    if (index < 0 || index >= _records.size()) return std::nullopt;
    return _records[index];
  }

  QList<QByteArray> _records;
  qsizetype _nextTransaction = 2;
};

template <typename Fn>
bool refusedAsDocumented(Fn&& action) {
  try {
    action();
    return false;
  } catch (const FormatError&) {
  } catch (const ArgumentError&) {
  }
  return true;
}

void checkRestore(const QList<QByteArray>& records) {
  auto vault = std::make_shared<ScriptedVault>(records);
  WorkspaceJournal journal(vault);
  std::optional<velmo::chats::WorkspaceArchive> archive;
  const bool refused = refusedAsDocumented([&] { archive = velmo::test::await(journal.restore()); });
  // Head, checkpoint, then at most one read past the transactions the input holds; without a head,
  // the head, the first transaction (whose presence refuses the journal) and the legacy record.
  VELMO_FUZZ_CHECK(vault->reads <= std::max<qsizetype>(records.size() + 1, 3));
  // A cleanup deletes the old checkpoint, its transactions, the checkpoints between them and the
  // legacy record, then looks at one window of numbers below them.
  VELMO_FUZZ_CHECK(vault->deletes <=
                   2 * WorkspaceJournal::kMaxPendingTransactions + 2 * WorkspaceJournal::kForgottenRecordWindow + 2);
  if (refused || !archive) return;
  const QByteArray encoded = WorkspaceCodec::encodeArchive(*archive);
  VELMO_FUZZ_CHECK(WorkspaceCodec::encodeArchive(WorkspaceCodec::decodeArchive(encoded)) == encoded);
}

void checkRecord(const QByteArray& record) {
  // A record is read as a whole: bytes behind a NUL are never ignored.
  const bool hasNul = record.contains('\0');
  velmo::chats::WorkspaceArchive archive;
  if (!refusedAsDocumented([&] { archive = WorkspaceCodec::decodeArchive(record); })) {
    VELMO_FUZZ_CHECK(!hasNul);
    const QByteArray encoded = WorkspaceCodec::encodeArchive(archive);
    VELMO_FUZZ_CHECK(WorkspaceCodec::encodeArchive(WorkspaceCodec::decodeArchive(encoded)) == encoded);
  }
  velmo::chats::WorkspaceDelta delta;
  if (!refusedAsDocumented([&] { delta = WorkspaceCodec::decodeDelta(record); })) {
    VELMO_FUZZ_CHECK(!hasNul);
    const QByteArray encoded = WorkspaceCodec::encodeDelta(delta);
    VELMO_FUZZ_CHECK(WorkspaceCodec::encodeDelta(WorkspaceCodec::decodeDelta(encoded)) == encoded);
  }
  velmo::chats::DraftMap drafts;
  if (!refusedAsDocumented([&] { drafts = LocalDraftStore::decodeDrafts(record); })) {
    VELMO_FUZZ_CHECK(!hasNul);
    const QByteArray encoded = LocalDraftStore::encodeDrafts(drafts);
    VELMO_FUZZ_CHECK(LocalDraftStore::encodeDrafts(LocalDraftStore::decodeDrafts(encoded)) == encoded);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The restore awaits background workers: it needs an application object and its event loop.
  static QCoreApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QList<QByteArray> records =
      velmo::fuzz::splitRecords(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
  checkRestore(records);
  for (const QByteArray& record : records) checkRecord(record);
  return 0;
}
