#pragma once

#include "core/async/shared_future.h"
#include "core/media/playback_snapshot.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace velmo::chats::media {

// An owner's handle on the playback it shows (an inline video, a gallery page): it closes that
// playback from outside and takes its final snapshot, so that the inline player and the gallery
// can hand an item over to each other. Every close and reopen counts up `generation`; a source
// that captured an older generation, or finds the handle closed, must not start a new playback.
class MediaPlaybackHandle : public QObject {
  Q_OBJECT
  Q_PROPERTY(int generation READ generation NOTIFY changed)
  Q_PROPERTY(bool closed READ isClosed NOTIFY changed)

 public:
  using Snapshot = velmo::media::MediaPlaybackSnapshot;
  // Closes the attached playback; every call returns the future of its final snapshot.
  using CloseOperation = std::function<async::SharedFuture<Snapshot>()>;

  using QObject::QObject;

  // Remembers the close operation of the playback now shown, under `key` (its identity). A
  // handle that is closed already closes that playback at once, so a player built after the
  // handle was closed stops straight away.
  void attach(const void* key, CloseOperation close);
  // Forgets the close operation only if `key` is the one remembered.
  void detach(const void* key);
  // Closes the handle (generation + 1) and returns the attached playback's final snapshot, or
  // none when nothing is attached. The close operation stays remembered.
  std::optional<async::SharedFuture<Snapshot>> takeSnapshotAndClose();
  // takeSnapshotAndClose() without the snapshot.
  QCoro::Task<void> close();
  // Opens the handle again (generation + 1) for a new playback, forgetting the old one.
  Q_INVOKABLE void reopen();

  int generation() const { return _generation; }
  bool isClosed() const { return _closed; }
  bool isAttached() const { return bool(_close); }

 Q_SIGNALS:
  void changed();

 private:
  const void* _key = nullptr;
  CloseOperation _close;
  int _generation = 0;
  bool _closed = false;
};

}  // namespace velmo::chats::media
