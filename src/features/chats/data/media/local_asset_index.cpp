#include "features/chats/data/media/local_asset_index.h"

#include "core/async/worker.h"
#include "core/crypto/crypto.h"
#include "core/errors/errors.h"
#include "core/json/flat_json.h"
#include "core/json/json.h"

#include <algorithm>

#include <exception>
#include <optional>
#include <utility>

namespace velmo::chats {

bool isAssetId(const QString& text) {
  if (text.size() != 24) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'))) return false;
  }
  return true;
}

QString newAssetId() {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Each byte is uniform, so its low four bits are one uniform draw in 0..15.
  const QByteArray random = crypto::secureRandomBytes(24);
  QString id(24, Qt::Uninitialized);
  for (qsizetype i = 0; i < 24; ++i) id[i] = QLatin1Char(kDigits[quint8(random[i]) & 0x0f]);
  return id;
}

QString assetRecordName(const QString& assetId) { return QStringLiteral("asset:") + assetId; }

QStringList assetIdsOf(const MessageAttachment& attachment) {
  QStringList ids;
  if (attachment.localId()) ids.append(*attachment.localId());
  if (attachment.thumbnailId() && !ids.contains(*attachment.thumbnailId())) ids.append(*attachment.thumbnailId());
  return ids;
}

namespace detail {

struct AssetIndexState {
  storage::PendingVault vault;
  std::shared_ptr<const Clock> clock;
  AssetReservations reservations;
  QSet<QString> pending;
  QHash<QString, std::weak_ptr<const MessageAttachment>> owners;
  bool loaded = false;
  qint64 changes = 0;           // change records in the vault, numbered 1..changes
  bool rebuildPending = false;  // the mark of a rebuilt index is in the vault
  async::SerialChain chain;

  bool isStaged(const QString& id) const {
    if (pending.contains(id)) return true;
    const auto owner = owners.constFind(id);
    return owner != owners.cend() && !owner->expired();
  }
};

}  // namespace detail

namespace {

using Core = std::shared_ptr<detail::AssetIndexState>;
using VaultPtr = std::shared_ptr<storage::LocalVault>;

const QString kInvalidIndex = QStringLiteral("Invalid local asset index");

[[noreturn]] void invalidIndex() { throw FormatError(kInvalidIndex); }

// Whether reading a record failed because of what stands in its place (bytes that do not open or
// decode, a file too short or too long, a FIFO or a directory), rather than because the account
// cannot be read at all (no key, a secure storage that fails) or the vault went away.
bool isRecordDamage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const crypto::AuthenticationError&) {
    return true;
  } catch (const ArgumentError&) {
    return true;  // shorter than a sealed record
  } catch (const FormatError& format) {
    return format.message() != QLatin1String("Local storage key is unavailable");
  } catch (const FileSystemError& files) {
    return files.message() == QLatin1String("Could not read local storage record");
  } catch (...) {
  }
  return false;
}

// What the vault holds of the index, decoded.
struct StoredIndex {
  AssetReservations reservations;
  qint64 changes = 0;
  bool rebuildPending = false;
};

// The full record and every change record after it, in order, up to the first number missing.
QCoro::Task<StoredIndex> readIndex(VaultPtr vault) {
  std::optional<QByteArray> full = co_await vault->read(LocalAssetIndex::kRecord);
  QList<QByteArray> changes;
  for (qint64 first = 1;; first += LocalAssetIndex::kFoldChanges) {
    QStringList names;
    for (qint64 n = first; n < first + LocalAssetIndex::kFoldChanges; ++n) names.append(LocalAssetIndex::changeRecord(n));
    QList<QByteArray> series = co_await vault->readSeries(std::move(names));
    const bool complete = series.size() == LocalAssetIndex::kFoldChanges;
    changes.append(std::move(series));
    if (!complete) break;
  }
  QStringList mark{LocalAssetIndex::kRebuildRecord};  // named: GCC 12 and braced lists in co_await
  const QList<bool> marked = co_await vault->contains(std::move(mark));
  auto decode = [full = std::move(full), changes] {
    AssetReservations reservations;
    if (full) reservations = LocalAssetIndex::decodeAssets(*full);
    for (const QByteArray& change : changes) LocalAssetIndex::apply(reservations, LocalAssetIndex::decodeChange(change));
    return reservations;
  };
  StoredIndex stored;
  stored.reservations = co_await async::runInWorker(std::move(decode));
  stored.changes = changes.size();
  stored.rebuildPending = marked.value(0);
  co_return stored;
}

