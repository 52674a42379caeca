#pragma once

// The encoded bytes of stored images, read once from the attachment store per image while views
// use them and kept afterwards within a budget (32 MiB, least recently released first out), so
// that a view that comes back, or a second size of the same image, reads nothing again. A source
// that failed to read or decode is never kept; a memory trim drops everything idle and keeps
// nothing that is in use now.

#include "core/async/shared_future.h"
#include "features/chats/domain/attachment_repository.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <list>
#include <memory>

namespace velmo::chats::media {

class MediaImageSourceCache;

// One hold on the bytes of one image. Release it once its decode is done (later calls do nothing;
// destroying the lease releases it too).
class MediaImageSourceLease {
 public:
  MediaImageSourceLease() = default;
  MediaImageSourceLease(MediaImageSourceLease&& other) noexcept;
  MediaImageSourceLease& operator=(MediaImageSourceLease&& other) noexcept;
  MediaImageSourceLease(const MediaImageSourceLease&) = delete;
  MediaImageSourceLease& operator=(const MediaImageSourceLease&) = delete;
  ~MediaImageSourceLease() { release(); }

  // The bytes; fails with the store's error or "Invalid image storage size".
  async::SharedFuture<QByteArray> data() const;
  // The bytes could not be decoded: they are not kept once released.
  void invalidate();
  void release();

  // The cache's own records (defined with it).
  struct Source;
  struct Core;

 private:
  friend class MediaImageSourceCache;
  MediaImageSourceLease(std::shared_ptr<Core> core, QString id, std::shared_ptr<Source> source)
      : _core(std::move(core)), _id(std::move(id)), _source(std::move(source)) {}

  std::shared_ptr<Core> _core;
  QString _id;
  std::shared_ptr<Source> _source;
};

class MediaImageSourceCache {
 public:
  static constexpr qint64 kDefaultBudget = 32 * 1024 * 1024;
  static constexpr qint64 kLargestSource = 26214400;

  // `changed` is told every change of the retained bytes.
  MediaImageSourceCache(std::shared_ptr<AttachmentRepository> repository, std::function<void()> changed,
                        qint64 budget = kDefaultBudget);
  ~MediaImageSourceCache();
  MediaImageSourceCache(const MediaImageSourceCache&) = delete;
  MediaImageSourceCache& operator=(const MediaImageSourceCache&) = delete;

  // A hold on the bytes of the attachment's `localId`: shared with the other holders, taken from
  // the idle sources, or read now. Throws MediaImageCancelled once disposed and FormatError "Image
  // has no storage identifier" without a `localId`.
  MediaImageSourceLease acquire(const MessageAttachmentPtr& attachment);

  // Bytes of the idle sources.
  qint64 retainedBytes() const;
  // Drops every idle source and keeps none of the live ones once they are released.
  void trimMemory();
  // Once: drops the idle sources and keeps nothing from now on.
  void dispose();

  int liveCount() const;
  int idleCount() const;

 private:
  using Source = MediaImageSourceLease::Source;
  using Core = MediaImageSourceLease::Core;
  std::shared_ptr<Core> _core;
};

}  // namespace velmo::chats::media
