#pragma once

#include "core/state/providers.h"
#include "features/chats/application/media/playback/media_playback_handle.h"
#include "features/chats/application/media/playback/media_playback_providers.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats::media {

namespace detail {
struct CachedVideoSource;
}

// CachedVideoController: the state of a stored video's player (CachedVideo). It leases the video's
// file from the media file cache, hands the lease to the player (MediaPlayback takes it out of
// `lease`) and, after a failure, retries with a fresh lease from where the failed player stood,
// paused.
//
// Each lease belongs to a source, made for one (cache, attachment, generation): a new cache (another
// account), another attachment or a retry makes a new source, and the old one releases its lease
// unless the player took it. A source accepts playback only while `handle` is open and still at the
// generation it saw when it was made, so a handle that the gallery closed or reopened meanwhile
// turns it inert (status Inert; its lease is given back).
class CachedVideoController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QVariant attachment READ attachment WRITE setAttachment NOTIFY attachmentChanged)
  Q_PROPERTY(velmo::chats::media::MediaPlaybackHandle* handle READ handle WRITE setHandle NOTIFY handleChanged)
  Q_PROPERTY(QVariant initialSnapshot READ initialSnapshot WRITE setInitialSnapshot NOTIFY snapshotChanged)
  Q_PROPERTY(Status status READ status NOTIFY sourceChanged)
  // Counts the sources.
  Q_PROPERTY(int sourceKey READ sourceKey NOTIFY sourceChanged)
  // The player to show: the source's key while it is ready, else 0. It changes only when the
  // player must be made anew (another source, or none), not on every change of the source's
  // state or the handle: a view that made its player again for those would leave the first one
  // behind, alive, outside the handle that closes the shown player.
  Q_PROPERTY(int playerKey READ playerKey NOTIFY playerKeyChanged)
  Q_PROPERTY(QString path READ path NOTIFY sourceChanged)
  // A MediaLeaseBox: the player takes the lease out of it.
  Q_PROPERTY(QVariant lease READ lease NOTIFY sourceChanged)
  // Where the player starts: the snapshot a retry took, else `initialSnapshot`.
  Q_PROPERTY(QVariant effectiveSnapshot READ effectiveSnapshot NOTIFY snapshotChanged)

 public:
  enum Status { Inert, Loading, Failed, Ready };
  Q_ENUM(Status)

  explicit CachedVideoController(QObject* parent = nullptr);
  ~CachedVideoController() override;

  void classBegin() override {}
  void componentComplete() override;

  QVariant attachment() const { return _attachment; }
  void setAttachment(const QVariant& attachment);
  MediaPlaybackHandle* handle() const { return _handle; }
  void setHandle(MediaPlaybackHandle* handle);
  QVariant initialSnapshot() const { return _initialSnapshot; }
  void setInitialSnapshot(const QVariant& snapshot);
  // The files to lease from (set from mediaFileAccessProvider; tests give their own).
  void setFileAccess(std::shared_ptr<MediaFileAccess> access);

  Status status() const;
  int sourceKey() const { return _sourceKey; }
  int playerKey() const { return _playerKey; }
  QString path() const;
  QVariant lease() const;
  QVariant effectiveSnapshot() const;
  int generation() const { return _generation; }

  // "Try again": closes the failed playback through the handle, takes its snapshot and starts a
  // new source from it, paused. A retry already under way makes this do nothing.
  Q_INVOKABLE void retry();

 signals:
  void attachmentChanged();
  void handleChanged();
  void snapshotChanged();
  void sourceChanged();
  void playerKeyChanged();

 private:
  void rebuild();
  void updatePlayerKey();
  QCoro::Task<void> runRetry();
  bool accepts(const detail::CachedVideoSource& source) const;

  QVariant _attachment;
  QPointer<MediaPlaybackHandle> _handle;
  MediaPlaybackHandle _ownHandle;
  QVariant _initialSnapshot;
  std::shared_ptr<MediaFileAccess> _access;
  state::Subscription<std::shared_ptr<MediaFileAccess>> _cache;

  int _generation = 0;
  bool _retrying = false;
  std::optional<velmo::media::MediaPlaybackSnapshot> _snapshot;
  std::shared_ptr<detail::CachedVideoSource> _source;
  int _sourceKey = 0;
  int _playerKey = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace velmo::chats::media
