// The mobile folder pager's rules: what it reports to the catalog and where it moves, with the
// move counter that makes superseded moves harmless.
#include "features/chats/presentation/chat_list/chat_folder_pager.h"
#include "features/chats/presentation/chat_list/chat_preview_model.h"

#include <gtest/gtest.h>

#include <QList>

namespace velmo::chats {
namespace {

struct Pager {
  QList<int> reports;
  ChatFolderPagerRules rules{0, [this](int filter) { reports << filter; }};
};

TEST(ChatFolderPager, ATabTapAnimatesAcrossPagesWithoutReportingThePagesPassed) {
  Pager p;
  const auto move = p.rules.selectFilter(2, 0.0, true, 280);
  ASSERT_TRUE(move);
  EXPECT_TRUE(move->animate);
  EXPECT_EQ(move->page, 2);
  EXPECT_EQ(move->durationMs, 280);
  EXPECT_EQ(p.reports, QList<int>{2});
  // The pane sets the filter it was told: that is the pager's own change, no second move.
  EXPECT_EQ(p.rules.selectedChanged(2), std::nullopt);
  // The page view passes page 1 on its way: ignored; it settles on 2: reported again (same value).
  p.rules.selectPage(1);
  EXPECT_EQ(p.reports, QList<int>{2});
  p.rules.moveFinished(move->generation);
  EXPECT_EQ(p.rules.targetPage(), std::nullopt);
  p.rules.selectPage(2);
  EXPECT_EQ(p.reports, (QList<int>{2, 2}));
}

TEST(ChatFolderPager, WithAnimationsOffOrNoDistanceAMoveJumps) {
  Pager p;
  auto move = p.rules.moveTo(2, 0.0, true, 0);
  ASSERT_TRUE(move);
  EXPECT_FALSE(move->animate);
  EXPECT_EQ(p.rules.targetPage(), std::nullopt);
  move = p.rules.moveTo(2, 2.00005, true, 280);
  EXPECT_FALSE(move->animate);
  // Unknown current page: the target counts as where it is.
  EXPECT_FALSE(p.rules.moveTo(1, std::nullopt, true, 280)->animate);
  // Not attached: no move at all.
  EXPECT_EQ(p.rules.moveTo(1, 0.0, false, 280), std::nullopt);
}

TEST(ChatFolderPager, ASupersededMoveLeavesTheNewerTargetAlone) {
  Pager p;
  const auto first = p.rules.moveTo(2, 0.0, true, 280);
  const auto second = p.rules.moveTo(1, 0.4, true, 280);
  p.rules.moveFinished(first->generation);
  EXPECT_EQ(p.rules.targetPage(), std::optional<int>(1));
  p.rules.moveFinished(second->generation);
  EXPECT_EQ(p.rules.targetPage(), std::nullopt);
}

TEST(ChatFolderPager, AFilterChangedElsewhereMovesAfterTheFrameUnlessSuperseded) {
  Pager p;
  auto deferred = p.rules.selectedChanged(2);
  ASSERT_TRUE(deferred);
  EXPECT_TRUE(p.rules.deferredMoveDue(*deferred));
  EXPECT_EQ(p.rules.targetPage(), std::optional<int>(2));
  // A user drag before the frame supersedes it, and reports where the pages are.
  p.rules.userScrollStarted(0.0);
  EXPECT_FALSE(p.rules.deferredMoveDue(*deferred));
  EXPECT_EQ(p.reports, QList<int>{0});
  EXPECT_EQ(p.rules.targetPage(), std::nullopt);
}

TEST(ChatFolderPager, TheStripDragsThePagesOnlyWhenPagingIsEnabled) {
  Pager p;
  EXPECT_FALSE(p.rules.startStripDrag(0.0, true, false));
  EXPECT_FALSE(p.rules.startStripDrag(0.0, false, true));
  const int before = p.rules.moveCounter();
  EXPECT_TRUE(p.rules.startStripDrag(0.6, true, true));
  EXPECT_GT(p.rules.moveCounter(), before);
  // Rounded, it stands on page 1: reported since it differs from the selected filter.
  EXPECT_EQ(p.reports, QList<int>{1});
  // The pane's filter then follows: no move back.
  EXPECT_EQ(p.rules.selectedChanged(1), std::nullopt);
  // Released, the page view settles on 2 and reports it.
  p.rules.selectPage(2);
  EXPECT_EQ(p.reports, (QList<int>{1, 2}));
}

TEST(ChatPreview, TheConversationCardTakesAboutHalfTheHeightWithinBounds) {
  const struct {
    double available;
    double expected;
  } cases[] = {{640, 332.8}, {499, 260}, {300, 260}, {500, 260}, {808, 420}, {807, 419.64},
               {1200, 420}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.available);
    EXPECT_DOUBLE_EQ(chatPreviewCardHeight(c.available), c.expected);
  }
}

}  // namespace
}  // namespace velmo::chats
