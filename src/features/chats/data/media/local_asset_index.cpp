#include "features/chats/data/media/local_asset_index.h"

#include "core/async/worker.h"
#include "core/crypto/crypto.h"
#include "core/errors/errors.h"
#include "core/json/json.h"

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

[[noreturn]] void invalidIndex() { throw FormatError(QStringLiteral("Invalid local asset index")); }

// Reads the record once per index; a failed read is tried again by the next operation.
QCoro::Task<void> load(Core core) {
  if (core->loaded) co_return;
  const std::shared_ptr<storage::LocalVault> vault = co_await core->vault.get();
  std::optional<QByteArray> bytes = co_await vault->read(LocalAssetIndex::kRecord);
  if (bytes) {
    auto decode = [bytes = std::move(*bytes)] { return LocalAssetIndex::decodeAssets(bytes); };
    const AssetReservations restored = co_await async::runInWorker(std::move(decode));
    for (const auto& [id, reserved] : restored) core->reservations.insert(id, reserved);
  }
  core->loaded = true;
}

QCoro::Task<void> save(Core core) {
  auto encode = [copy = core->reservations] { return LocalAssetIndex::encodeAssets(copy); };
  QByteArray bytes = co_await async::runInWorker(std::move(encode));
  const std::shared_ptr<storage::LocalVault> vault = co_await core->vault.get();
  co_await vault->write(LocalAssetIndex::kRecord, std::move(bytes));
}

// Deletes each asset's record and forgets it, in order; a failed deletion stops there, and the
// ids handled before it stay forgotten in memory while the record is not saved (a later
// collection finds the rest again). One save after all.
QCoro::Task<void> remove(Core core, QStringList ids) {
  const std::shared_ptr<storage::LocalVault> vault = co_await core->vault.get();
  for (const QString& id : std::as_const(ids)) {
    co_await vault->delete_(assetRecordName(id));
    core->reservations.remove(id);
    core->pending.remove(id);
    core->owners.remove(id);
  }
  co_await save(core);
}

QCoro::Task<void> reserveNow(Core core, QStringList ids) {
  const DateTime now = core->clock->now().toUtc();
  for (const QString& id : std::as_const(ids)) {
    core->reservations.insert(id, now);
    core->pending.insert(id);
  }
  co_await save(core);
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

QCoro::Task<void> collectNow(Core core, QSet<QString> referenced) {
  const DateTime cutoff = core->clock->now().toUtc().addMicroseconds(-LocalAssetIndex::kRetentionMicroseconds);
  QStringList unused;
  for (const auto& [id, reserved] : core->reservations) {
    if (!(reserved < cutoff)) continue;
    if (referenced.contains(id) || core->isStaged(id)) continue;
    unused.append(id);
  }
  if (!unused.isEmpty()) co_await remove(core, std::move(unused));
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

}  // namespace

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

QByteArray LocalAssetIndex::encodeAssets(const AssetReservations& reservations) {
  json::Json assets = json::Json::object();
  auto& entries = assets.get_ref<json::Json::object_t&>();
  for (const auto& [id, reserved] : reservations) {
    entries.emplace_back(json::toStdString(id), json::toStdString(reserved.toUtc().toIso8601()));
  }
  return json::encode(json::Json{{"version", 1}, {"assets", std::move(assets)}});
}

AssetReservations LocalAssetIndex::decodeAssets(QByteArrayView bytes) {
  json::Json root;
  try {
    root = json::decode(bytes);
  } catch (const FormatError&) {
    invalidIndex();
  }
  if (!root.is_object() || root.size() != 2) invalidIndex();
  const auto version = root.find("version");
  const auto assets = root.find("assets");
  if (version == root.end() || assets == root.end()) invalidIndex();
  if (!version->is_number() || version->get<double>() != 1.0) invalidIndex();
  if (!assets->is_object()) invalidIndex();
  AssetReservations reservations;
  for (const auto& [key, value] : assets->items()) {
    const QString id = json::toQString(key);
    if (!isAssetId(id) || !value.is_string()) invalidIndex();
    const DateTime reserved = DateTime::parseIso8601(json::toQString(value.get_ref<const std::string&>()));
    reservations.insert(id, reserved.toUtc());
  }
  return reservations;
}

}  // namespace velmo::chats
