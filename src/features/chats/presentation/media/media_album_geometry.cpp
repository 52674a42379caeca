/*
 * Recomputes the whole album as soon as one input changes. The setters hand their field to one
 * shared helper, which stores the value, signals it and runs the layout before the setter returns.
 * The result is kept twice, as the layout object and as a list of maps that QML can read.
 */
#include "features/chats/presentation/media/media_album_geometry.h"

#include <QVariantMap>

#include <cmath>

namespace velmo::chats::media {

namespace {

// The width an album is laid out for when its parent sets no bound (an infinite width).
constexpr qreal kUnboundedAlbumWidth = 560;

}  // namespace

MediaAlbumGeometry::MediaAlbumGeometry(QObject* parent) : QObject(parent) {}

template <typename T>
void MediaAlbumGeometry::change(T& field, const T& value) {
  // An equal value ends here without a signal or a new layout.
  if (field == value) return;
  field = value;
  // Handlers of this signal still read the old tiles and height; the new ones are announced by
  // `layoutChanged`. Setting three inputs in turn lays the album out three times.
  emit inputChanged();
  relayout();
}

void MediaAlbumGeometry::setRatios(const QList<qreal>& ratios) { change(_ratios, ratios); }
void MediaAlbumGeometry::setAvailableWidth(qreal width) { change(_width, width); }
void MediaAlbumGeometry::setMinimumTileWidth(qreal width) { change(_minimumTileWidth, width); }
void MediaAlbumGeometry::setFooterHeight(qreal height) { change(_options.footerHeight, height); }
void MediaAlbumGeometry::setGap(qreal gap) { change(_options.gap, gap); }
void MediaAlbumGeometry::setMaximumItemsPerRow(int count) { change(_options.maximumItemsPerRow, count); }
void MediaAlbumGeometry::setMaximumRowHeight(qreal height) { change(_options.maximumRowHeight, height); }
void MediaAlbumGeometry::setMinimumRowHeight(qreal height) { change(_options.minimumRowHeight, height); }

void MediaAlbumGeometry::relayout() {
  // Only positive infinity is replaced; other widths, zero and negative ones included, reach the
  // calculation unchanged.
  const qreal width = std::isinf(_width) && _width > 0 ? kUnboundedAlbumWidth : _width;
  _layout = MediaAlbumLayout::calculate(_ratios, _minimumTileWidth, width, _options);
  _tiles.clear();
  for (const MediaAlbumTile& tile : _layout.tiles()) {
    _tiles.push_back(QVariantMap{{QStringLiteral("index"), tile.index},
                                 {QStringLiteral("x"), tile.left},
                                 {QStringLiteral("y"), tile.top},
                                 {QStringLiteral("width"), tile.width},
                                 {QStringLiteral("height"), tile.height}});
  }
  emit layoutChanged();
}

}  // namespace velmo::chats::media

#include "moc_media_album_geometry.cpp"
