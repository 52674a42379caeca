/*
 * Loads a picture synchronously and draws it cropped and clipped. A new source or size leads to
 * load(), which resolves the URL, gets the image from read(), sets the status and asks for a
 * repaint; paint() works only from the stored image. Loading waits for componentComplete(), so the
 * initial properties cause one load instead of several. A new radius only repaints.
 */
#include "core/controls/rounded_image_item.h"

#include "core/controls/rounded_box_item.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlFile>
#include <QQuickImageProvider>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace velmo::controls {

RoundedImageItem::RoundedImageItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setFlag(ItemHasContents, true);
}

void RoundedImageItem::setSource(const QUrl& source) {
  if (source == _source) return;
  _source = source;
  emit sourceChanged();
  if (isComponentComplete()) load();
}

void RoundedImageItem::setRadius(qreal radius) {
  if (qFuzzyCompare(radius + 1, _radius + 1)) return;
  _radius = radius;
  emit radiusChanged();
  update();
}

void RoundedImageItem::componentComplete() {
  QQuickPaintedItem::componentComplete();
  load();
}

void RoundedImageItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  // Vector sources are read at the size they are drawn, so they stay sharp.
  if (isComponentComplete() && newGeometry.size() != oldGeometry.size() && !_source.isEmpty()) load();
}

// Failures come back as a null image, which load() turns into Error. `requested` is in device
// pixels.
QImage RoundedImageItem::read(const QUrl& url, const QSize& requested) const {
  if (url.scheme() == QLatin1String("image")) {
    QQmlEngine* engine = qmlEngine(this);
    auto* provider = engine ? dynamic_cast<QQuickImageProvider*>(engine->imageProvider(url.host())) : nullptr;
    if (!provider) return {};
    // With scheme and host removed, a path such as /icons/a.png remains; mid(1) drops the slash,
    // giving the id icons/a.png.
    const QString id = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    QSize size;
    switch (provider->imageType()) {
      case QQmlImageProviderBase::Image: return provider->requestImage(id, &size, requested);
      case QQmlImageProviderBase::Pixmap: return provider->requestPixmap(id, &size, requested).toImage();
      default: return {};  // asynchronous providers are not supported here
    }
  }
  // A URL that is neither local nor qrc gives an empty path here, so the read fails.
  QImageReader reader(QQmlFile::urlToLocalFileOrQrc(url));
  const QSize natural = reader.size();
  if (natural.isValid() && !requested.isEmpty() &&
      (reader.format() == "svg" || reader.format() == "svgz")) {
    // Expanding keeps the drawing at least as large as the box both ways: a 24x24 source for
    // 200x100 is rendered at 200x200, and paint() crops it.
    reader.setScaledSize(natural.scaled(requested, Qt::KeepAspectRatioByExpanding));
  }
  return reader.read();
}

void RoundedImageItem::load() {
  const Status before = _status;
  // The old picture goes first, so a failed load leaves nothing to draw.
  _image = QImage();
  if (_source.isEmpty()) {
    _status = Null;
  } else {
    const QQmlContext* context = qmlContext(this);
    const QUrl url = context ? context->resolvedUrl(_source) : _source;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize requested(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    _image = read(url, requested);
    _status = _image.isNull() ? Error : Ready;
  }
  // Replacing one good image with another stays Ready and emits nothing.
  if (_status != before) emit statusChanged();
  update();
}

void RoundedImageItem::paint(QPainter* painter) {
  if (_image.isNull() || width() <= 0 || height() <= 0) return;
  const QRectF box(0, 0, width(), height());
  // Half the shorter side is the limit: in an 80x40 box a radius of 30 becomes 20.
  const qreal r = std::clamp<qreal>(_radius, 0, std::min(width(), height()) / 2);
  const qreal radii[4] = {r, r, r, r};
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setClipPath(roundedBoxPath(box, radii));
  // Cover: crop the image's centre to the box's aspect.
  const qreal factor = std::max(box.width() / _image.width(), box.height() / _image.height());
  // A 400x200 image in a 100x100 box has a factor of 0.5, the larger of 0.25 and 0.5; the crop is
  // 200x200 and starts at x 100, y 0.
  const QSizeF cropped(box.width() / factor, box.height() / factor);
  const QRectF from((_image.width() - cropped.width()) / 2, (_image.height() - cropped.height()) / 2,
                    cropped.width(), cropped.height());
  painter->drawImage(box, _image, from);
}

}  // namespace velmo::controls

#include "moc_rounded_image_item.cpp"
