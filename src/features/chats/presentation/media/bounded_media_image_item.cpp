/*
 * Decodes encoded image bytes to about the size at which the item is shown and paints the result,
 * animated frames included. Property, geometry and scene changes go through requestLayout to
 * updatePolish, which works out the pixel bounds and starts load when the bytes or bounds differ
 * from the last request. Each load has its own cancellation token, and cancelling it keeps a
 * superseded load from touching the item. The item owns the lease in _frame and must dispose it,
 * after detaching the animation that advances it.
 */
#include "features/chats/presentation/media/bounded_media_image_item.h"

#include "core/async/yield.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/media/media_image_bytes.h"

#include <QQuickWindow>

#include <cmath>

namespace velmo::chats::media {

namespace {

// The next frames of an image held in memory come straight from its lease: no store, no slots.
class LeaseFrames final : public MediaImageDecoding {
 public:
  QCoro::Task<MediaImageLeasePtr> decode(MessageAttachmentPtr, MediaImageDecodeRequest,
                                         MediaImageCancellationPtr) override {
    throw StateError(QStringLiteral("An image in memory has no stored source"));
    // Never reached, but it makes the function a coroutine, so the exception travels in the task
    // instead of being thrown at the call.
    co_return MediaImageLeasePtr();
  }
  QCoro::Task<bool> advance(MediaImageLeasePtr lease, MediaImageCancellationPtr) override {
    co_return co_await lease->advance();
  }
};

// Physical pixels along one axis, left fractional: at least 1, the budget's side when unbounded.
double physicalLength(double logical, double ratio, int maxDimension) {
  const double physical = logical * ratio;
  // A length of 100.5 at ratio 1.5 gives 150.75, 0.2 at ratio 1 gives 1, and an infinite length
  // gives maxDimension.
  return std::isfinite(physical) ? std::max(physical, 1.0) : double(maxDimension);
}

}  // namespace

BoundedMediaImageItem::BoundedMediaImageItem(QQuickItem* parent)
    : QQuickItem(parent), _frames(std::make_shared<LeaseFrames>()) {
  setFlag(ItemHasContents, true);
}

BoundedMediaImageItem::~BoundedMediaImageItem() {
  // Cancelled first, so that a load still waiting returns without using the destroyed item. The
  // animation is null if the component never completed.
  _cancellation->cancel();
  if (_animation) _animation->detach();
  dropFrame();
}

void BoundedMediaImageItem::setBytes(const QByteArray& bytes) {
  // Compares the buffer's address and size, not its contents, which is cheap for large images. An
  // equal copy in another buffer counts as new.
  if (bytes.constData() == _bytes.constData() && bytes.size() == _bytes.size()) return;
  _bytes = bytes;
  emit bytesChanged();
  requestLayout();
}

void BoundedMediaImageItem::setFit(Fit fit) {
  if (fit == _fit) return;
  _fit = fit;
  emit layoutInputChanged();
  requestLayout();
  // The new fit may lead to the same bounds and so to no decode, but the painter still has to
  // place the frame anew.
  update();
}

void BoundedMediaImageItem::setRadius(qreal radius) {
  // qFuzzyCompare does not work against zero, a usual radius, so both sides are shifted by one.
  if (qFuzzyCompare(radius + 1, _radius + 1)) return;
  _radius = radius;
  emit radiusChanged();
  update();
}

void BoundedMediaImageItem::setPixelRatioScale(qreal scale) {
  if (qFuzzyCompare(scale, _pixelRatioScale)) return;
  _pixelRatioScale = scale;
  emit layoutInputChanged();
  requestLayout();
}

void BoundedMediaImageItem::setMaxDimension(int pixels) {
  if (pixels == _maxDimension) return;
  _maxDimension = pixels;
  emit layoutInputChanged();
  requestLayout();
}

void BoundedMediaImageItem::setMaxPixels(qreal pixels) {
  // The fraction is cut before comparing, so going from 1000 to 1000.4 changes nothing.
  if (qint64(pixels) == _maxPixels) return;
  _maxPixels = qint64(pixels);
  emit layoutInputChanged();
  requestLayout();
}

void BoundedMediaImageItem::setSourceWidth(int width) {
  if (width == _sourceWidth) return;
  _sourceWidth = width;
  emit layoutInputChanged();
  requestLayout();
}

void BoundedMediaImageItem::setSourceHeight(int height) {
  if (height == _sourceHeight) return;
  _sourceHeight = height;
  emit layoutInputChanged();
  requestLayout();
}

QSize BoundedMediaImageItem::decodeBounds(QSizeF display) const {
  std::optional<QSize> source;
  // The source size counts only when both sides are known; one alone says nothing about the
  // aspect.
  if (_sourceWidth > 0 && _sourceHeight > 0) source = QSize(_sourceWidth, _sourceHeight);
  return MediaImageDecodePolicy(_maxDimension, _maxPixels)
      .decodeBounds(_fit == Cover ? MediaBoxFit::cover : MediaBoxFit::contain, source, display);
}

void BoundedMediaImageItem::componentComplete() {
  QQuickItem::componentComplete();
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "BoundedMediaImage");
  _timers = scope ? scope->read(platform::timerServiceProvider) : nullptr;
  if (!_timers) _timers = std::make_shared<async::QtTimerService>();
  _animation = std::make_unique<MediaImageAnimationController>(
      *_timers,
      [this] {
        emit frameChanged();
        update();
      },
      [this](const MediaImageLeasePtr& lease, std::exception_ptr) {
        // An error from a lease that has since been replaced must not take down the frame now
        // shown.
        if (lease != _frame) return;
        _animation->detach();
        dropFrame();
        setStatus(Failed);
        update();
      });
  _animation->setEnabled(isVisible());
  // Requests made before completion were dropped by requestLayout, so the first one is made here.
  requestLayout();
}

void BoundedMediaImageItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) {
    requestLayout();
    update();
  }
}

void BoundedMediaImageItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // A new window or pixel ratio changes the physical size, and an item without a window could not
  // decode until now.
  if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) requestLayout();
  if (change == ItemVisibleHasChanged && _animation) _animation->setEnabled(isVisible());
}

void BoundedMediaImageItem::requestLayout() {
  // polish gathers several property changes into one updatePolish before the next frame, so
  // setting fit and limits together starts one decode at most.
  if (isComponentComplete()) polish();
}

void BoundedMediaImageItem::updatePolish() {
  if (!_animation) return;
  if (_bytes.isEmpty()) {
    _cancellation->cancel();
    _animation->detach();
    dropFrame();
    // Forgetting the last request lets the same bytes decode again when they come back.
    _decoded = {};
    setStatus(Loading);
    update();
    return;
  }
  // Returns without recording a request; a later size or scene change asks again.
  if (!window() || width() <= 0 || height() <= 0) return;
  const qreal ratio = window()->effectiveDevicePixelRatio() * _pixelRatioScale;
  const QSize bounds = decodeBounds(
      QSizeF(physicalLength(width(), ratio, _maxDimension), physicalLength(height(), ratio, _maxDimension)));
  const Decoded wanted{_bytes.constData(), _bytes.size(), bounds};
  if (wanted == _decoded) return;
  const bool sameBytes = wanted.data == _decoded.data && wanted.size == _decoded.size;
  _decoded = wanted;
  _cancellation->cancel();
  _animation->detach();
  // With the same bytes, as after a resize, the old frame stays visible until the sharper or
  // smaller one replaces it.
  if (!sameBytes) dropFrame();
  // A failed image gets another try when its bounds change, and shows Loading meanwhile.
  if (_status == Failed || !sameBytes) setStatus(_frame ? Ready : Loading);
  // A fresh token is needed, since the earlier load keeps the cancelled one and checks it when it
  // resumes.
  _cancellation = std::make_shared<MediaImageCancellation>();
  // The bytes fitted into the bounds, their aspect kept and never enlarged.
  load(_bytes, {bounds.width(), bounds.height(), MediaBoxFit::contain, _maxDimension, _maxPixels}, _cancellation);
}

// Checks its own cancellation before touching the item: the item cancels it when it goes.
QCoro::Task<void> BoundedMediaImageItem::load(QByteArray bytes, MediaImageDecodeRequest request,
                                              MediaImageCancellationPtr cancellation) {
  co_await async::yieldOnce();
  // A load superseded or orphaned while it yielded ends here, before any decoding.
  if (cancellation->isCancelled()) co_return;
  MediaImageLeasePtr lease;
  // Named before the co_await: GCC 12 destroys an aggregate built inside one twice.
  const MediaImageActivity activity{nullptr, cancellation->flag()};
  try {
    lease = co_await decodeImageBytes(std::move(bytes), request, activity);
  } catch (...) {
    // This failure belongs to an abandoned request, and the item may be gone or showing a newer
    // frame.
    if (cancellation->isCancelled()) co_return;
    dropFrame();
    setStatus(Failed);
    update();
    co_return;
  }
  if (cancellation->isCancelled()) {
    // The decode finished too late to be shown. The item never took this lease, so it is released
    // here.
    lease->dispose();
    co_return;
  }
  // The new lease is in place before the old one is disposed, so _frame never points at a disposed
  // lease.
  const MediaImageLeasePtr previous = std::exchange(_frame, lease);
  if (previous) previous->dispose();
  _animation->attach(cancellation, _frames, lease);
  setStatus(Ready);
  emit frameChanged();
  update();
}

void BoundedMediaImageItem::setStatus(Status status) {
  if (status == _status) return;
  _status = status;
  emit statusChanged();
}

void BoundedMediaImageItem::dropFrame() {
  // _frame is cleared before the signal, so a handler of frameChanged already sees no frame. With
  // nothing held, no signal is sent.
  if (const MediaImageLeasePtr dropped = std::exchange(_frame, nullptr)) {
    dropped->dispose();
    emit frameChanged();
  }
}

QSGNode* BoundedMediaImageItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
  // Without a frame the painter gets a null image.
  return _painter.update(oldNode, window(), _frame ? _frame->image() : QImage(), size(),
                         _fit == Cover ? MediaBoxFit::cover : MediaBoxFit::contain, _radius);
}

}  // namespace velmo::chats::media

#include "moc_bounded_media_image_item.cpp"
