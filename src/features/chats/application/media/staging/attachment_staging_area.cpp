/*
 * Keeps the staged items of one area in a shared state block and follows the release of their
 * stored assets. The member functions hand the shared pointer on to free coroutines, so a store or
 * release that is suspended keeps the state alive without the handle. A release begins in
 * startRelease, which notes the item in `releasing` and the running work in `pendingReleases`;
 * runRelease takes both notes away again, except that a failed item stays in `releasing`.
 * releaseEverything relies on these two records to find work that is still running or has to be
 * repeated. The state has no lock, so its users must share one thread.
 */
#include "features/chats/application/media/staging/attachment_staging_area.h"

#include "core/async/shared_future.h"
#include "core/collections/ordered_map.h"
#include "core/errors/errors.h"
#include "features/chats/application/media/staging/attachment_ids.h"
#include "features/chats/data/media/attachment_import_errors.h"

#include <map>
#include <utility>
#include <vector>

namespace velmo::chats {

namespace detail {
struct StagingAreaState {
  std::shared_ptr<AttachmentRepository> repository;
  std::shared_ptr<const Clock> clock;
  std::function<void()> onChange;
  QList<StagedAttachment> items;
  // Items whose assets are being released, or whose release failed, by id.
  OrderedMap<QString, StagedAttachment> releasing;
  // Releases in progress by a running key; a slot is empty only while its release starts.
  std::map<quint64, async::SharedFuture<void>> pendingReleases;
  // The last key handed out: the first release gets 1. Keys are not item ids because one item can
  // be released again after a failure.
  quint64 releaseKeys = 0;
  // Turned off by stopAccepting and releaseEverything; nothing here turns it on again.
  bool accepting = true;
  bool fileMode = false;

