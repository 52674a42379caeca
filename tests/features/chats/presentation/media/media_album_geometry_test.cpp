// The album geometry QML reads: the layout's tiles for the given width, an unbounded width laid
// out as 560, and nothing without a width.
#include "features/chats/presentation/media/media_album_geometry.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <limits>

namespace velmo::chats::media {
namespace {

TEST(MediaAlbumGeometryTest, FourSquaresMakeTwoRowsAndAnUnboundedWidthCountsAs560) {
  struct Case {
    qreal width;
    qreal tileSide;  // 0: no tiles
  };
  const qreal unbounded = std::numeric_limits<qreal>::infinity();
  for (const Case& entry : {Case{560, 276}, Case{unbounded, 276}, Case{344, 168}, Case{0, 0}}) {
    SCOPED_TRACE(entry.width);
    MediaAlbumGeometry geometry;
    geometry.setRatios({1.0, 1.0, 1.0, 1.0});
    geometry.setAvailableWidth(entry.width);
    const QVariantList tiles = geometry.tiles();
    if (entry.tileSide == 0) {
      EXPECT_TRUE(tiles.isEmpty());
      EXPECT_EQ(geometry.contentHeight(), 0);
      continue;
    }
    ASSERT_EQ(tiles.size(), 4);
    // Two by two: the fourth tile sits one side and one gap right of and below the first.
    const QVariantMap last = tiles[3].toMap();
    EXPECT_DOUBLE_EQ(last.value("width").toDouble(), entry.tileSide);
    EXPECT_DOUBLE_EQ(last.value("x").toDouble(), entry.tileSide + 8);
    EXPECT_DOUBLE_EQ(last.value("y").toDouble(), entry.tileSide + 8);
    EXPECT_DOUBLE_EQ(geometry.contentHeight(), 2 * entry.tileSide + 8);
  }
}

}  // namespace
}  // namespace velmo::chats::media
