#include "features/chats/presentation/media/rules/media_album_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmo::chats::media {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

void expectTile(const MediaAlbumTile& tile, int index, double left, double top, double width, double height) {
  SCOPED_TRACE(testing::Message() << "tile " << index);
  EXPECT_EQ(tile.index, index);
  EXPECT_NEAR(tile.left, left, 1e-9);
  EXPECT_NEAR(tile.top, top, 1e-9);
  EXPECT_NEAR(tile.width, width, 1e-9);
  EXPECT_NEAR(tile.height, height, 1e-9);
}

TEST(MediaAlbumLayout, NothingToLayOutGivesTheEmptyLayout) {
  const struct {
    QList<double> ratios;
    double width;
  } cases[] = {{{}, 560}, {{1.0}, 0}, {{1.0}, -10}, {{1.0}, kInfinity}, {{1.0}, kNaN}};
  for (const auto& c : cases) {
    const MediaAlbumLayout layout = MediaAlbumLayout::calculate(c.ratios, 96, c.width);
    EXPECT_TRUE(layout.tiles().isEmpty()) << c.width;
    EXPECT_EQ(layout.height(), 0.0) << c.width;
  }
}

TEST(MediaAlbumLayout, SquaresFillRowsOfTheAvailableWidth) {
  // One square: a full-width tile whose height is capped at 320, not narrowed to its ratio.
  MediaAlbumLayout one = MediaAlbumLayout::calculate({1.0}, 96, 560);
  ASSERT_EQ(one.tiles().size(), 1);
  expectTile(one.tiles()[0], 0, 0, 0, 560, 320);
  EXPECT_DOUBLE_EQ(one.height(), 320);

  // Two squares at 560: one row, tiles at 0 and 284.
  MediaAlbumLayout two = MediaAlbumLayout::calculate({1.0, 1.0}, 96, 560);
  ASSERT_EQ(two.tiles().size(), 2);
  expectTile(two.tiles()[0], 0, 0, 0, 276, 276);
  expectTile(two.tiles()[1], 1, 284, 0, 276, 276);
  EXPECT_DOUBLE_EQ(two.height(), 276);

  // Three squares at 560: one row of three.
  MediaAlbumLayout three = MediaAlbumLayout::calculate({1.0, 1.0, 1.0}, 96, 560);
  ASSERT_EQ(three.tiles().size(), 3);
  for (int i = 0; i < 3; ++i) expectTile(three.tiles()[i], i, i * (544.0 / 3 + 8), 0, 544.0 / 3, 544.0 / 3);

  // Four squares at 560: two rows of two.
  MediaAlbumLayout four = MediaAlbumLayout::calculate({1.0, 1.0, 1.0, 1.0}, 96, 560);
  ASSERT_EQ(four.tiles().size(), 4);
  expectTile(four.tiles()[2], 2, 0, 284, 276, 276);
  expectTile(four.tiles()[3], 3, 284, 284, 276, 276);
  EXPECT_DOUBLE_EQ(four.height(), 560);
}

TEST(MediaAlbumLayout, NarrowWidthsKeepTheMinimumTileWidth) {
  // Three squares at 200: a lone first tile, then two tiles held at the minimum width.
  MediaAlbumLayout three = MediaAlbumLayout::calculate({1.0, 1.0, 1.0}, 96, 200);
  ASSERT_EQ(three.tiles().size(), 3);
  expectTile(three.tiles()[0], 0, 0, 0, 200, 200);
  expectTile(three.tiles()[1], 1, 0, 208, 96, 96);
  expectTile(three.tiles()[2], 2, 104, 208, 96, 96);
  EXPECT_DOUBLE_EQ(three.height(), 304);

  // Two squares at 150: a row of two would need 2 × 96 + 8, so each gets a row of its own.
  MediaAlbumLayout two = MediaAlbumLayout::calculate({1.0, 1.0}, 96, 150);
  ASSERT_EQ(two.tiles().size(), 2);
  expectTile(two.tiles()[0], 0, 0, 0, 150, 150);
  expectTile(two.tiles()[1], 1, 0, 158, 150, 150);
  EXPECT_DOUBLE_EQ(two.height(), 308);
}

