/*
 * Ties a Qt Quick item to the controller that loads its image. Changes to properties, size, window
 * or providers ask for a polish; updatePolish then builds one request from the current state and
 * passes it to synchronize. Results come back through controllerChanged, which refreshes the
 * status and schedules a repaint, and updatePaintNode draws the controller's image. Screen
 * presence feeds the other way, switching animations and asking for a passed-over thumbnail. Until
 * componentComplete creates the controller, setters just store values and emit their signals.
 */
#include "features/chats/presentation/media/stored_media_image_item.h"

#include "core/platform/memory_policy.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/session/client_session.h"
#include "features/chats/application/media/media_image_providers.h"
#include "features/chats/presentation/media/media_refs.h"

#include <QPointer>
#include <QQuickWindow>

namespace velmo::chats::media {

namespace {
// At four bytes a pixel, a 512 × 512 frame just reaches this.
constexpr qsizetype kLargeFrameBytes = 1024 * 1024;
}

StoredMediaImageItem::StoredMediaImageItem(QQuickItem* parent) : QQuickItem(parent) {
  // Without this flag Qt Quick never calls updatePaintNode.
  setFlag(ItemHasContents, true);
}

StoredMediaImageItem::~StoredMediaImageItem() {
  // Disposes the lease and cancels the load before the subscriptions may end the coordinator.
  _controller.reset();
}

void StoredMediaImageItem::setAttachment(const QVariant& attachment) {
  // Compares the attachments inside the variants. Validity is compared as well, so going from an
  // unset value to one that holds no attachment still counts as a change.
  if (attachmentFrom(attachment) == attachmentFrom(_attachment) && attachment.isValid() == _attachment.isValid()) {
    return;
  }
  _attachment = attachment;
  emit attachmentChanged();
  requestLayout();
}

void StoredMediaImageItem::setRepository(const QVariant& repository) {
  if (repositoryFrom(repository) == repositoryFrom(_repository)) return;
  _repository = repository;
  emit repositoryChanged();
  // Before completion the repository is only stored; componentComplete subscribes with whatever is
  // set by then.
  if (isComponentComplete()) subscribe();
  requestLayout();
}

void StoredMediaImageItem::setFit(Fit fit) {
  if (fit == _fit) return;
  _fit = fit;
  emit fitChanged();
  requestLayout();
  // The fit affects both the decode and the drawing, so the frame already on show is redrawn
  // without waiting for a new one.
  update();
}

void StoredMediaImageItem::setResolution(Resolution resolution) {
  if (resolution == _resolution) return;
  _resolution = resolution;
  emit resolutionChanged();
  requestLayout();
}

void StoredMediaImageItem::setPixelRatioScale(qreal scale) {
  if (qFuzzyCompare(scale, _pixelRatioScale)) return;
  _pixelRatioScale = scale;
  emit pixelRatioScaleChanged();
  requestLayout();
}

void StoredMediaImageItem::setMaxDimension(int pixels) {
  if (pixels == _maxDimension) return;
  _maxDimension = pixels;
  emit budgetChanged();
  requestLayout();
}

void StoredMediaImageItem::setMaxPixels(qreal pixels) {
  // Compared after the fraction is cut off: 4194304.5 equals the default 4194304 and emits
  // nothing.
  if (qint64(pixels) == _maxPixels) return;
  _maxPixels = qint64(pixels);
  emit budgetChanged();
  requestLayout();
}

void StoredMediaImageItem::setRadius(qreal radius) {
  // qFuzzyCompare does not work against 0, which is the default radius, so both sides are shifted
  // by 1.
  if (qFuzzyCompare(radius + 1, _radius + 1)) return;
  _radius = radius;
  emit radiusChanged();
  update();
}

void StoredMediaImageItem::setAnimationsEnabled(bool enabled) {
  if (enabled == _animationsEnabled) return;
  _animationsEnabled = enabled;
  emit animationsEnabledChanged();
  updateAnimations();
}

QSize StoredMediaImageItem::frameSize() const { return _controller ? _controller->image().size() : QSize(); }

QString StoredMediaImageItem::errorMessage() const { return _controller ? _controller->errorMessage() : QString(); }

void StoredMediaImageItem::componentComplete() {
  QQuickItem::componentComplete();
  _scope = services::providerScopeOrWarn(this, "StoredMediaImage");
  _timers = _scope ? _scope->read(platform::timerServiceProvider) : nullptr;
  // Without a scope or a shared timer service the item makes its own. The controller keeps using
  // the service, and _timers is declared before _controller so that it is destroyed after it.
  if (!_timers) _timers = std::make_shared<async::QtTimerService>();
  _controller = std::make_unique<StoredMediaImageController>(*_timers, [this] { controllerChanged(); });
  updateAnimations();
  subscribe();
  requestLayout();
}

// Runs again when the repository changes, and the assignments replace the earlier subscriptions.
// Without a scope there is no coordinator, and updatePolish then clears the view.
void StoredMediaImageItem::subscribe() {
  if (!_scope) return;
  const auto changed = [this](const auto&) { requestLayout(); };
  _account = _scope->subscribe(
      sessionControllerProvider,
      [](const ClientSessionPtr& session) { return session ? session->accountId() : QString(); }, changed);
  if (const auto repository = repositoryFrom(_repository)) {
    _coordinator = _scope->subscribe(mediaImageCoordinatorForRepositoryProvider(repository), changed);
  } else {
    _coordinator = _scope->subscribe(mediaImageCoordinatorProvider, changed);
  }
}

void StoredMediaImageItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // A mere move changes neither the decode size nor the drawing.
  if (newGeometry.size() != oldGeometry.size()) {
    requestLayout();
    update();
  }
}

void StoredMediaImageItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // Out of the window (a page the gallery let go, a closed gallery): the frame goes now, not when
  // the item itself is collected, which may be much later; it loads again if the item comes back.
  if (change == ItemSceneChange && !value.window && _controller) {
    // A large picture (a gallery page's) gives its pages back to the system too; small ones (a
    // chat row's miniature going as the list scrolls) are not worth a walk of the heap.
    const qsizetype dropped = _controller->image().sizeInBytes();
    // clear sends no notification, so controllerChanged is called by hand. The byte count has to
    // be read before it, while the frame still exists.
    _controller->clear();
    controllerChanged();
    if (dropped >= kLargeFrameBytes) platform::releaseFreedMemorySoon();
  }
  // The window supplies the device pixel ratio that the decode size is computed from, so both
  // changes need a new request.
  if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) requestLayout();
  if (change == ItemSceneChange || change == ItemVisibleHasChanged) _presence.itemChanged();
}

void StoredMediaImageItem::requestLayout() {
  // polish() gathers several changes into one updatePolish before the next frame, so setting five
  // properties in a row builds a single request.
  if (isComponentComplete()) polish();
}

void StoredMediaImageItem::updatePolish() {
  if (!_controller) return;
  const MessageAttachmentPtr attachment = attachmentFrom(_attachment);
  std::shared_ptr<MediaImageCoordinator> coordinator;
  if (_coordinator.active()) {
    try {
      coordinator = _coordinator.read();
    } catch (...) {
      coordinator = nullptr;  // no store (signed out): nothing to show
    }
  }
  // Clearing also forgets the request, so the same attachment loads afresh once a coordinator is
  // available again.
  if (!attachment || !coordinator) {
    _controller->clear();
    _presence.setFollowing(false);
    updateStatus();
    return;
  }
  // Not laid out yet: nothing to decide.
  if (!window() || width() <= 0 || height() <= 0) return;
  // A display ratio of 2 with a pixelRatioScale of 1.5 decodes for a ratio of 3.
  const qreal ratio = window()->effectiveDevicePixelRatio() * _pixelRatioScale;
  StoredMediaImageRequest request;
  request.coordinator = coordinator;
  request.attachment = attachment;
  request.decode = {storedMediaPhysicalDimension(width(), ratio, _maxDimension),
                    storedMediaPhysicalDimension(height(), ratio, _maxDimension),
                    _fit == Cover ? MediaBoxFit::cover : MediaBoxFit::contain, _maxDimension, _maxPixels};
  request.resolution = _resolution == Thumbnail ? MediaImageResolution::thumbnail : MediaImageResolution::adaptive;
  const QString account = _account.active() ? _account.read() : QString();
  if (!account.isEmpty()) request.accountKey = account;
  // Copies of the request live on in running loads, which can outlast the item. The QPointer then
  // reads as null and the answer is false.
  request.shown = [item = QPointer<QQuickItem>(this)] { return item && isMediaItemOnScreen(*item); };
  _controller->synchronize(std::move(request));
  // synchronize may drop the frame or the error without notifying, so presence and status are
  // worked out again here.
  followPresence();
  updateStatus();
}

void StoredMediaImageItem::followPresence() {
  // Only a frame with more to come, or a view waiting out of sight for its original, needs to know
  // where it is.
  _presence.setFollowing(_controller && ((_controller->frame() && _controller->frame()->holdsFrameDecoder()) ||
                                         _controller->waitsToBeShown()));
}

void StoredMediaImageItem::presenceChanged() {
  // Coming on screen may start the thumbnail that the load passed over; shown() does nothing when
  // none is waiting.
  if (_controller && _presence.isOnScreen()) _controller->shown();
  updateAnimations();
}

void StoredMediaImageItem::controllerChanged() {
  followPresence();
  emit frameChanged();
  updateStatus();
  // Needed besides updateStatus, which returns early when the status stays the same, as when the
  // full image replaces the thumbnail and both count as Ready.
  update();
}

void StoredMediaImageItem::updateStatus() {
  // A frame outranks a failure: if the original fails while its thumbnail is on show, the status
  // stays Ready.
  const Status status = !_controller                   ? Loading
                        : !_controller->image().isNull() ? Ready
                        : _controller->hasFailed()       ? Failed
                                                         : Loading;
  if (status == _status) return;
  _status = status;
  emit statusChanged();
  update();
}

void StoredMediaImageItem::updateAnimations() {
  // Called on completion, on a property change and on a presence change, since both conditions
  // must hold for animations to run.
  if (_controller) _controller->setAnimationsEnabled(_animationsEnabled && _presence.isOnScreen());
}

// Qt Quick may call this on the render thread, but blocks the GUI thread meanwhile, so the
// controller and the properties can be read here. They should not be changed from it.
QSGNode* StoredMediaImageItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
  return _painter.update(oldNode, window(), _controller ? _controller->image() : QImage(), size(),
                         _fit == Cover ? MediaBoxFit::cover : MediaBoxFit::contain, _radius);
}

}  // namespace velmo::chats::media

#include "moc_stored_media_image_item.cpp"