  void changed() const {
    if (onChange) onChange();
  }
};
}  // namespace detail

namespace {

using State = std::shared_ptr<detail::StagingAreaState>;

// Takes its arguments by value, since the coroutine can outlive the references its caller held.
// The failure is kept until the bookkeeping is done and is then rethrown to whoever awaits the
// shared future.
QCoro::Task<void> runRelease(State state, quint64 key, StagedAttachment item) {
  std::exception_ptr failure;
  try {
    const std::shared_ptr<AttachmentRepository> repository = state->repository;
    co_await repository->releaseUnsent(item.attachment);
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed release stays in `releasing` for releaseAll to try again.
  if (!failure) state->releasing.remove(item.id);
  // Erased on success and failure alike, so that a later releaseEverything does not wait for a
  // release that has ended.
  state->pendingReleases.erase(key);
  if (failure) std::rethrow_exception(failure);
}

async::SharedFuture<void> startRelease(const State& state, const StagedAttachment& item) {
  state->releasing.insert(item.id, item);
  const quint64 key = ++state->releaseKeys;
  // The empty slot goes in before the coroutine runs, because runRelease may finish before share
  // returns. Were the slot added afterwards, the entry of such a release would never be erased.
  state->pendingReleases.emplace(key, async::SharedFuture<void>());
  async::SharedFuture<void> release = async::share(runRelease(state, key, item));
  // A release that finished at once has already given its slot up.
  if (auto slot = state->pendingReleases.find(key); slot != state->pendingReleases.end()) slot->second = release;
  return release;
}

QCoro::Task<void> storeIn(State state, AttachmentDraft draft, AttachmentStagingArea::StagedCallback onStaged) {
  const std::shared_ptr<AttachmentRepository> repository = state->repository;
  MessageAttachmentPtr attachment = co_await repository->store(std::move(draft));
  StagedAttachment item{nextStagedAttachmentId(*state->clock), std::move(attachment), state->fileMode};
  // Read only after the store has finished, as accepting may have ended while it ran. The file
  // mode above is likewise the one in force now, not the one at the call.
  if (state->accepting) {
    state->items.append(item);
    // The item is already in the list when the callback runs, and the general change callback
    // follows it.
    if (onStaged) onStaged(item);
    state->changed();
    co_return;
  }
  // The item never entered the list, but startRelease remembers it, so a failed release can still
  // be repeated by releaseAll.
  const async::SharedFuture<void> release = startRelease(state, item);
  co_await release;
}

QCoro::Task<void> removeFrom(State state, QString id) {
  const auto found = std::find_if(state->items.cbegin(), state->items.cend(),
                                  [&id](const StagedAttachment& item) { return item.id == id; });
  if (found == state->items.cend()) co_return;
  // Copied before the removal, which invalidates the iterator.
  const StagedAttachment item = *found;
  state->items.removeAt(found - state->items.cbegin());
  // Announced before the release is awaited, so the item disappears from view without waiting for
  // the store.
  state->changed();
  const async::SharedFuture<void> release = startRelease(state, item);
  co_await release;
}

QCoro::Task<void> releaseEverything(State state) {
  // Comes first: a store that completes during one of the waits below then releases its item
  // instead of adding it to the list.
  state->accepting = false;
  // The futures are copied out because each finishing release erases its own map entry, which
  // would upset a loop over the map that is suspended in between.
  std::vector<async::SharedFuture<void>> running;
  for (const auto& [key, release] : state->pendingReleases) {
    if (release.isValid()) running.push_back(release);
  }
  for (const async::SharedFuture<void>& release : running) {
    try {
      // A failure is dropped here because its item is still in `releasing` and gets another
      // attempt below.
      co_await release;
    } catch (...) {
    }
  }

  // A snapshot keyed by id, so an item found in both places is released once. With a and b staged
  // and an earlier failure c, the order is a, b, c.
  OrderedMap<QString, StagedAttachment> toRelease;
  for (const StagedAttachment& item : state->items) toRelease.insert(item.id, item);
  for (const auto& [id, item] : state->releasing) toRelease.insert(id, item);

  CleanupFailures failures;
  for (const auto& [id, item] : toRelease) {
    try {
      const async::SharedFuture<void> release = startRelease(state, item);
      co_await release;
    } catch (...) {
      failures.push_back(std::current_exception());
    }
  }
  // Emptied even after failures; those items stay in `releasing`, so another releaseAll tries them
  // again.
  state->items.clear();
  if (failures.empty()) co_return;
  // The first failure becomes the cause and the rest are combined: of three failures, the second
  // and third go into the combined part.
  const std::exception_ptr first = failures.front();
  failures.erase(failures.begin());
  throw AttachmentImportException(AttachmentImportFailure::cleanup, first,
                                  AttachmentImportException::combineCleanupFailures(failures));
}

}  // namespace

AttachmentStagingArea::AttachmentStagingArea(std::shared_ptr<AttachmentRepository> repository,
                                             std::shared_ptr<const Clock> clock, std::function<void()> onChange)
    : _state(std::make_shared<detail::StagingAreaState>()) {
  _state->repository = std::move(repository);
  _state->clock = std::move(clock);
  _state->onChange = std::move(onChange);
}

QCoro::Task<void> AttachmentStagingArea::storeDraft(AttachmentDraft draft, StagedCallback onStaged) const {
  return storeIn(_state, std::move(draft), std::move(onStaged));
}

QList<StagedAttachment> AttachmentStagingArea::items() const { return _state->items; }
bool AttachmentStagingArea::fileMode() const { return _state->fileMode; }
bool AttachmentStagingArea::isAccepting() const { return _state->accepting; }

void AttachmentStagingArea::move(qsizetype from, qsizetype to) const {
  const qsizetype count = _state->items.size();
  // Both indices must name existing rows: with 3 items 0 to 2 are valid, and `to` = 3 is refused
  // rather than taken as the end.
  if (from < 0 || from >= count) throw ArgumentError(QStringLiteral("Invalid index"), QStringLiteral("from"), QString::number(from));
  if (to < 0 || to >= count) throw ArgumentError(QStringLiteral("Invalid index"), QStringLiteral("to"), QString::number(to));
  if (from == to) return;
  _state->items.move(from, to);
  _state->changed();
}

QCoro::Task<void> AttachmentStagingArea::remove(QString id) const { return removeFrom(_state, std::move(id)); }

void AttachmentStagingArea::setFileMode(bool value) const {
  _state->fileMode = value;
  for (StagedAttachment& item : _state->items) item = StagedAttachment{item.id, item.attachment, value};
  _state->changed();
}

void AttachmentStagingArea::stopAccepting() const { _state->accepting = false; }

QCoro::Task<void> AttachmentStagingArea::releaseAll() const { return releaseEverything(_state); }

}  // namespace velmo::chats
