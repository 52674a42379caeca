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

// Parsed assets and the tinted pictures drawn from them, shared by every icon item: a history
// shows the same few icons at the same sizes and colours on every row, and drawing an SVG costs
// far more than copying its picture. Painting may run on the render thread, so the caches and the
// renderers are used under one lock.
struct RendererCache {
  QMutex mutex;
  QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  QHash<QString, QImage> pictures;
};

// Pictures kept at most; a theme change or a new scale makes new ones, and the cache then starts
// over rather than growing.
constexpr qsizetype kMaxPictures = 256;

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
  const QString key = *_assetPath + QLatin1Char('|') + QString::number(pixels.width()) + QLatin1Char('x') +
                      QString::number(pixels.height()) + QLatin1Char('|') + QString::number(_color.rgba64(), 16);
  QImage mask;
  {
    RendererCache& c = cache();
    QMutexLocker lock(&c.mutex);
    mask = c.pictures.value(key);
    if (mask.isNull()) {
      auto& renderer = c.renderers[*_assetPath];
      if (!renderer) renderer = std::make_shared<QSvgRenderer>(*_assetPath);
      if (!renderer->isValid()) return;
      mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      mask.fill(Qt::transparent);
      QPainter maskPainter(&mask);
      maskPainter.setRenderHint(QPainter::Antialiasing);
      maskPainter.setRenderHint(QPainter::SmoothPixmapTransform);
      renderer->render(&maskPainter, QRectF(QPointF(0, 0), QSizeF(pixels)));
      maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      maskPainter.fillRect(mask.rect(), _color);
      maskPainter.end();
      if (c.pictures.size() >= kMaxPictures) c.pictures.clear();
      c.pictures.insert(key, mask);
    }
  }
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(QRectF(0, 0, width(), height()), mask);
}

}  // namespace velmo::controls

#include "moc_icon_glyph_item.cpp"
