#include "core/controls/icon_glyph_item.h"

#include "core/controls/icon_name.h"

#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QQmlFile>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace velmo::controls {
namespace {

Q_LOGGING_CATEGORY(lcIcons, "velmo.controls.icons")

// Parsed assets, shared by every icon item. Painting may run on the render thread, so the
// cache and the renderers are used under one lock.
struct RendererCache {
  QMutex mutex;
  QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
};

RendererCache& cache() {
  static RendererCache instance;
  return instance;
}

}  // namespace

IconGlyphItem::IconGlyphItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setFlag(ItemHasContents, true);
}

void IconGlyphItem::setName(const QString& name) {
  if (name == _name) return;
  _name = name;
  if (_source.isEmpty() && !name.isEmpty() && !icons::fromValueName(name)) {
    qCWarning(lcIcons) << "Unknown icon name" << name;
  }
  emit nameChanged();
  resolve();
}

void IconGlyphItem::setSource(const QUrl& source) {
  if (source == _source) return;
  _source = source;
  emit sourceChanged();
  resolve();
}

void IconGlyphItem::resolve() {
  const bool wasValid = valid();
  if (!_source.isEmpty()) {
    const QString path = QQmlFile::urlToLocalFileOrQrc(_source);
    _assetPath = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
  } else if (const auto icon = icons::fromValueName(_name)) {
    _assetPath = icons::resourcePath(*icon);
  } else {
    _assetPath.reset();
  }
  if (valid() != wasValid) emit validChanged();
  update();
}

void IconGlyphItem::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  emit colorChanged();
  update();
}

void IconGlyphItem::paint(QPainter* painter) {
  if (!_assetPath || width() <= 0 || height() <= 0) return;
  // Render at device resolution into a mask, then tint: the asset's own colours never show.
  const qreal scale = std::max<qreal>(1.0, std::abs(painter->deviceTransform().m11()));
  const QSize pixels(std::max(1, int(std::ceil(width() * scale))), std::max(1, int(std::ceil(height() * scale))));
  QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    RendererCache& c = cache();
    QMutexLocker lock(&c.mutex);
    auto& renderer = c.renderers[*_assetPath];
    if (!renderer) renderer = std::make_shared<QSvgRenderer>(*_assetPath);
    if (!renderer->isValid()) return;
    QPainter maskPainter(&mask);
    maskPainter.setRenderHint(QPainter::Antialiasing);
    maskPainter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer->render(&maskPainter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    maskPainter.fillRect(mask.rect(), _color);
  }
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(QRectF(0, 0, width(), height()), mask);
}

}  // namespace velmo::controls

#include "moc_icon_glyph_item.cpp"