TEST(MediaAlbumLayout, ExtremeRatiosAreBoundedAndAFooterAddsToEveryRow) {
  // 0.5 and 3.0 count as 0.6 and 2.8; the first tile is held at the minimum width.
  const double rowHeight = 544.0 / (0.6 + 2.8 + 1.0);
  for (double footer : {0.0, 24.0}) {
    SCOPED_TRACE(footer);
    MediaAlbumLayout layout = MediaAlbumLayout::calculate({0.5, 3.0, 1.0}, 96, 560, {.footerHeight = footer});
    ASSERT_EQ(layout.tiles().size(), 3);
    EXPECT_NEAR(rowHeight, 123.63636363636364, 1e-9);
    const double rest = 544.0 - 96;
    expectTile(layout.tiles()[0], 0, 0, 0, 96, rowHeight + footer);
    expectTile(layout.tiles()[1], 1, 104, 0, rest * 2.8 / 3.8, rowHeight + footer);
    expectTile(layout.tiles()[2], 2, 104 + rest * 2.8 / 3.8 + 8, 0, rest * 1.0 / 3.8, rowHeight + footer);
    EXPECT_NEAR(layout.height(), rowHeight + footer, 1e-9);
  }

  // Ratios that are not positive finite numbers count as squares.
  MediaAlbumLayout odd = MediaAlbumLayout::calculate({kNaN, -2.0, 0.0, kInfinity}, 96, 560);
  MediaAlbumLayout squares = MediaAlbumLayout::calculate({1.0, 1.0, 1.0, 1.0}, 96, 560);
  EXPECT_EQ(odd.tiles(), squares.tiles());

  // Two rows with a footer: 24 more per row, widths unchanged.
  MediaAlbumLayout footed = MediaAlbumLayout::calculate({1.0, 1.0, 1.0, 1.0}, 96, 560, {.footerHeight = 24});
  expectTile(footed.tiles()[3], 3, 284, 308, 276, 300);
  EXPECT_DOUBLE_EQ(footed.height(), 608);
}

TEST(MediaAlbumLayout, ItemsPerRowAreClampedIntoOneToThree) {
  const QList<double> squares{1.0, 1.0, 1.0};
  const auto layout = [&](int perRow) {
    return MediaAlbumLayout::calculate(squares, 96, 560, {.maximumItemsPerRow = perRow}).tiles();
  };
  EXPECT_EQ(layout(0), layout(1));
  EXPECT_EQ(layout(7), layout(3));
  // One per row: every tile alone and full width.
  for (const MediaAlbumTile& tile : layout(0)) EXPECT_DOUBLE_EQ(tile.width, 560);
}

TEST(MediaAlbumLayout, EveryRowFillsTheWidthExactly) {
  // A spread of mixed albums at several widths: each row's tiles and gaps add up to the width, rows
  // follow each other with one gap, and no tile of a shared row is below the minimum.
  const QList<QList<double>> albums{{1.5, 0.7, 1.0, 2.2, 0.6}, {0.75, 0.75}, {2.8, 2.8, 2.8, 0.6, 1.3, 1.0, 1.0}};
  for (const QList<double>& ratios : albums) {
    for (double width : {120.0, 260.0, 420.0, 700.0}) {
      const MediaAlbumLayout layout = MediaAlbumLayout::calculate(ratios, 96, width);
      ASSERT_EQ(layout.tiles().size(), ratios.size());
      double rowEnd = 0;
      double top = 0;
      for (qsizetype i = 0; i < layout.tiles().size(); ++i) {
        const MediaAlbumTile& tile = layout.tiles()[i];
        EXPECT_EQ(tile.index, i);
        if (tile.left == 0 && i > 0) {
          EXPECT_NEAR(rowEnd, width, 1e-6) << "row before tile " << i << " at " << width;
          top += layout.tiles()[i - 1].height + 8;
        } else if (tile.left > 0) {
          EXPECT_NEAR(tile.left, rowEnd + 8, 1e-6);
          EXPECT_GE(tile.width, 96 - 1e-9);
        }
        EXPECT_NEAR(tile.top, top, 1e-6);
        rowEnd = tile.left + tile.width;
      }
      EXPECT_NEAR(rowEnd, width, 1e-6);
      EXPECT_NEAR(layout.height(), top + layout.tiles().last().height, 1e-6);
    }
  }
}

TEST(MediaAlbumRowWidths, ShareTheRowInProportionAboveTheMinimum) {
  EXPECT_EQ(mediaAlbumRowWidths({1.0}, 30, 96), QList<double>{30});
  const QList<double> widths = mediaAlbumRowWidths({0.6, 2.8, 1.0}, 544, 96);
  EXPECT_DOUBLE_EQ(widths[0], 96);
  EXPECT_DOUBLE_EQ(widths[0] + widths[1] + widths[2], 544);
  // Everyone narrow: each gets the minimum.
  EXPECT_EQ(mediaAlbumRowWidths({1.0, 1.0}, 192, 100), (QList<double>{100, 100}));
}

}  // namespace
}  // namespace velmo::chats::media
