/*
 * Holds the inputs of an album layout next to the last result computed from them, and exposes both
 * as properties. Inputs share one change signal and results another, so QML bindings on tiles and
 * height refresh together after a recalculation. The getters only return stored values; the work
 * is done when a setter brings a different value.
 */
#pragma once

#include "features/chats/presentation/media/rules/media_album_layout.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats::media {

// MediaAlbumGeometry: the album layout for QML. Give it the items' aspect ratios and the width;
// it gives the tiles (index, x, y, width, height) and the album's height. An infinite width (a
// parent that sets no bound) is laid out as 560; no width lays out nothing.
class MediaAlbumGeometry : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QList<qreal> ratios READ ratios WRITE setRatios NOTIFY inputChanged)
  Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY inputChanged)
  Q_PROPERTY(qreal minimumTileWidth READ minimumTileWidth WRITE setMinimumTileWidth NOTIFY inputChanged)
  Q_PROPERTY(qreal footerHeight READ footerHeight WRITE setFooterHeight NOTIFY inputChanged)
  Q_PROPERTY(qreal gap READ gap WRITE setGap NOTIFY inputChanged)
  Q_PROPERTY(int maximumItemsPerRow READ maximumItemsPerRow WRITE setMaximumItemsPerRow NOTIFY inputChanged)
  Q_PROPERTY(qreal maximumRowHeight READ maximumRowHeight WRITE setMaximumRowHeight NOTIFY inputChanged)
  Q_PROPERTY(qreal minimumRowHeight READ minimumRowHeight WRITE setMinimumRowHeight NOTIFY inputChanged)
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY layoutChanged)
  Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY layoutChanged)

 public:
  // No layout is made on construction. The tile list stays empty until a setter brings a value
  // other than the stored one: setting a minimum tile width of 96 on a fresh object does nothing.
  explicit MediaAlbumGeometry(QObject* parent = nullptr);

  QList<qreal> ratios() const { return _ratios; }
  void setRatios(const QList<qreal>& ratios);
  qreal availableWidth() const { return _width; }
  void setAvailableWidth(qreal width);
  qreal minimumTileWidth() const { return _minimumTileWidth; }
  void setMinimumTileWidth(qreal width);
  qreal footerHeight() const { return _options.footerHeight; }
  void setFooterHeight(qreal height);
  qreal gap() const { return _options.gap; }
  void setGap(qreal gap);
  int maximumItemsPerRow() const { return _options.maximumItemsPerRow; }
  void setMaximumItemsPerRow(int count);
  qreal maximumRowHeight() const { return _options.maximumRowHeight; }
  void setMaximumRowHeight(qreal height);
  qreal minimumRowHeight() const { return _options.minimumRowHeight; }
  void setMinimumRowHeight(qreal height);

  QVariantList tiles() const { return _tiles; }
  // Read from the layout itself, while the tiles come from the converted list; both are replaced
  // in the same `relayout`, before its signal.
  qreal contentHeight() const { return _layout.height(); }

 signals:
  // Shared by the eight input properties, so a change to one also re-evaluates bindings on the
  // others.
  void inputChanged();
  void layoutChanged();

 private:
  // Defined in the .cpp, so it can be used only there. `field` must be a member that `relayout`
  // reads.
  template <typename T>
  void change(T& field, const T& value);
  void relayout();

  QList<qreal> _ratios;
  qreal _width = 0;
  qreal _minimumTileWidth = 96;
  // Five of the inputs live directly in here, and the struct is passed whole to the calculation.
  MediaAlbumOptions _options;
  MediaAlbumLayout _layout;
  // The tiles of `_layout` as maps, rebuilt with it and never edited alone.
  QVariantList _tiles;
};

}  // namespace velmo::chats::media
