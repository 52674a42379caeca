/*
 * Debounces draft changes and writes them until storage matches what is wanted. A timer, an
 * explicit flush or close leads to flush(), which joins the running drain or starts one; the drain
 * loads the stored drafts first, then saves in a loop. The object must be owned by a shared_ptr,
 * since its coroutines hold it through shared_from_this().
 */
#include "features/chats/application/draft_persistence.h"

#include "core/errors/errors.h"

namespace velmo::chats {

bool sameDrafts(const DraftMap& a, const DraftMap& b) {
  if (a.size() != b.size()) return false;
  // With equal sizes, one direction is enough: {A: "x"} against {B: "x"} fails because A is not
  // found in b.
  for (const auto& [chatId, text] : a) {
    const FormattedMessageText* other = b.find(chatId);
    if (!other || !(*other == text)) return false;
  }
  return true;
}

DraftPersistence::DraftPersistence(Load load, Save save, std::shared_ptr<async::TimerService> timers)
    : _load(std::move(load)), _save(std::move(save)), _timers(std::move(timers)) {}

void DraftPersistence::update(DraftMap drafts) {
  if (_closed || sameDrafts(drafts, _wanted)) return;
  _wanted = std::move(drafts);
  // A weak pointer, so a pending timer does not keep the object alive.
  std::weak_ptr<DraftPersistence> weak = weak_from_this();
  _timer = _timers->start(kDebounceMs, [weak] {
    if (auto self = weak.lock()) flushReporting(self);
  });
}

// For the timer and close(), where nobody awaits the task and an error would otherwise go unseen.
QCoro::Task<void> DraftPersistence::flushReporting(std::shared_ptr<DraftPersistence> self) {
  try {
    co_await self->flush();
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("draft save"));
  }
}

QCoro::Task<void> DraftPersistence::flush() {
  const auto self = shared_from_this();
  _timer.cancel();
  async::SharedFuture<void> running;
  if (_drain) {
    running = *_drain;
  } else {
    async::SharedPromise<void> done;
    running = done.future();
    _drain = running;  // before the drain starts: it may end at once
    drain(self, std::move(done), ++_drainId);
  }
  co_await running;
}

QCoro::Task<void> DraftPersistence::drain(std::shared_ptr<DraftPersistence> self, async::SharedPromise<void> done,
                                          quint64 drainId) {
  std::exception_ptr error;
  try {
    co_await self->writeUntilSaved();
  } catch (...) {
    error = std::current_exception();
  }
  // Cleared before the waiters are told, so one that flushes again on resuming starts a new drain
  // instead of joining this finished one.
  if (self->_drainId == drainId) self->_drain.reset();
  if (error) {
    done.setException(error);
  } else {
    done.setValue();
  }
}

// Until markRestored(), stored {A: "x"} and wanted {B: "y"} give both chats; afterwards only B is
// written, which drops A from storage.
DraftMap DraftPersistence::target() const {
  if (_restored) return _wanted;
  // Before the stored drafts reached the composer, an early write must not drop them.
  DraftMap overlaid = _loadedDrafts;
  for (const auto& [chatId, text] : _wanted) overlaid.insert(chatId, text);
  return overlaid;
}

QCoro::Task<void> DraftPersistence::writeUntilSaved() {
  const auto self = shared_from_this();
  // Fills _saved and _loadedDrafts, which the loop compares and merges; if the read fails, nothing
  // is written.
  co_await load();
  _timer.cancel();
  // Changes that arrive during a write are written by the next turn.
  while (true) {
    // A copy, so _saved records what was really written: if "ab" arrives while "a" is being saved,
    // the next turn sees the difference and saves again. A failed save leaves _saved as it was, so
    // a later flush retries.
    const DraftMap next = target();
    if (sameDrafts(next, _saved)) break;
    co_await _save(next);
    _saved = next;
  }
}

QCoro::Task<DraftMap> DraftPersistence::load() {
  const auto self = shared_from_this();
  async::SharedFuture<DraftMap> loaded;
  if (_loaded) {
    loaded = *_loaded;
  } else {
    async::SharedPromise<DraftMap> promise;
    loaded = promise.future();
    _loaded = loaded;  // before the read starts: it may end at once
    loadOnce(self, std::move(promise));
  }
  DraftMap drafts = co_await loaded;
  co_return drafts;
}

QCoro::Task<void> DraftPersistence::loadOnce(std::shared_ptr<DraftPersistence> self,
                                             async::SharedPromise<DraftMap> promise) {
  const async::SharedFuture<DraftMap> future = promise.future();
  std::optional<DraftMap> drafts;
  std::exception_ptr error;
  try {
    drafts = co_await self->_load();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (self->_loaded == future) self->_loaded.reset();
    promise.setException(error);
    co_return;
  }
  // Both are set before the promise resolves, because writeUntilSaved() reads them as soon as it
  // resumes.
  self->_loadedDrafts = *drafts;
  self->_saved = *drafts;
  promise.setValue(std::move(*drafts));
}

void DraftPersistence::close() {
  if (_closed) return;
  _closed = true;
  _timer.cancel();
  // The coroutine holds its own pointer, so this last write can finish after the owner lets go.
  flushReporting(shared_from_this());
}

}  // namespace velmo::chats
