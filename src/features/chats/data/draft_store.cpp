#include "features/chats/data/draft_store.h"

#include <exception>

#include "core/async/worker.h"
#include "core/json/json.h"
#include "features/chats/data/workspace_codec.h"

namespace velmo::chats {

LocalDraftStore::LocalDraftStore(storage::PendingVault vault)
    : _core(std::make_shared<Core>(Core{std::move(vault), async::SharedFuture<void>::ready(), {}})) {}

QByteArray LocalDraftStore::encodeDrafts(const DraftMap& drafts) {
  json::Json object = json::Json::object();
  auto& entries = object.get_ref<json::Json::object_t&>();
  for (const auto& [chatId, text] : drafts) {
    entries.emplace_back(json::toStdString(chatId), WorkspaceTextCodec::text(text));
  }
  return json::encode(object);
}

DraftMap LocalDraftStore::decodeDrafts(QByteArrayView bytes) {
  const json::Json object = json::decodeObject(bytes);
  DraftMap drafts;
  json::ObjectReader(object).forEach([&](const QString& chatId, const json::Json& value) {
    drafts.insert(chatId, WorkspaceTextCodec::readText(value));  // "Expected an object" for a non-object
  });
  return drafts;
}

QCoro::Task<void> LocalDraftStore::save(DraftMap drafts) {
  const std::shared_ptr<Core> core = _core;
  async::SharedPromise<void> done;
  const async::SharedFuture<void> previous = std::exchange(core->tail, done.future());
  co_await previous;  // never fails: every save completes its tail
  std::exception_ptr error;
  try {
    auto encode = [drafts = std::move(drafts)] { return encodeDrafts(drafts); };
    QByteArray bytes = co_await async::runInWorker(std::move(encode));
    const std::shared_ptr<storage::LocalVault> vault = co_await core->vault.get();
    // Drafts that this vault cannot open (sealed under another key, or damaged) are not written
    // over: with the right key they may still be read. Once the record opened, or was absent, the
    // later saves of this vault replace only what it wrote itself.
    if (core->opensUnder.lock() != vault) {
      co_await vault->read(kRecord);
      core->opensUnder = vault;
    }
    co_await vault->write(kRecord, std::move(bytes));
  } catch (...) {
    error = std::current_exception();
  }
  done.setValue();
  if (error) std::rethrow_exception(error);
}

QCoro::Task<DraftMap> LocalDraftStore::load() {
  const std::shared_ptr<Core> core = _core;
  const std::shared_ptr<storage::LocalVault> vault = co_await core->vault.get();
  std::optional<QByteArray> bytes = co_await vault->read(kRecord);
  core->opensUnder = vault;
  if (!bytes) co_return DraftMap();
  auto decode = [bytes = std::move(*bytes)] { return decodeDrafts(bytes); };
  co_return co_await async::runInWorker(std::move(decode));
}

QCoro::Task<void> LocalDraftStore::waitForWrites() {
  const async::SharedFuture<void> tail = _core->tail;
  co_await tail;
}

}  // namespace velmo::chats