// One record read and decoded, or none when it is absent; a damaged one is set aside and counts
// as read (`setAside` true). Errors that are no damage of the record pass on.
template <typename T, typename Decode>
QCoro::Task<std::optional<T>> readOrSetAside(VaultPtr vault, QString name, Decode decode, bool* setAside,
                                             bool* absent) {
  std::exception_ptr failure;
  std::optional<T> value;
  try {
    const std::optional<QByteArray> bytes = co_await vault->read(name);
    if (!bytes) {
      *absent = true;
      co_return std::nullopt;
    }
    value = decode(*bytes);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!isRecordDamage(failure)) std::rethrow_exception(failure);
    co_await vault->setAside(name);
    *setAside = true;
  }
  co_return value;
}

// The index rebuilt from what can still be read after `damage` (see the class comment).
QCoro::Task<StoredIndex> rebuild(VaultPtr vault, std::exception_ptr damage) {
  ErrorReporter::report(damage, QStringLiteral("asset index rebuild"));
  // The mark first: whatever stops the rebuild from here on, the referenced assets are added later.
  co_await vault->write(LocalAssetIndex::kRebuildRecord, QByteArray(R"({"version":1})"));
  StoredIndex stored;
  bool setAside = false;
  bool absent = false;
  const auto decodeFull = [](const QByteArray& bytes) { return LocalAssetIndex::decodeAssets(bytes); };
  std::optional<AssetReservations> full =
      co_await readOrSetAside<AssetReservations>(vault, LocalAssetIndex::kRecord, decodeFull, &setAside, &absent);
  if (full) stored.reservations = std::move(*full);
  qint64 number = 0;
  const auto decodeChange = [](const QByteArray& bytes) { return LocalAssetIndex::decodeChange(bytes); };
  for (;;) {
    absent = false;
    const QString name = LocalAssetIndex::changeRecord(number + 1);
    std::optional<AssetIndexChange> change =
        co_await readOrSetAside<AssetIndexChange>(vault, name, decodeChange, &setAside, &absent);
    if (absent) break;
    ++number;
    if (change) LocalAssetIndex::apply(stored.reservations, *change);
  }
  auto encode = [copy = stored.reservations] { return LocalAssetIndex::encodeAssets(copy); };
  QByteArray bytes = co_await async::runInWorker(std::move(encode));
  co_await vault->write(LocalAssetIndex::kRecord, std::move(bytes));
  QStringList folded;
  for (qint64 n = number; n >= 1; --n) folded.append(LocalAssetIndex::changeRecord(n));
  co_await vault->deleteSeries(std::move(folded));
  stored.changes = 0;
  stored.rebuildPending = true;
  co_return stored;
}

// Reads the index once per index object; a failed read is tried again by the next operation.
QCoro::Task<void> load(Core core) {
  if (core->loaded) co_return;
  const VaultPtr vault = co_await core->vault.get();
  std::optional<StoredIndex> stored;
  std::exception_ptr failure;
  try {
    stored = co_await readIndex(vault);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!isRecordDamage(failure)) std::rethrow_exception(failure);
    stored = co_await rebuild(vault, failure);
  }
  for (const auto& [id, reserved] : stored->reservations) core->reservations.insert(id, reserved);
  core->changes = stored->changes;
  core->rebuildPending = stored->rebuildPending;
  core->loaded = true;
}

// Writes the whole index as the full record, then removes the change records it holds (the last
// first: one cut short leaves the first ones, which a load reads and applies again to the same end).
QCoro::Task<void> fold(Core core) {
  auto encode = [copy = core->reservations] { return LocalAssetIndex::encodeAssets(copy); };
  QByteArray bytes = co_await async::runInWorker(std::move(encode));
  const VaultPtr vault = co_await core->vault.get();
  co_await vault->write(LocalAssetIndex::kRecord, std::move(bytes));
  QStringList folded;
  for (qint64 n = core->changes; n >= 1; --n) folded.append(LocalAssetIndex::changeRecord(n));
  // New changes start at 1 again whatever happens below, so a load always finds them: one that
  // stayed behind only repeats what the full record already holds.
  core->changes = 0;
  std::exception_ptr failure;
  try {
    co_await vault->deleteSeries(std::move(folded));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) ErrorReporter::report(failure, QStringLiteral("asset index fold"));
}

