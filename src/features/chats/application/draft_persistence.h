#pragma once

#include "core/async/shared_future.h"
#include "core/async/timers.h"
#include "features/chats/domain/draft_repository.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// Same chats with equal texts (the order does not matter).
bool sameDrafts(const DraftMap& a, const DraftMap& b);

// Saves the composer drafts of one build of the composition controller through the repository's
// drafts: a write 250 ms after the last change, skipped when the drafts equal
// what the record holds, and never dropping stored drafts that were not restored yet.
class DraftPersistence : public std::enable_shared_from_this<DraftPersistence> {
 public:
  using Load = std::function<QCoro::Task<DraftMap>()>;
  using Save = std::function<QCoro::Task<void>(DraftMap)>;

  static constexpr qint64 kDebounceMs = 250;

  DraftPersistence(Load load, Save save, std::shared_ptr<async::TimerService> timers);
  DraftPersistence(const DraftPersistence&) = delete;
  DraftPersistence& operator=(const DraftPersistence&) = delete;

  // The drafts the composer now wants stored; written after the quiet time.
  void update(DraftMap drafts);
  // Writes what is wanted now (joining a write that runs); raises its error.
  QCoro::Task<void> flush();
  // The stored drafts, read once; a failed read is forgotten so that the next call reads again.
  QCoro::Task<DraftMap> load();
  // The stored drafts were handed to the composer: from now on the wanted drafts alone are written.
  void markRestored() { _restored = true; }
  bool restored() const { return _restored; }
  // Ignores later updates and writes the last wanted drafts (errors go to the error reporter).
  void close();
  bool closed() const { return _closed; }

 private:
  static QCoro::Task<void> drain(std::shared_ptr<DraftPersistence> self, async::SharedPromise<void> done,
                                 quint64 drainId);
  static QCoro::Task<void> flushReporting(std::shared_ptr<DraftPersistence> self);
  static QCoro::Task<void> loadOnce(std::shared_ptr<DraftPersistence> self, async::SharedPromise<DraftMap> promise);
  QCoro::Task<void> writeUntilSaved();
  DraftMap target() const;

  Load _load;
  Save _save;
  std::shared_ptr<async::TimerService> _timers;
  std::optional<async::SharedFuture<DraftMap>> _loaded;  // the memoised read; reset when it fails
  DraftMap _loadedDrafts;                                 // what the read returned
  DraftMap _wanted;
  DraftMap _saved;
  std::optional<async::SharedFuture<void>> _drain;
  quint64 _drainId = 0;
  bool _restored = false;
  bool _closed = false;
  async::TimerHandle _timer;
};

}  // namespace velmo::chats
