#include "features/chats/presentation/media/media_frame_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>
#include <memory>

namespace velmo::chats::media {

namespace {

// The frame's part that shows and where it shows, in the item's coordinates.
struct Placement {
  QRectF target;
  QRectF source;
};

Placement place(MediaBoxFit fit, QSizeF image, QSizeF box) {
  const MediaFittedSizes fitted = mediaFittedSizes(fit, image, box);
  const QPointF targetOrigin((box.width() - fitted.destination.width()) / 2,
                             (box.height() - fitted.destination.height()) / 2);
  const QPointF sourceOrigin((image.width() - fitted.source.width()) / 2,
                             (image.height() - fitted.source.height()) / 2);
  return {QRectF(targetOrigin, fitted.destination), QRectF(sourceOrigin, fitted.source)};
}

// The shown part of the frame at `pixels`, cut to a rounded rectangle with antialiased edges.
QImage rounded(const QImage& image, const QRectF& source, QSize pixels, qreal radius) {
  QImage result(pixels, QImage::Format_ARGB32_Premultiplied);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius, radius);
  painter.fillPath(shape, Qt::black);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), image, source);
  return result;
}

// The image node and the texture it shows. Both are made together and kept for the item's life; a
// new frame only swaps the texture (the software scene graph keeps no state for nodes added later
// under a node of its own).
class FrameNode final : public QSGNode {
 public:
  explicit FrameNode(QQuickWindow& window) : image(window.createImageNode()) {
    image->setFiltering(QSGTexture::Linear);
    appendChildNode(image);
  }
  // The image node (a child) goes first; the texture it shows after it.
  ~FrameNode() override { delete image; }

  void show(std::unique_ptr<QSGTexture> next) {
    image->setTexture(next.get());
    texture = std::move(next);
  }

  QSGImageNode* image;
  std::unique_ptr<QSGTexture> texture;
};

}  // namespace

QSGNode* MediaFramePainter::update(QSGNode* oldNode, QQuickWindow* window, const QImage& frame, QSizeF box,
                                   MediaBoxFit fit, qreal radius) {
  auto* node = static_cast<FrameNode*>(oldNode);
  if (frame.isNull() || box.width() <= 0 || box.height() <= 0 || !window) {
    delete node;
    return nullptr;
  }
  const Placement placement = place(fit, QSizeF(frame.size()), box);
  const qreal ratio = window->effectiveDevicePixelRatio();
  // Rounded corners are drawn into the texture at the size it shows at.
  Painted wanted;
  wanted.imageKey = frame.cacheKey();
  if (radius > 0) {
    wanted.pixels = QSize(std::max(1, int(std::ceil(placement.target.width() * ratio))),
                          std::max(1, int(std::ceil(placement.target.height() * ratio))));
    wanted.radius = radius * ratio;
    wanted.source = placement.source;
  }
  if (!node || wanted != _painted) {
    if (!node) node = new FrameNode(*window);
    const QImage shown = wanted.radius > 0 ? rounded(frame, placement.source, wanted.pixels, wanted.radius) : frame;
    node->show(std::unique_ptr<QSGTexture>(window->createTextureFromImage(shown)));
    _painted = wanted;
  }
  node->image->setRect(placement.target);
  node->image->setSourceRect(wanted.radius > 0 ? QRectF(QPointF(0, 0), QSizeF(wanted.pixels)) : placement.source);
  return node;
}

}  // namespace velmo::chats::media
