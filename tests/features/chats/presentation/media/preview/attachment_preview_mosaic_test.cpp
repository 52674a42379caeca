#include "features/chats/presentation/media/preview/attachment_preview_mosaic.h"
#include "preview_test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace velmo::chats::media {
namespace {

using namespace preview_test;

QStringList shownIds(const AttachmentPreviewMosaic& mosaic) {
  QStringList ids;
  for (const StagedAttachment& item : mosaic.orderedItems()) ids << item.id;
  return ids;
}

QStringList builtIds(const AttachmentPreviewMosaic& mosaic) {
  QStringList ids;
  for (const MediaAlbumTile& tile : mosaic.tiles()) {
    if (mosaic.isTileBuilt(tile)) ids << mosaic.orderedItems()[tile.index].id;
  }
  return ids;
}

class AttachmentPreviewMosaicTest : public ::testing::Test {
 protected:
  AttachmentPreviewMosaic mosaic;
  QSignalSpy moves{&mosaic, &AttachmentPreviewMosaic::moveRequested};

  // Three squares in one row of a 560 × 300 box: tiles about 184.7 wide at 0, 187.7 and 375.3.
  void threeInARow() {
    mosaic.setViewport(560, 300);
    mosaic.setItems(images(3));
  }
  // Ten squares without grouping: rows of 320, 20 apart; 3380 high in a 560 × 300 box.
  void tenInAColumn() {
    mosaic.setGroup(false);
    mosaic.setViewport(560, 300);
    mosaic.setItems(images(10));
  }
};

TEST_F(AttachmentPreviewMosaicTest, ADropAtAnotherTileAsksForOneMoveAndTheOrderReturnsWithTheItems) {
  threeInARow();
  ASSERT_TRUE(mosaic.startDrag(QStringLiteral("i0")));
  EXPECT_FALSE(mosaic.startDrag(QStringLiteral("i1"))) << "one drag at a time";
  mosaic.updatePointer(460, 90);
  EXPECT_EQ(shownIds(mosaic), (QStringList{"i1", "i2", "i0"})) << "the tiles follow the pointer at once";
  EXPECT_TRUE(moves.isEmpty()) << "nothing is committed before the drop";

  mosaic.acceptDrop(QStringLiteral("i0"));
  ASSERT_EQ(moves.size(), 1);
  EXPECT_EQ(moves[0], (QVariantList{0, 2}));
  EXPECT_FALSE(mosaic.isDragging());
}

TEST_F(AttachmentPreviewMosaicTest, SmallMovementsAndTileBordersDoNotReorder) {
  threeInARow();
  ASSERT_TRUE(mosaic.startDrag(QStringLiteral("i0")));
  mosaic.updatePointer(280, 90);
  ASSERT_EQ(shownIds(mosaic), (QStringList{"i1", "i0", "i2"}));
  // Back over the first tile's place but within 10 of the last reorder point: nothing.
  mosaic.updatePointer(275, 84);
  EXPECT_EQ(shownIds(mosaic), (QStringList{"i1", "i0", "i2"}));
  // Within the 8-wide border of the first tile: nothing either.
  mosaic.updatePointer(180, 90);
  EXPECT_EQ(shownIds(mosaic), (QStringList{"i1", "i0", "i2"}));
  mosaic.updatePointer(90, 90);
  EXPECT_EQ(shownIds(mosaic), (QStringList{"i0", "i1", "i2"}));
  mosaic.acceptDrop(QStringLiteral("i0"));
  EXPECT_TRUE(moves.isEmpty()) << "a drop at its own place moves nothing";
}

TEST_F(AttachmentPreviewMosaicTest, ADragThatEndsOutsideOrOutlivesItsItemsMovesNothing) {
  threeInARow();
  ASSERT_TRUE(mosaic.startDrag(QStringLiteral("i0")));
  mosaic.updatePointer(460, 90);
  mosaic.updatePointer(700, 90);  // outside the box: the shown order stays
  EXPECT_EQ(shownIds(mosaic), (QStringList{"i1", "i2", "i0"}));
  mosaic.endDrag();
  EXPECT_EQ(shownIds(mosaic), (QStringList{"i0", "i1", "i2"})) << "the tiles go back";

  ASSERT_TRUE(mosaic.startDrag(QStringLiteral("i0")));
  mosaic.updatePointer(460, 90);
  mosaic.setItems(images(2));  // an item went away underneath
  EXPECT_FALSE(mosaic.isDragging());
  mosaic.acceptDrop(QStringLiteral("i0"));
  EXPECT_TRUE(moves.isEmpty());
}

TEST_F(AttachmentPreviewMosaicTest, ADragSurvivesTheSameItemsButNotEditingOffOrAGroupingChange) {
  threeInARow();
  ASSERT_TRUE(mosaic.startDrag(QStringLiteral("i0")));
  mosaic.setItems(images(3));
  EXPECT_TRUE(mosaic.isDragging());
  mosaic.setGroup(false);
  EXPECT_FALSE(mosaic.isDragging());

  mosaic.setGroup(true);
  ASSERT_TRUE(mosaic.startDrag(QStringLiteral("i1")));
  mosaic.setEditable(false);
  EXPECT_FALSE(mosaic.isDragging());
  EXPECT_FALSE(mosaic.startDrag(QStringLiteral("i1"))) << "no drag while not editable";
}

TEST_F(AttachmentPreviewMosaicTest, RightToLeftMirrorsTheTilesAndThePointerAlike) {
  threeInARow();
  mosaic.setMirrored(true);
  const QList<MediaAlbumTile> tiles = mosaic.tiles();
  ASSERT_EQ(tiles.size(), 3);
  EXPECT_NEAR(tiles[0].left, 560 - tiles[0].width, 1e-9) << "the first tile sits at the right";
  EXPECT_NEAR(tiles[2].left, 0, 1e-9);

  ASSERT_TRUE(mosaic.startDrag(QStringLiteral("i0")));
  mosaic.updatePointer(100, 90);  // over the last tile on screen
  EXPECT_EQ(shownIds(mosaic), (QStringList{"i1", "i2", "i0"}));
  mosaic.acceptDrop(QStringLiteral("i0"));
  ASSERT_EQ(moves.size(), 1);
  EXPECT_EQ(moves[0], (QVariantList{0, 2}));
}

TEST_F(AttachmentPreviewMosaicTest, OnlyTilesNearTheViewAreBuiltAndTheDraggedOneAlways) {
  tenInAColumn();
  EXPECT_DOUBLE_EQ(mosaic.contentHeight(), 10 * 320 + 9 * 20);
  EXPECT_EQ(builtIds(mosaic), (QStringList{"i0", "i1"}));
  mosaic.setScrollOffset(1360);  // i4 at the top
  EXPECT_EQ(builtIds(mosaic), (QStringList{"i3", "i4", "i5"}));
  mosaic.setScrollOffset(1e9);
  EXPECT_DOUBLE_EQ(mosaic.scrollOffset(), mosaic.contentHeight() - 300);

  mosaic.setScrollOffset(0);
  ASSERT_TRUE(mosaic.startDrag(QStringLiteral("i7")));
  EXPECT_EQ(builtIds(mosaic), (QStringList{"i0", "i1", "i7"}));
  mosaic.endDrag();
}

TEST_F(AttachmentPreviewMosaicTest, NearAnEdgeTheContentScrollsFasterTowardsItAndNoFurtherThanAShortFrame) {
  tenInAColumn();
  mosaic.setScrollOffset(1000);
  ASSERT_TRUE(mosaic.startDrag(QStringLiteral("i0")));
  mosaic.tick(0);

  struct Step {
    double y;
    double elapsed;
    double expectedDelta;
  };
  // The band is min(300 / 3, 60) = 60 deep; frames step at most 32 ms.
  const QList<Step> steps = {
      {30, 0.016, -0.5 * 520 * 0.016},   // halfway into the top band: half speed
      {-40, 0.032, -520 * 0.016},        // above the box: full speed
      {150, 0.048, 0},                   // the middle: still
      {285, 0.064, 0.75 * 520 * 0.016},  // three quarters into the bottom band
      {300, 0.264, 520 * 0.032},         // a 200 ms frame moves as far as a 32 ms one
  };
  for (const Step& step : steps) {
    const double before = mosaic.scrollOffset();
    mosaic.updatePointer(280, step.y);
    mosaic.tick(step.elapsed);
    EXPECT_NEAR(mosaic.scrollOffset() - before, step.expectedDelta, 1e-9) << "pointer at " << step.y;
  }

  mosaic.updatePointer(-5, 0);  // left of the box: no scrolling
  const double before = mosaic.scrollOffset();
  mosaic.tick(0.3);
  EXPECT_DOUBLE_EQ(mosaic.scrollOffset(), before);

  // Held at the top edge it keeps scrolling until the start of the content.
  mosaic.updatePointer(280, 0);
  double elapsed = 0.3;
  for (int frame = 0; frame < 400 && mosaic.scrollOffset() > 0; ++frame) mosaic.tick(elapsed += 0.016);
  EXPECT_DOUBLE_EQ(mosaic.scrollOffset(), 0);
  mosaic.endDrag();
}

TEST_F(AttachmentPreviewMosaicTest, TheOrderFollowsThePointerWhileTheContentScrollsUnderIt) {
  tenInAColumn();
  ASSERT_TRUE(mosaic.startDrag(QStringLiteral("i0")));
  mosaic.tick(0);
  mosaic.updatePointer(280, 299);  // bottom edge, over i0 itself at first
  EXPECT_EQ(shownIds(mosaic).first(), QStringLiteral("i0"));
  double elapsed = 0;
  for (int frame = 0; frame < 60; ++frame) mosaic.tick(elapsed += 0.016);
  EXPECT_GT(mosaic.scrollOffset(), 300);
  EXPECT_GT(shownIds(mosaic).indexOf(QStringLiteral("i0")), 0) << "the dragged item moved down with the content";
  mosaic.endDrag();
}

}  // namespace
}  // namespace velmo::chats::media