// Writes the change as the next change record, or folds when the changes are due.
QCoro::Task<void> record(Core core, AssetIndexChange change) {
  const qint64 number = core->changes + 1;
  if (number > LocalAssetIndex::foldThreshold(core->reservations.size())) {
    co_await fold(core);
    co_return;
  }
  // A few dozen bytes: coded here.
  QByteArray bytes = LocalAssetIndex::encodeChange(change);
  const VaultPtr vault = co_await core->vault.get();
  co_await vault->write(LocalAssetIndex::changeRecord(number), std::move(bytes));
  core->changes = number;
}

// Deletes each asset's record and forgets it, in order; a failed deletion stops there, and the
// ids handled before it stay forgotten in memory while nothing is recorded (a later collection
// finds the rest again). One record of the change after all, or a fold (`fold`).
QCoro::Task<void> remove(Core core, QStringList ids, bool foldAfter = false) {
  const VaultPtr vault = co_await core->vault.get();
  QSet<QString> deleted;
  std::exception_ptr failure;
  try {
    for (const QString& id : std::as_const(ids)) {
      co_await vault->delete_(assetRecordName(id));
      deleted.insert(id);
      core->pending.remove(id);
      core->owners.remove(id);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // In one pass: a collection may drop thousands, and each removal from the ordered map alone
  // moves every entry after it.
  if (!deleted.isEmpty()) {
    AssetReservations kept;
    for (const auto& [id, reserved] : core->reservations) {
      if (!deleted.contains(id)) kept.insert(id, reserved);
    }
    core->reservations = std::move(kept);
  }
  if (failure) std::rethrow_exception(failure);
  if (foldAfter) {
    co_await fold(core);
    co_return;
  }
  AssetIndexChange change;
  change.removed = std::move(ids);
  co_await record(core, std::move(change));
}

QCoro::Task<void> reserveNow(Core core, QStringList ids) {
  const DateTime now = core->clock->now().toUtc();
  AssetIndexChange change;
  for (const QString& id : std::as_const(ids)) {
    core->reservations.insert(id, now);
    core->pending.insert(id);
    change.reserved.insert(id, now);
  }
  co_await record(core, std::move(change));
}

QCoro::Task<void> releaseNow(Core core, QStringList ids, MessageAttachmentPtr owner) {
  QStringList owned;
  for (const QString& id : std::as_const(ids)) {
    const auto entry = core->owners.constFind(id);
    if (entry == core->owners.cend()) continue;
    const MessageAttachmentPtr current = entry->lock();
    if (current && current.get() == owner.get()) owned.append(id);
  }
  if (!owned.isEmpty()) co_await remove(core, std::move(owned));
}

// After a rebuild: every referenced asset whose record is in the vault is known again.
QCoro::Task<void> mergeReferences(Core core, QSet<QString> referenced) {
  QStringList missing;
  for (const QString& id : std::as_const(referenced)) {
    if (isAssetId(id) && !core->reservations.find(id)) missing.append(id);
  }
  std::sort(missing.begin(), missing.end());
  QStringList names;
  for (const QString& id : std::as_const(missing)) names.append(assetRecordName(id));
  const VaultPtr vault = co_await core->vault.get();
  const QList<bool> present = co_await vault->contains(std::move(names));
  const DateTime now = core->clock->now().toUtc();
  for (qsizetype i = 0; i < missing.size(); ++i) {
    if (present.value(i)) core->reservations.insert(missing[i], now);
  }
  co_await fold(core);
  co_await vault->delete_(LocalAssetIndex::kRebuildRecord);
  core->rebuildPending = false;
}

QCoro::Task<void> collectNow(Core core, QSet<QString> referenced) {
  if (core->rebuildPending) co_await mergeReferences(core, referenced);
  const DateTime cutoff = core->clock->now().toUtc().addMicroseconds(-LocalAssetIndex::kRetentionMicroseconds);
  QStringList unused;
  for (const auto& [id, reserved] : core->reservations) {
    if (!(reserved < cutoff)) continue;
    if (referenced.contains(id) || core->isStaged(id)) continue;
    unused.append(id);
  }
  if (!unused.isEmpty()) co_await remove(core, std::move(unused), true);
}

template <typename Action>
QCoro::Task<void> loadThen(Core core, Action action) {
  co_await load(core);
  co_await action();
}

// Runs `action` (a callable returning a task) on the index's chain after the record is loaded.
template <typename Action>
QCoro::Task<void> inSequence(Core core, Action action) {
  auto step = [core, action = std::move(action)]() mutable { return loadThen(core, std::move(action)); };
  co_await core->chain.run(std::move(step));
}

// The top object of an index record; FormatError "Invalid local asset index" for anything else.
// The flat reader: an index holds thousands of members, which a decoded ordered tree would look up
// one after another by walking its keys.
json::FlatDocument parseIndexRecord(QByteArrayView bytes) {
  try {
    return json::FlatDocument::parseObject(bytes);
  } catch (const FormatError&) {
    invalidIndex();
  }
}

// The members of an object of reservations, in order: asset ids to times, converted to UTC.
void readReservations(const json::FlatValue& object, AssetReservations& into) {
  object.forEachMember([&into](std::string_view key, const json::FlatValue& value) {
    const QString id = json::toQString(key);
    if (!isAssetId(id) || !value.is_string()) invalidIndex();
    into.insert(id, DateTime::parseIso8601(json::toQString(value.text())).toUtc());
  });
}

// Appends the UTC time as DateTime::toIso8601 writes it ("2024-05-01T12:30:05.250Z", three more
// digits for microseconds that are not zero); false, appending nothing, outside the years
// 0000-9999, which that writer spells otherwise.
bool appendUtcTime(QByteArray& out, qint64 micros) {
  constexpr qint64 kMicrosPerDay = qint64(86'400) * 1'000'000;
  qint64 days = micros / kMicrosPerDay;
  qint64 inDay = micros % kMicrosPerDay;
  if (inDay < 0) {
    inDay += kMicrosPerDay;
    --days;
  }
  // The civil date of a day count (days since 1970-01-01) in the proleptic Gregorian calendar.
  const qint64 z = days + 719'468;
  const qint64 era = (z >= 0 ? z : z - 146'096) / 146'097;
  const qint64 dayOfEra = z - era * 146'097;
  const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  if (year < 0 || year > 9999) return false;
  const qint64 seconds = inDay / 1'000'000;
  const qint64 fraction = inDay % 1'000'000;
  char text[32];
  char* at = text;
  const auto digits = [&at](qint64 value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      at[i] = char('0' + value % 10);
      value /= 10;
    }
    at += count;
  };
  digits(year, 4);
  *at++ = '-';
  digits(month, 2);
  *at++ = '-';
  digits(day, 2);
  *at++ = 'T';
  digits(seconds / 3600, 2);
  *at++ = ':';
  digits((seconds / 60) % 60, 2);
  *at++ = ':';
  digits(seconds % 60, 2);
  *at++ = '.';
  digits(fraction / 1000, 3);
  if (fraction % 1000 != 0) digits(fraction % 1000, 3);
  *at++ = 'Z';
  out.append(text, at - text);
  return true;
}

}  // namespace

QString LocalAssetIndex::changeRecord(qint64 number) { return kRecord + QLatin1Char(':') + QString::number(number); }

qint64 LocalAssetIndex::foldThreshold(qsizetype entries) { return std::max<qint64>(kFoldChanges, entries / kFoldChanges); }

LocalAssetIndex::LocalAssetIndex(storage::PendingVault vault, std::shared_ptr<const Clock> clock)
    : _core(std::make_shared<detail::AssetIndexState>()) {
  _core->vault = std::move(vault);
  _core->clock = std::move(clock);
}

QCoro::Task<void> LocalAssetIndex::reserve(QStringList ids) {
  const Core core = _core;
  auto action = [core, ids = std::move(ids)] { return reserveNow(core, ids); };
  co_await inSequence(core, std::move(action));
}

QCoro::Task<void> LocalAssetIndex::discard(QStringList ids) {
  const Core core = _core;
  auto action = [core, ids = std::move(ids)] { return remove(core, ids); };
  co_await inSequence(core, std::move(action));
}

QCoro::Task<void> LocalAssetIndex::releaseOwned(QStringList ids, MessageAttachmentPtr owner) {
  const Core core = _core;
  auto action = [core, ids = std::move(ids), owner = std::move(owner)] { return releaseNow(core, ids, owner); };
  co_await inSequence(core, std::move(action));
}

QCoro::Task<void> LocalAssetIndex::collectUnused(QSet<QString> referenced) {
  const Core core = _core;
  auto action = [core, referenced = std::move(referenced)] { return collectNow(core, referenced); };
  co_await inSequence(core, std::move(action));
}

void LocalAssetIndex::retain(const QStringList& ids, const MessageAttachmentPtr& owner) {
  for (const QString& id : ids) {
    _core->pending.remove(id);
    _core->owners.insert(id, owner);
  }
}

void LocalAssetIndex::confirm(const QStringList& ids) {
  for (const QString& id : ids) {
    _core->pending.remove(id);
    _core->owners.remove(id);
  }
}

QCoro::Task<AssetReservations> LocalAssetIndex::readStored(std::shared_ptr<storage::LocalVault> vault) {
  const StoredIndex stored = co_await readIndex(std::move(vault));
  co_return stored.reservations;
}

QByteArray LocalAssetIndex::encodeAssets(const AssetReservations& reservations) {
  // Written out directly, as the JSON encoder would write it (ids are hexadecimal and times plain
  // ASCII, so nothing needs escaping): a fold writes the whole index, thousands of members, and
  // building JSON values and time texts for each would cost ten times the writing itself.
  QByteArray out;
  out.reserve(32 + reservations.size() * 60);
  out += R"({"version":1,"assets":{)";
  bool first = true;
  for (const auto& [id, reserved] : reservations) {
    if (!isAssetId(id)) invalidIndex();
    if (!first) out += ',';
    first = false;
    out += '"';
    out += id.toLatin1();
    out += R"(":")";
    if (!appendUtcTime(out, reserved.microsecondsSinceEpoch())) out += reserved.toUtc().toIso8601().toLatin1();
    out += '"';
  }
  out += "}}";
  return out;
}

AssetReservations LocalAssetIndex::decodeAssets(QByteArrayView bytes) {
  const json::FlatDocument document = parseIndexRecord(bytes);
  const json::FlatValue& root = document.root();
  const json::FlatValue* version = root.member("version");
  const json::FlatValue* assets = root.member("assets");
  if (root.size() != 2 || !version || !assets) invalidIndex();
  if (!version->is_number() || version->get<double>() != 1.0) invalidIndex();
  if (!assets->is_object()) invalidIndex();
  AssetReservations reservations;
  readReservations(*assets, reservations);
  return reservations;
}

QByteArray LocalAssetIndex::encodeChange(const AssetIndexChange& change) {
  json::Json reserved = json::Json::object();
  auto& entries = reserved.get_ref<json::Json::object_t&>();
  for (const auto& [id, time] : change.reserved) {
    entries.emplace_back(json::toStdString(id), json::toStdString(time.toUtc().toIso8601()));
  }
  json::Json removed = json::Json::array();
  for (const QString& id : change.removed) removed.push_back(json::toStdString(id));
  return json::encode(json::Json{{"version", 1}, {"reserved", std::move(reserved)}, {"removed", std::move(removed)}});
}

AssetIndexChange LocalAssetIndex::decodeChange(QByteArrayView bytes) {
  const json::FlatDocument document = parseIndexRecord(bytes);
  const json::FlatValue& root = document.root();
  const json::FlatValue* version = root.member("version");
  const json::FlatValue* reserved = root.member("reserved");
  const json::FlatValue* removed = root.member("removed");
  if (root.size() != 3 || !version || !reserved || !removed) invalidIndex();
  if (!version->is_number() || version->get<double>() != 1.0) invalidIndex();
  if (!reserved->is_object() || !removed->is_array()) invalidIndex();
  AssetIndexChange change;
  readReservations(*reserved, change.reserved);
  for (const json::FlatValue& value : *removed) {
    if (!value.is_string()) invalidIndex();
    const QString id = json::toQString(value.text());
    if (!isAssetId(id)) invalidIndex();
    change.removed.append(id);
  }
  return change;
}

void LocalAssetIndex::apply(AssetReservations& reservations, const AssetIndexChange& change) {
  for (const auto& [id, time] : change.reserved) reservations.insert(id, time);
  for (const QString& id : change.removed) reservations.remove(id);
}

}  // namespace velmo::chats
