/*
 * Asynchronous engine operations pass through one private step that logs the name, throws if the
 * name is marked as failing, and suspends on a promise if it is held. The test resolves that
 * promise by name, and only then does the rest of the operation change the state and emit its
 * signal. The call log therefore records requests, while the state records completions. Preview
 * writes wait in a similar queue of their own. A preview file counts its release through a plain
 * pointer into the object that made it, so that object must outlive it; a lease shares ownership
 * of its counter.
 */
#pragma once

// A playback engine whose operations the test completes by hand, preview files whose writes it
// holds, and leases that count their releases: the parts a playback lifecycle drives.

#include "core/async/shared_future.h"
#include "core/media/playback_engine.h"
#include "features/chats/data/media/cache/media_file_lease.h"
#include "features/chats/data/media/media_preview_files.h"

#include <QColor>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>

namespace velmo::test {

using velmo::media::MediaPlaybackEngine;
using velmo::media::MediaPlaybackSnapshot;

// A picture of one flat colour, one frame, on the software path.
class FakeVideoOutput final : public velmo::media::VideoOutput {
 public:
  QColor colour = QColor(200, 40, 40);
  QSize size{64, 48};
  Path path() const override { return Path::Software; }
  Frame takeFrame() override {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return {1, size, 0, image};
  }
  bool hasFirstFrame() const override { return true; }
  bool hasTexture() const override { return true; }
};

class FakePlaybackEngine final : public MediaPlaybackEngine {
 public:
  // An engine made without video has no output, so videoOutput() gives null for it.
  explicit FakePlaybackEngine(bool video) : video(video) {
    if (video) output = std::make_unique<FakeVideoOutput>();
  }

  // Operations named here ("open", "restore", "play", "pause", "seek", "rate", "volume",
  // "dispose") wait until finish() or fail(); the others complete at once.
  QSet<QString> held;
  // Every operation in call order, held or not.
  QStringList calls;
  bool video;
  MediaPlaybackSnapshot state;
  // Finishing "open" does not set this; a test has to call reportDuration itself.
  qint64 reportedDuration = 0;
  double ratio = kDefaultAspectRatio;
  // Nothing here clears the flag again, so one cancel also affects a restore requested later.
  bool preparationCancelled = false;
  // Operations that fail at once with a StateError.
  QSet<QString> failing;
  std::unique_ptr<FakeVideoOutput> output;

  // Counts calls that were begun, including those still waiting and those that failed.
  int count(const QString& name) const { return int(calls.count(name)); }
  // A name that was never held has no queue, and one whose calls were all completed has an empty
  // queue; both give 0.
  int waiting(const QString& name) const {
    const auto it = gates.find(name);
    return it == gates.end() ? 0 : int(it->second.size());
  }
  // Completes the oldest waiting call of `name`.
  void finish(const QString& name) { pop(name).setValue(); }
  // The oldest waiting call throws where it was suspended, so its remaining lines are skipped: a
  // failed "play" leaves state.playing as it was and emits nothing.
  void fail(const QString& name) {
    pop(name).setException(std::make_exception_ptr(StateError(QStringLiteral("fake %1 failed").arg(name))));
  }
  // The value is stored before the signal goes out, so a slot that asks duration() already sees
  // the new one. The playing and position reports below keep the same order.
  void reportDuration(qint64 duration) {
    reportedDuration = duration;
    emit durationChanged(duration);
  }
  void reportPlaying(bool playing) {
    state.playing = playing;
    emit playingChanged(playing);
  }
  void reportPosition(qint64 position) {
    state.position = position;
    emit positionChanged(position);
  }
  void reportError(const QString& text) { emit errorOccurred(text); }
  void reportCompleted(bool completed) { emit completedChanged(completed); }

