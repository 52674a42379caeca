#pragma once

// The album layout: the visual members of an album (or of a group of staged attachments) as tiles
// in justified rows. Rows are chosen by dynamic programming over where each row starts, so that
// row heights stay near 190 and tiles near their own aspect ratio; a tile never gets narrower
// than the minimum tile width unless it is alone in its row.

#include <QList>

namespace velmo::chats::media {

// One tile, in logical pixels from the album's top-left corner (callers mirror `left` in
// right-to-left text). `height` includes the footer.
struct MediaAlbumTile {
  int index = 0;
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;

  friend bool operator==(const MediaAlbumTile&, const MediaAlbumTile&) = default;
};

struct MediaAlbumOptions {
  double footerHeight = 0;     // added below every row
  double gap = 8;              // between the tiles of a row and between rows
  int maximumItemsPerRow = 3;  // clamped into 1..3
  double maximumRowHeight = 320;
  double minimumRowHeight = 96;
};

class MediaAlbumLayout {
 public:
  // The empty layout: no tiles, height 0.
  MediaAlbumLayout() = default;

  // Tiles for items of the given aspect ratios (width / height) in `width`. No ratios, or a width
  // that is not a positive finite number, give the empty layout. Ratios that are not positive
  // finite numbers count as 1; the others are bounded to 0.6..2.8.
  static MediaAlbumLayout calculate(const QList<double>& ratios, double minimumTileWidth, double width,
                                    const MediaAlbumOptions& options = {});

  // One tile per ratio, in input order (row by row, left to right).
  const QList<MediaAlbumTile>& tiles() const { return _tiles; }
  // The rows with their footers and the gaps between them.
  double height() const { return _height; }

 private:
  MediaAlbumLayout(QList<MediaAlbumTile> tiles, double height) : _tiles(std::move(tiles)), _height(height) {}

  QList<MediaAlbumTile> _tiles;
  double _height = 0;
};

// The widths of one row's tiles: in proportion to their ratios, except that tiles whose share
// would fall below `minimumTileWidth` get exactly that and the others share the rest. The widths
// add up to `rowWidth`.
QList<double> mediaAlbumRowWidths(const QList<double>& ratios, double rowWidth, double minimumTileWidth);

}  // namespace velmo::chats::media
