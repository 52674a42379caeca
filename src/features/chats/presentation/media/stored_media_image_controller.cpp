/*
 * Loads a stored image in up to two steps, a thumbnail and then the full decode, and owns the
 * lease on show. synchronize cancels the running load and starts another with a fresh cancellation
 * token; load fetches the thumbnail through loadThumbnail, decodes the original if the request
 * needs it, and hands leases to acceptFrame. Coroutines can outlive the controller, so after a
 * wait they must look at their own token before any member. Changes that happen outside a caller's
 * own request are announced through notify.
 */
#include "features/chats/presentation/media/stored_media_image_controller.h"

#include "core/async/yield.h"
#include "core/errors/errors.h"

namespace velmo::chats::media {

StoredMediaImageController::StoredMediaImageController(async::TimerService& timers, std::function<void()> changed)
    : _changed(std::move(changed)),
      _animation(
          timers, [this] { notify(); },
          [this](const MediaImageLeasePtr& lease, std::exception_ptr error) {
            discardFailedAnimation(lease, std::move(error));
          }) {}

StoredMediaImageController::~StoredMediaImageController() { dispose(); }

void StoredMediaImageController::synchronize(StoredMediaImageRequest request) {
  if (_disposed) return;
  const bool sameSource = _request && _request->hasSameSource(request);
  if (sameSource && _request->decode == request.decode) return;
  // The old load holds its own pointer to this token, so it still sees the cancellation after
  // _cancellation is replaced below.
  _cancellation->cancel();
  _animation.detach();
  if (!sameSource) dropFrame();
  _thumbnailPassedOver = false;
  _request = request;
  _error = nullptr;
  _cancellation = std::make_shared<MediaImageCancellation>();
  // The task is not kept: a QCoro task starts at once and runs on without its handle. That is why
  // load takes its arguments by value.
  load(std::move(request), _cancellation);
}

// Sends no notification, so the caller has to refresh whatever depends on the frame. The fresh
// token at the end keeps _cancellation non-null and uncancelled for later use.
void StoredMediaImageController::clear() {
  if (_disposed || !_request) return;
  _cancellation->cancel();
  _animation.detach();
  dropFrame();
  _thumbnailPassedOver = false;
  _request.reset();
  _error = nullptr;
  _cancellation = std::make_shared<MediaImageCancellation>();
}

void StoredMediaImageController::shown() {
  if (_disposed || !_request || _frame || !_thumbnailPassedOver) return;
  // Cleared first, so coming on screen repeatedly starts the thumbnail once per load. It shares
  // the load's token and ends with it.
  _thumbnailPassedOver = false;
  showThumbnail(*_request, _cancellation);
}

QCoro::Task<void> StoredMediaImageController::showThumbnail(StoredMediaImageRequest request,
                                                            MediaImageCancellationPtr cancellation) {
  try {
    co_await loadThumbnail(std::move(request), std::move(cancellation));
  } catch (const MediaImageCancelled&) {
  }
}

QImage StoredMediaImageController::image() const { return _frame ? _frame->image() : QImage(); }

QString StoredMediaImageController::errorMessage() const {
  if (!_error) return {};
  try {
    // Rethrowing is how the stored exception's type is recovered. Handlers are tried in order, so
    // the specific type stays ahead of std::exception.
    std::rethrow_exception(_error);
  } catch (const VelmoError& error) {
    return error.message();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
  }
  return QStringLiteral("Unknown error");
}

void StoredMediaImageController::dispose() {
  if (_disposed) return;
  // Set before the teardown, so nothing below can reach the listener through notify.
  _disposed = true;
  _cancellation->cancel();
  _animation.detach();
  dropFrame();
}

namespace {

QCoro::Task<MediaImageLeasePtr> decodeFor(const StoredMediaImageRequest& request, MessageAttachmentPtr attachment,
                                          const MediaImageCancellationPtr& cancellation) {
  // A request without a shown predicate counts as being on screen.
  const bool ahead = request.shown && !request.shown();
  return ahead ? request.coordinator->decodeAhead(std::move(attachment), request.decode, cancellation)
               : request.coordinator->decode(std::move(attachment), request.decode, cancellation);
}

}  // namespace

// Every step checks the load's own cancellation before touching the controller: disposing (also
// on destruction) and every newer load cancel it.
QCoro::Task<void> StoredMediaImageController::load(StoredMediaImageRequest request,
                                                   MediaImageCancellationPtr cancellation) {
  co_await async::yieldOnce();
  if (cancellation->isCancelled()) co_return;
  // C++ does not allow co_await inside a catch handler, so the failure is carried out of the try
  // block and the fallback thumbnail is awaited after it.
  std::exception_ptr failure;
  try {
    // A view out of sight that needs the full image reads only that: its thumbnail would stand in
    // where nobody sees it. Should it come on screen first, shown() brings the thumbnail then.
    if (request.resolution == MediaImageResolution::adaptive && !_frame && request.shown && !request.shown() &&
        request.needsOriginal() && request.thumbnail()) {
      _thumbnailPassedOver = true;
      // Tells the listener that waitsToBeShown may have turned true, so that it starts watching
      // for the view to come on screen.
      notify();
    } else {
      co_await loadThumbnail(request, cancellation);
    }
    if (cancellation->isCancelled()) co_return;
    // loadThumbnail swallows a failed decode, so for a thumbnail-only request a missing frame is
    // the sign of failure.
    if (request.resolution == MediaImageResolution::thumbnail && !_frame) {
      throw FormatError(QStringLiteral("Image thumbnail is unavailable"));
    }
    if (canUseCurrentFrame(request)) {
      // synchronize detached the animation, so a frame kept from the previous request has to be
      // attached again.
      resumeAnimation(request, cancellation);
      co_return;
    }
    QCoro::Task<MediaImageLeasePtr> decoding = decodeFor(request, request.attachment, cancellation);
    MediaImageLeasePtr lease = co_await std::move(decoding);
    if (cancellation->isCancelled()) {
      lease->dispose();  // arrived after its load was dropped
      co_return;
    }
    acceptFrame(std::move(lease), request, cancellation);
  } catch (const MediaImageCancelled&) {
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || cancellation->isCancelled()) co_return;
  // Without its original the view still shows the thumbnail it passed over.
  if (std::exchange(_thumbnailPassedOver, false) && !_frame) {
    try {
      co_await loadThumbnail(request, cancellation);
    } catch (const MediaImageCancelled&) {
      co_return;
    }
    if (cancellation->isCancelled()) co_return;
  }
  // Reached with a thumbnail on show too: a frame and an error can exist together.
  recordFailure(failure);
}

QCoro::Task<void> StoredMediaImageController::loadThumbnail(StoredMediaImageRequest request,
                                                            MediaImageCancellationPtr cancellation) {
  const MessageAttachmentPtr thumbnail = request.thumbnail();
  // A frame already held may be the full image, so a thumbnail never replaces one.
  if (!thumbnail || _frame) co_return;
  MediaImageLeasePtr lease;
  try {
    QCoro::Task<MediaImageLeasePtr> decoding = decodeFor(request, thumbnail, cancellation);
    lease = co_await std::move(decoding);
  } catch (const MediaImageCancelled&) {
    // Passed on so that load stops instead of going on to the original.
    throw;
  } catch (...) {
    co_return;  // no thumbnail: the full image comes next (or the thumbnail-only view fails)
  }
  // The original may have come first (a thumbnail asked for when the view came on screen).
  if (cancellation->isCancelled() || _frame) {
    lease->dispose();
    co_return;
  }
  acceptFrame(std::move(lease), request, cancellation);
}

void StoredMediaImageController::acceptFrame(MediaImageLeasePtr lease, const StoredMediaImageRequest& request,
                                             const MediaImageCancellationPtr& cancellation) {
  if (cancellation->isCancelled() || _disposed) {
    lease->dispose();
    return;
  }
  // The new frame is in place and announced before the old lease is disposed, so a listener that
  // asks for the image gets the new one. resumeAnimation tests the token again in case the
  // listener ended this load.
  const MediaImageLeasePtr previous = std::exchange(_frame, std::move(lease));
  notify();
  if (previous) previous->dispose();
  resumeAnimation(request, cancellation);
}

void StoredMediaImageController::resumeAnimation(const StoredMediaImageRequest& request,
                                                 const MediaImageCancellationPtr& cancellation) {
  if (_frame && !cancellation->isCancelled() && !_disposed) _animation.attach(cancellation, request.coordinator, _frame);
}

bool StoredMediaImageController::canUseCurrentFrame(const StoredMediaImageRequest& request) const {
  if (!_frame) return false;
  if (request.resolution == MediaImageResolution::thumbnail) return true;
  return !request.needsOriginal();
}

// Leaves the frame and the request alone. As the request stays, synchronize with an equal one does
// not retry.
void StoredMediaImageController::recordFailure(std::exception_ptr error) {
  if (_disposed) return;
  _error = std::move(error);
  notify();
}

void StoredMediaImageController::discardFailedAnimation(const MediaImageLeasePtr& lease, std::exception_ptr error) {
  // A late error from a lease that has since been replaced must not take down the current frame.
  if (_disposed || lease != _frame) return;
  // Detached first, so the animation no longer works on the lease when it is disposed.
  _animation.detach();
  const MediaImageLeasePtr dropped = std::exchange(_frame, nullptr);
  _error = std::move(error);
  dropped->dispose();
  notify();
}

// Empties _frame before disposing, and leaves any notification to the caller.
void StoredMediaImageController::dropFrame() {
  if (const MediaImageLeasePtr dropped = std::exchange(_frame, nullptr)) dropped->dispose();
}

void StoredMediaImageController::notify() {
  if (!_disposed && _changed) _changed();
}

}  // namespace velmo::chats::media
