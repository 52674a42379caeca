#pragma once

// The state behind one stored image view: the lease it shows, the load that brings the next one
// and the animation of an animated one. It holds one lease at a time and disposes every lease it
// replaces or drops, also one that arrives after its load was cancelled or the view went away.
//
// It is told the current request on every layout pass (synchronize) and starts a load only when
// the request differs; the load itself begins after the current task, so nothing is decoded or
// notified while the screen is being laid out. Conditions: no frame (the placeholder shows), a frame
// (the thumbnail, then possibly the full image) and a failure. Another source goes back to no
// frame; another size keeps the frame until its replacement is ready, and clears a failure.

#include "core/async/lifetime.h"
#include "core/async/timers.h"
#include "features/chats/presentation/media/media_image_animation.h"
#include "features/chats/presentation/media/stored_media_image_request.h"

#include <QCoroTask>
#include <QImage>

#include <exception>
#include <functional>
#include <optional>

namespace velmo::chats::media {

class StoredMediaImageController {
 public:
  // `changed` is told (never from inside synchronize) whenever the frame or the failure changed,
  // and when a load starts waiting for the view to come on screen (waitsToBeShown).
  // `timers` must outlive the controller.
  StoredMediaImageController(async::TimerService& timers, std::function<void()> changed);
  ~StoredMediaImageController();
  StoredMediaImageController(const StoredMediaImageController&) = delete;
  StoredMediaImageController& operator=(const StoredMediaImageController&) = delete;

  void synchronize(StoredMediaImageRequest request);
  // The view came on screen. A view out of sight loads only the full image it needs; when it comes
  // on screen before that image is ready, its thumbnail shows meanwhile.
  void shown();
  // Whether shown() would start the thumbnail: the view needs to tell when it comes on screen.
  bool waitsToBeShown() const { return _thumbnailPassedOver && !_frame && !_disposed; }
  // Drops the request and the frame (a view that shows nothing now).
  void clear();

  // The frame to paint, or a null image.
  QImage image() const;
  const MediaImageLeasePtr& frame() const { return _frame; }
  bool hasFailed() const { return bool(_error); }
  std::exception_ptr error() const { return _error; }
  // The failure's fixed English message (empty without one).
  QString errorMessage() const;

  // Whether animations run in the view's part of the screen.
  void setAnimationsEnabled(bool enabled) { _animation.setEnabled(enabled); }
  const MediaImageAnimationController& animation() const { return _animation; }

  // The view is gone: cancels the load, stops the animation and disposes the lease. Idempotent.
  void dispose();
  bool isDisposed() const { return _disposed; }

 private:
  QCoro::Task<void> load(StoredMediaImageRequest request, MediaImageCancellationPtr cancellation);
  // The thumbnail of a view that came on screen while its original is on the way.
  QCoro::Task<void> showThumbnail(StoredMediaImageRequest request, MediaImageCancellationPtr cancellation);
  QCoro::Task<void> loadThumbnail(StoredMediaImageRequest request, MediaImageCancellationPtr cancellation);
  // Takes the lease of a load that is still wanted; disposes it otherwise.
  void acceptFrame(MediaImageLeasePtr lease, const StoredMediaImageRequest& request,
                   const MediaImageCancellationPtr& cancellation);
  void resumeAnimation(const StoredMediaImageRequest& request, const MediaImageCancellationPtr& cancellation);
  bool canUseCurrentFrame(const StoredMediaImageRequest& request) const;
  void recordFailure(std::exception_ptr error);
  void discardFailedAnimation(const MediaImageLeasePtr& lease, std::exception_ptr error);
  void dropFrame();
  void notify();

  std::function<void()> _changed;
  MediaImageAnimationController _animation;
  std::optional<StoredMediaImageRequest> _request;
  MediaImageCancellationPtr _cancellation = std::make_shared<MediaImageCancellation>();
  MediaImageLeasePtr _frame;
  std::exception_ptr _error;
  bool _disposed = false;
  // The current load left the thumbnail out, and it has not been asked for since.
  bool _thumbnailPassedOver = false;
};

}  // namespace velmo::chats::media