namespace velmo::chats::media {
namespace {

using View = AttachmentPreviewMosaic::View;

TEST(AttachmentPreviewGalleryViewTest, OneItemShowsAloneAndAnOpenedOriginalLastsWhileItsItemDoes) {
  AttachmentPreviewMosaic mosaic;
  mosaic.setItems(preview_test::images(1));
  EXPECT_EQ(mosaic.view(), View::Single);
  EXPECT_EQ(mosaic.shownId(), QStringLiteral("i0"));
  mosaic.openOriginal(QStringLiteral("i0"));
  EXPECT_EQ(mosaic.view(), View::Single) << "nothing to go back to";

  mosaic.setItems(preview_test::images(3));
  EXPECT_EQ(mosaic.view(), View::Opened);
  mosaic.closeOriginal();
  EXPECT_EQ(mosaic.view(), View::Mosaic);
  EXPECT_TRUE(mosaic.shownId().isEmpty());

  mosaic.openOriginal(QStringLiteral("i2"));
  EXPECT_EQ(mosaic.shownId(), QStringLiteral("i2"));
  mosaic.setItems(preview_test::images(2));  // i2 went away
  EXPECT_EQ(mosaic.view(), View::Mosaic);
}

// The view's tiles are rows keyed by item id: a reorder or a scroll moves the rows that stay, so a
// tile keeps its view (and its pointer grab during a drag); only tiles entering or leaving the
// built range come and go.
TEST_F(AttachmentPreviewMosaicTest, TheTileModelKeepsItsRowsAcrossReordersAndScrolls) {
  threeInARow();
  AttachmentPreviewTileModel* model = mosaic.tileModel();
  QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(model, &QAbstractItemModel::modelReset);
  const auto rowIds = [&] {
    QStringList ids;
    for (const AttachmentPreviewTileRow& row : model->rows()) ids << row.id;
    return ids;
  };
  EXPECT_EQ(rowIds(), (QStringList{"i0", "i1", "i2"}));

  ASSERT_TRUE(mosaic.startDrag(QStringLiteral("i0")));
  mosaic.updatePointer(460, 90);
  ASSERT_EQ(shownIds(mosaic), (QStringList{"i1", "i2", "i0"}));
  EXPECT_EQ(rowIds(), (QStringList{"i1", "i2", "i0"})) << "reordering moves rows, it makes none";
  EXPECT_TRUE(inserted.isEmpty());
  EXPECT_TRUE(removed.isEmpty());
  const QRectF last = model->data(model->index(2), AttachmentPreviewTileModel::RectRole).toRectF();
  EXPECT_GT(last.left(), 300) << "the dragged one now sits at the end";
  mosaic.endDrag();

  // Scrolling far down drops the tiles far above and makes the ones coming into range.
  tenInAColumn();
  mosaic.setScrollOffset(1700);
  const QStringList after = rowIds();
  const QStringList built = builtIds(mosaic);
  EXPECT_EQ(after, built);
  EXPECT_FALSE(after.contains(QStringLiteral("i0"))) << "far above the view";
  EXPECT_TRUE(reset.isEmpty());
}

}  // namespace
}  // namespace velmo::chats::media
