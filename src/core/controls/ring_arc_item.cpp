#include "core/controls/ring_arc_item.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

namespace velmo::controls {
namespace {

struct RingPictureKey {
  QRgb color;
  qreal width;
  qreal height;
  qreal strokeWidth;
  qreal pixelRatio;
  bool operator==(const RingPictureKey&) const = default;
};

size_t qHash(const RingPictureKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.color, key.width, key.height, key.strokeWidth, key.pixelRatio);
}

// Pictures already painted, shared by every ring. Nodes are made on the render thread (of any
// window), so the cache is used under a lock. A theme's colour transition passes through many
// colours: the cache starts over rather than keep them all.
struct RingPictureCache {
  static constexpr int kLimit = 32;
  QMutex mutex;
  QHash<RingPictureKey, RingArcItem::Picture> pictures;
};

RingPictureCache& ringPictures() {
  static RingPictureCache instance;
  return instance;
}

RingArcItem::Picture paintRing(const RingPictureKey& key) {
  // Whole device pixels, and the scale that maps the item's size onto them exactly.
  const int pixelsWide = std::max(1, int(std::ceil(key.width * key.pixelRatio - 1e-6)));
  const int pixelsHigh = std::max(1, int(std::ceil(key.height * key.pixelRatio - 1e-6)));
  const qreal scaleX = pixelsWide / key.width;
  const qreal scaleY = pixelsHigh / key.height;
  RingArcItem::Picture picture;
  picture.image = QImage(pixelsWide + 2, pixelsHigh + 2, QImage::Format_ARGB32_Premultiplied);
  picture.image.fill(Qt::transparent);
  picture.rect = QRectF(-1 / scaleX, -1 / scaleY, key.width + 2 / scaleX, key.height + 2 / scaleY);
  QPainter painter(&picture.image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(1, 1);
  painter.scale(scaleX, scaleY);
  painter.setPen(QPen(QColor::fromRgba(key.color), key.strokeWidth, Qt::SolidLine, Qt::RoundCap));
  // The stroke's outer edge touches the item's shorter side.
  const qreal radius = std::max<qreal>(0, (std::min(key.width, key.height) - key.strokeWidth) / 2);
  const QPointF centre(key.width / 2, key.height / 2);
  // QPainter's angles run anticlockwise from three o'clock in sixteenths of a degree: from twelve
  // o'clock, three quarters clockwise.
  painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90 * 16, -270 * 16);
  return picture;
}

}  // namespace

RingArcItem::RingArcItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

RingArcItem::Picture RingArcItem::picture(QSizeF size, qreal strokeWidth, const QColor& color, qreal pixelRatio) {
  if (!(size.width() > 0) || !(size.height() > 0) || !(strokeWidth > 0) || !color.isValid() || color.alpha() == 0)
    return {};
  const RingPictureKey key{color.rgba(), size.width(), size.height(), strokeWidth, pixelRatio > 0 ? pixelRatio : 1};
  RingPictureCache& c = ringPictures();
  QMutexLocker lock(&c.mutex);
  if (const auto found = c.pictures.constFind(key); found != c.pictures.cend()) return *found;
  if (c.pictures.size() >= RingPictureCache::kLimit) c.pictures.clear();
  return *c.pictures.insert(key, paintRing(key));
}

void RingArcItem::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  emit colorChanged();
  changed();
}

void RingArcItem::setStrokeWidth(qreal width) {
  if (qFuzzyCompare(_strokeWidth + 1, width + 1)) return;
  _strokeWidth = width;
  emit strokeWidthChanged();
  changed();
}

void RingArcItem::changed() {
  _dirty = true;
  update();
}

void RingArcItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) changed();
}

void RingArcItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) changed();
}

QSGNode* RingArcItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  if (old && !_dirty) return old;
  _dirty = false;
  const Picture arc = window() ? picture(size(), _strokeWidth, _color, window()->effectiveDevicePixelRatio()) : Picture{};
  if (arc.image.isNull()) {
    delete old;
    return nullptr;
  }
  auto* node = static_cast<QSGImageNode*>(old);
  if (!node) {
    node = window()->createImageNode();
    node->setOwnsTexture(true);
    // The picture turns: sampled smoothly, it keeps its antialiased edge at every angle.
    node->setFiltering(QSGTexture::Linear);
  }
  // In the shared atlas: the rings of a window upload and draw together instead of one small
  // texture each (the picture's clear margin keeps its neighbours out when it is sampled).
  node->setTexture(window()->createTextureFromImage(arc.image, QQuickWindow::TextureCanUseAtlas));
  node->setRect(arc.rect);
  return node;
}

}  // namespace velmo::controls

#include "moc_ring_arc_item.cpp"
