/*
 * Checks the rules behind the attachment preview's file list without loading any QML: the order
 * actions an item offers, the height of the list, what the media loader reads, and how a row drag
 * turns into a move request. The first tests call static functions with plain numbers. The loader
 * tests run over a store that records its reads, and drain the event queue before looking at a
 * result. The drag tests share a fixture whose signal spy counts the requested moves.
 */
#include "core/errors/errors.h"
#include "features/chats/presentation/media/preview/attachment_preview_file_drag.h"
#include "features/chats/presentation/media/preview/attachment_preview_items.h"
#include "features/chats/presentation/media/preview/attachment_preview_media_loader.h"
#include "preview_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>


namespace velmo::chats::media {
namespace {

using namespace preview_test;
using Kind = MessageAttachmentKind;
using Actions = AttachmentOrderActions;

TEST(AttachmentPreviewItemsTest, OrderActionsStopAtTheEndsAndVanishWithEditingOff) {
  // The index counts from zero and the label from one, so index 2 reads as 3.
  EXPECT_EQ(attachmentPositionLabel(2, 5), QStringLiteral("3 / 5"));
  struct Case {
    qsizetype index, count;
    bool editable;
    // In order: move earlier, move later, and a third flag that in these cases depends on editing
    // alone, so it stays true even for a single item.
    Actions expected;
  };
  const QList<Case> cases = {
      {0, 3, true, {false, true, true}},   // first: no earlier
      {1, 3, true, {true, true, true}},
      {2, 3, true, {true, false, true}},   // last: no later
      {0, 1, true, {false, false, true}},  // a single item cannot move
      {1, 3, false, {false, false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Actions::of(c.index, c.count, c.editable), c.expected) << c.index << " of " << c.count;
  }
}

TEST(AttachmentPreviewItemsTest, TheFileListShowsAtMostThreeRowsAndAcceptsOnlyRealMoves) {
  const double row = AttachmentPreviewFileList::rowHeight(64, 40);
  // The two parts add up, 64 + 40. Seven rows below still give 3 × 104 = 312.
  EXPECT_DOUBLE_EQ(row, 104);
  EXPECT_DOUBLE_EQ(AttachmentPreviewFileList::height(0, row), 0);
  EXPECT_DOUBLE_EQ(AttachmentPreviewFileList::height(2, row), 208);
  EXPECT_DOUBLE_EQ(AttachmentPreviewFileList::height(7, row), 312);

  // The arguments are from, to, count and editable. With three items the indexes run from 0 to 2,
  // so -1 and 3 are refused, and so is a move onto the same index.
  EXPECT_TRUE(AttachmentPreviewFileList::acceptsMove(0, 2, 3, true));
  EXPECT_FALSE(AttachmentPreviewFileList::acceptsMove(0, 2, 3, false));
  EXPECT_FALSE(AttachmentPreviewFileList::acceptsMove(1, 1, 3, true));
  EXPECT_FALSE(AttachmentPreviewFileList::acceptsMove(-1, 1, 3, true));
  EXPECT_FALSE(AttachmentPreviewFileList::acceptsMove(0, 3, 3, true));
}

using Status = AttachmentPreviewMediaLoader::Status;

TEST(AttachmentPreviewMediaLoaderTest, ReadsTheThumbnailOrTheOriginalAndNothingForAFile) {
  auto store = std::make_shared<ReadingStore>();
  // The last argument chooses the thumbnail over the original. The five loaders share one store,
  // so its list of reads covers them together.
  AttachmentPreviewMediaLoader thumbnail(store, storedOf(Kind::image, QStringLiteral("thumb")), true);
  AttachmentPreviewMediaLoader original(store, storedOf(Kind::video), false);
  AttachmentPreviewMediaLoader noThumbnail(store, storedOf(Kind::image), true);
  AttachmentPreviewMediaLoader file(store, storedOf(Kind::file), false);
  AttachmentPreviewMediaLoader image(store, storedOf(Kind::image), false);
  test::drainEvents();

  EXPECT_EQ(thumbnail.status(), Status::Ready);
  EXPECT_EQ(thumbnail.bytes(), QByteArray("bytes of thumb"));
  EXPECT_EQ(original.bytes(), QByteArray("bytes of original"));
  EXPECT_EQ(noThumbnail.status(), Status::Unavailable) << "the tile shows the kind's icon";
  // Ready does not promise bytes: a file's original is ready with nothing read.
  EXPECT_EQ(file.status(), Status::Ready);
  EXPECT_TRUE(file.bytes().isEmpty());
  EXPECT_EQ(image.status(), Status::Ready);
  EXPECT_EQ(image.shown(), AttachmentPreviewMediaLoader::Shown::Image) << "the zoomable image reads it itself";
  EXPECT_EQ(store->reads, (QStringList{"thumb", "original"}))
      << "neither a missing thumbnail, nor a file, nor an image's original is read here";
}

TEST(AttachmentPreviewMediaLoaderTest, RetryReadsAgainUnderANewGeneration) {
  auto store = std::make_shared<ReadingStore>();
  // Set before the loader is made, because the loader starts its first read without being asked.
  store->fail = true;
  AttachmentPreviewMediaLoader loader(store, storedOf(Kind::audio), false);
  test::drainEvents();
  ASSERT_EQ(loader.status(), Status::Unavailable);
  EXPECT_EQ(loader.generation(), 0);

  store->fail = false;
  loader.retry();
  // Checked before the events are drained: the generation rises inside retry() itself, not when
  // the new read completes.
  EXPECT_EQ(loader.generation(), 1) << "the player keyed by it starts again";
  test::drainEvents();
  EXPECT_EQ(loader.status(), Status::Ready);
  EXPECT_EQ(store->reads.size(), 2);
}

// Rows of 104 for three files "a", "b", "c".
class AttachmentPreviewFileDragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // start() needs both settings: it refuses an id that is not in the list, and it refuses a
    // listed one while editing is off.
    drag.setItemIds({"a", "b", "c"});
    drag.setEditable(true);
  }
  AttachmentPreviewFileDrag drag;
  // Declared after the drag, since members are built in order and the spy connects to it.
  QSignalSpy moves{&drag, &AttachmentPreviewFileDrag::moveRequested};
};

TEST_F(AttachmentPreviewFileDragTest, ADropInsideMovesOnceToTheRowUnderThePointerAndOutsideNothing) {
  ASSERT_TRUE(drag.start(QStringLiteral("a")));
  EXPECT_FALSE(drag.start(QStringLiteral("b"))) << "one drag at a time";
  // With rows of 104 the pointer at 150 is in the second row, which covers 104 to 208.
  drag.update(150);
  EXPECT_EQ(drag.targetIndex(), 1);
  drag.update(5000);
  EXPECT_EQ(drag.targetIndex(), 2) << "below the last row lands last";
  EXPECT_TRUE(moves.isEmpty()) << "nothing moves before the drop";
  drag.drop(true);
  ASSERT_EQ(moves.size(), 1);
  EXPECT_EQ(moves[0], (QVariantList{0, 2}));
  EXPECT_FALSE(drag.isDragging());

  ASSERT_TRUE(drag.start(QStringLiteral("c")));
  // Above the first row the target is held at 0, just as it is held at the last row below the
  // list.
  drag.update(-40);
  EXPECT_EQ(drag.targetIndex(), 0);
  // The target differs from the row's own place, yet a drop outside requests nothing. It still
  // ends the drag, or the next start would be refused.
  drag.drop(false);
  ASSERT_TRUE(drag.start(QStringLiteral("b")));
  drag.drop(true);  // back on its own row
  EXPECT_EQ(moves.size(), 1);
}

TEST_F(AttachmentPreviewFileDragTest, OtherItemsOrEditingOffCancelTheDragButTheSameItemsDoNot) {
  ASSERT_TRUE(drag.start(QStringLiteral("a")));
  drag.setItemIds({"a", "b", "c"});
  EXPECT_TRUE(drag.isDragging()) << "the same ids in the same order";
  drag.setItemIds({"b", "a", "c"});
  EXPECT_FALSE(drag.isDragging());

  ASSERT_TRUE(drag.start(QStringLiteral("a")));
  drag.setEditable(false);
  EXPECT_FALSE(drag.isDragging());
  EXPECT_FALSE(drag.start(QStringLiteral("a")));
  // A drop with no drag under way emits nothing, so a late drop after a cancel does no harm.
  drag.drop(true);
  EXPECT_TRUE(moves.isEmpty());

  // Editing is on again, so the refusal below comes from the unknown id alone.
  drag.setEditable(true);
  EXPECT_FALSE(drag.start(QStringLiteral("gone")));
}

}  // namespace
}  // namespace velmo::chats::media