  QCoro::Task<void> open(QString) override { co_await step(QStringLiteral("open")); }
  QCoro::Task<void> restore(MediaPlaybackSnapshot snapshot) override {
    co_await step(QStringLiteral("restore"));
    // Checked after the wait, so a cancel that arrives while the restore is held still keeps the
    // snapshot out of the state.
    if (preparationCancelled) co_return;
    state.rate = snapshot.rate;
    state.volume = snapshot.volume;
    state.position = snapshot.position;
  }
  QCoro::Task<void> play() override {
    co_await step(QStringLiteral("play"));
    reportPlaying(true);
  }
  QCoro::Task<void> pause() override {
    co_await step(QStringLiteral("pause"));
    // Pausing an engine that is not playing is logged but emits no signal.
    if (state.playing) reportPlaying(false);
  }
  QCoro::Task<void> seek(qint64 position) override {
    co_await step(QStringLiteral("seek"));
    reportPosition(position);
  }
  QCoro::Task<void> setRate(double rate) override {
    co_await step(QStringLiteral("rate"));
    state.rate = rate;
  }
  QCoro::Task<void> setVolume(double volume) override {
    co_await step(QStringLiteral("volume"));
    state.volume = volume;
  }
  MediaPlaybackSnapshot snapshot() const override { return state; }
  qint64 duration() const override { return reportedDuration; }
  double aspectRatio() const override { return ratio; }
  velmo::media::VideoOutput* videoOutput() const override { return output.get(); }
  void cancelPreparation() override { preparationCancelled = true; }
  QCoro::Task<void> dispose() override { co_await step(QStringLiteral("dispose")); }

 private:
  // Logging comes first, so a failing call is counted too, and a name in both sets fails instead
  // of waiting. `held` is read once per call: removing a name later does not free calls that
  // already wait, which still need finish() or fail().
  QCoro::Task<void> step(QString name) {
    calls << name;
    if (failing.contains(name)) throw StateError(QStringLiteral("fake %1 failed").arg(name));
    if (!held.contains(name)) co_return;
    async::SharedPromise<void> gate;
    // The future is taken before the promise is moved into the queue, because the local promise is
    // not usable afterwards.
    const async::SharedFuture<void> opened = gate.future();
    gates[name].push_back(std::move(gate));
    co_await opened;
  }
  // Removes the gate before the caller completes it, so waiting() no longer includes the call once
  // it resumes. Asking for a name with nothing waiting throws, which exposes a test that finishes
  // an operation too early.
  async::SharedPromise<void> pop(const QString& name) {
    auto& queue = gates[name];
    if (queue.empty()) throw StateError(QStringLiteral("nothing waits in ") + name);
    async::SharedPromise<void> gate = queue.front();
    queue.pop_front();
    return gate;
  }
  // One first-in, first-out queue for each operation name, so two held seeks complete in the order
  // they were made.
  std::map<QString, std::deque<async::SharedPromise<void>>> gates;
};

class FakePreviewFile final : public chats::MediaPreviewFile {
 public:
  explicit FakePreviewFile(int* releases) : _releases(releases) {}
  QString path() const override { return QStringLiteral("/preview/preview.media"); }
  QCoro::Task<void> release() override {
    ++*_releases;
    co_return;
  }

 private:
  int* _releases;
};

// Holds every write until the test finishes it.
class FakePreviewFiles final : public chats::MediaPreviewFiles {
 public:
  // Shared by all files this object prepares; a file released twice counts as 2.
  int releases = 0;
  QList<QByteArray> written;
  bool hold = false;

  QCoro::Task<chats::MediaPreviewFilePtr> prepare(QByteArray bytes) override {
    // Recorded before the wait, so a test can see a write that was requested but has not finished.
    written << bytes;
    if (hold) {
      async::SharedPromise<void> gate;
      const async::SharedFuture<void> opened = gate.future();
      _gates.push_back(std::move(gate));
      co_await opened;
    }
    co_return std::make_shared<FakePreviewFile>(&releases);
  }
  // Completes the oldest held write. A write must be waiting, since the front of the queue is
  // taken without a check.
  void finish() {
    async::SharedPromise<void> gate = _gates.front();
    _gates.pop_front();
    gate.setValue();
  }

 private:
  std::deque<async::SharedPromise<void>> _gates;
};

// The pointer is taken by value so that the coroutine's own frame keeps the counter alive, even if
// the lease and its callback are gone before the release ends.
inline QCoro::Task<void> countRelease(std::shared_ptr<int> releases) {
  ++*releases;
  co_return;
}

// A lease that counts its releases in `*releases`.
inline chats::MediaFileLeasePtr countingLease(std::shared_ptr<int> releases, QString path = QStringLiteral("/cache/file")) {
  return std::make_unique<chats::MediaFileLease>(std::move(path), [releases] { return countRelease(releases); });
}

}  // namespace velmo::test
