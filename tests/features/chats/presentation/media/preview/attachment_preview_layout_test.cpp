/*
 * Pins the numbers of the preview's layout and of the dialog around it. The layout splits the
 * staged items into runs, arranges each run at the given width, and stacks the runs 20 apart;
 * groupEnd() exposes the split and calculate() the resulting tiles and total height. The dialog
 * size works from the same items, but caps its estimate by a fixed limit and by the window.
 * Expected values are exact, so a changed gap, cap or row height shows up here.
 */
#include "features/chats/presentation/media/preview/attachment_preview_layout.h"
#include "preview_test_support.h"

#include <gtest/gtest.h>

namespace velmo::chats::media {
namespace {

using namespace preview_test;
using Kind = MessageAttachmentKind;

// Room for the actions, added to kFileRow for an item that is not visual: 64 + 40 = 104.
constexpr double kTarget = 40;
constexpr double kFileRow = 64;

AttachmentPreviewGeometry layOut(const QList<StagedAttachment>& items, bool group, double width = 560) {
  return AttachmentPreviewLayout(items, group, kTarget, kFileRow).calculate(width);
}

TEST(AttachmentPreviewLayoutTest, TwoSquaresShareOneRowWithTheThinGap) {
  const AttachmentPreviewGeometry geometry = layOut(images(2), true);
  ASSERT_EQ(geometry.tiles.size(), 2);
  EXPECT_DOUBLE_EQ(geometry.tiles[0].left, 0);
  // The gap inside a group is 3, so each square gets (560 - 3) / 2 = 278.5 and the second starts
  // at 278.5 + 3 = 281.5.
  EXPECT_DOUBLE_EQ(geometry.tiles[0].width, 278.5);
  EXPECT_DOUBLE_EQ(geometry.tiles[0].height, 278.5);
  EXPECT_DOUBLE_EQ(geometry.tiles[1].left, 281.5);
  EXPECT_DOUBLE_EQ(geometry.tiles[1].top, 0);
  EXPECT_DOUBLE_EQ(geometry.height, 278.5);
}

TEST(AttachmentPreviewLayoutTest, ElevenImagesMakeAGroupOfTenAndOneTwentyBelow) {
  const QList<StagedAttachment> items = images(11);
  const AttachmentPreviewLayout layout(items, true, kTarget, kFileRow);
  // groupEnd() takes the first index of a group and returns the index after its last item. Ten
  // items fill a group, so the eleventh starts its own.
  EXPECT_EQ(layout.groupEnd(0), 10);
  EXPECT_EQ(layout.groupEnd(10), 11);
  const AttachmentPreviewGeometry geometry = layout.calculate(560);
  ASSERT_EQ(geometry.tiles.size(), 11);
  double firstBottom = 0;
  // Takes the lowest edge over the whole group rather than trusting the last tile to reach it.
  for (int i = 0; i < 10; ++i) firstBottom = std::max(firstBottom, geometry.tiles[i].top + geometry.tiles[i].height);
  EXPECT_DOUBLE_EQ(geometry.tiles[10].top, firstBottom + 20);
  // A tile's index counts through all items and does not restart with each group.
  EXPECT_EQ(geometry.tiles[10].index, 10);
  EXPECT_DOUBLE_EQ(geometry.height, geometry.tiles[10].top + geometry.tiles[10].height);
}

TEST(AttachmentPreviewLayoutTest, GroupsFollowKindsAndAVoiceNoteStandsAlone) {
  struct Case {
    const char* name;
    QList<StagedAttachment> items;
    bool group;
    // The index of each group's first item, as the loop below collects them.
    QList<qsizetype> groupStarts;
  };
  // Images and videos may share a group, while a voice note never joins one, not even with another
  // voice note. An image flagged as sent as a file counts as a file: it joins "a", and the plain
  // image after it starts a new group at 2.
  const QList<Case> cases = {
      {"image video voice image",
       {staged("a", Kind::image), staged("b", Kind::video), staged("c", Kind::voice), staged("d", Kind::image)},
       true,
       {0, 2, 3}},
      {"audio between images",
       {staged("a", Kind::image), staged("b", Kind::audio), staged("c", Kind::image)},
       true,
       {0, 1, 2}},
      {"two voice notes", {staged("a", Kind::voice), staged("b", Kind::voice)}, true, {0, 1}},
      {"an image sent as a file groups with files",
       {staged("a", Kind::file), staged("b", Kind::image, 10, 10, true), staged("c", Kind::image)},
       true,
       {0, 2}},
      {"grouping off", images(3), false, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    const AttachmentPreviewLayout layout(c.items, c.group, kTarget, kFileRow);
    QList<qsizetype> starts;
    // Each group's end is the next group's start. The walk finishes only because groupEnd()
    // returns an index beyond the one it was given.
    for (qsizetype s = 0; s < c.items.size(); s = layout.groupEnd(s)) starts.append(s);
    EXPECT_EQ(starts, c.groupStarts) << c.name;
  }
}

TEST(AttachmentPreviewLayoutTest, ANonVisualItemIsAFullWidthRowWithRoomForItsActions) {
  const AttachmentPreviewGeometry geometry =
      layOut({staged("a", Kind::image), staged("b", Kind::audio), staged("c", Kind::image)}, true);
  ASSERT_EQ(geometry.tiles.size(), 3);
  const MediaAlbumTile audio = geometry.tiles[1];
  EXPECT_DOUBLE_EQ(audio.left, 0);
  EXPECT_DOUBLE_EQ(audio.width, 560);
  EXPECT_DOUBLE_EQ(audio.height, 104);
  EXPECT_DOUBLE_EQ(audio.top, geometry.tiles[0].height + 20);
  // The gap of 20 applies on both sides of the row, since the audio item splits the two images
  // into separate groups.
  EXPECT_DOUBLE_EQ(geometry.tiles[2].top, audio.top + 104 + 20);
}

TEST(AttachmentPreviewLayoutTest, GroupingOffGivesEachImageItsOwnRowOfAtMost320) {
  const AttachmentPreviewGeometry geometry = layOut(images(2), false);
  ASSERT_EQ(geometry.tiles.size(), 2);
  // A square would be 560 high at full width, so the cap of 320 applies. The second then starts at
  // 320 + 20 = 340 and ends at 660.
  EXPECT_DOUBLE_EQ(geometry.tiles[0].height, 320);
  EXPECT_DOUBLE_EQ(geometry.tiles[1].top, 340);
  EXPECT_DOUBLE_EQ(geometry.height, 660);
}

TEST(AttachmentPreviewLayoutTest, NoItemsHaveNoHeight) {
  const AttachmentPreviewGeometry geometry = layOut({}, true);
  EXPECT_TRUE(geometry.tiles.isEmpty());
  EXPECT_DOUBLE_EQ(geometry.height, 0);
}

TEST(AttachmentPreviewDialogSizeTest, FilesGrowByRowsUpToThreeAndMediaFollowTheAlbumEstimate) {
  // Each row adds 112 to a base of 160. An empty list is sized like one row, and five files like
  // three: 160 + 3 × 112 = 496.
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::filesHeight(0), 272);
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::filesHeight(1), 272);
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::filesHeight(2), 384);
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::filesHeight(5), 496);
  // One square image in a 1280 window: a row of 320 plus 152.
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::mediaHeight(images(1), true, 1280, kTarget), 472);
  // Three squares ungrouped estimate 3 × 320 + 2 × 3 + 152 = 1118, capped at 640.
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::mediaHeight(images(3), false, 1280, kTarget), 640);
  // The flag says whether the items form a file list, which gets the narrower dialog. A window of
  // 700 leaves 700 - 32 = 668, which limits the media width of 760 but not 520.
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::width(true), 520);
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::width(false), 760);
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::width(false, 700), 668) << "kept inside a narrow window";
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::width(true, 700), 520);
  // Never taller than the window less 64, and never negative.
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::height(images(1), false, true, 1280, 900, kTarget), 472);
  // The content asks for 472, but the window allows only 500 - 64 = 436.
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::height(images(1), false, true, 1280, 500, kTarget), 436);
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::height({}, true, true, 1280, 300, kTarget), 236);
  // 40 - 64 would be -24, so the height stops at 0.
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::height({}, true, true, 1280, 40, kTarget), 0);
}

TEST(AttachmentPreviewDialogSizeTest, OnlyFilesAndAudioMakeAFileList) {
  // An empty selection counts as a file list.
  EXPECT_TRUE(hasOnlyFiles({}));
  EXPECT_TRUE(hasOnlyFiles({staged("a", Kind::file), staged("b", Kind::audio)}));
  // Sending as a file outweighs the kind, so even images and videos qualify.
  EXPECT_TRUE(hasOnlyFiles({staged("a", Kind::image, 1, 1, true), staged("b", Kind::video, 1, 1, true)}));
  // A voice note is not visual, yet it keeps the items from being a file list.
  EXPECT_FALSE(hasOnlyFiles({staged("a", Kind::file), staged("b", Kind::voice)}));
  EXPECT_FALSE(hasOnlyFiles({staged("a", Kind::file), staged("b", Kind::video)}));
}

}  // namespace
}  // namespace velmo::chats::media
