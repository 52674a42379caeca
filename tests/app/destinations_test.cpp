/*
 * Checks, against fixed tables, how paths, branch numbers and layout choices map to one another.
 * The destination tests turn paths into a destination, then tie a destination to its index, root
 * path, icon and labels, and the index back to it. The layout tests pin the arrangement by
 * platform and width, and the sizes that follow from the text scale.
 */
#include "app/app_destination.h"
#include "app/app_layout_model.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::app {
namespace {

// The first segment picks the destination, except that /chats/saved and the paths below it count
// as saved. Paths outside the five sections, such as / and /auth, fall back to chats.
TEST(AppDestinationTest, DestinationOfAPath) {
  const struct {
    const char* path;
    AppDestination expected;
  } cases[] = {
      {"/chats", AppDestination::chats},
      {"/chats/alice", AppDestination::chats},
      {"/chats/alice/profile", AppDestination::chats},
      {"/chats/saved", AppDestination::saved},
      {"/chats/saved/profile", AppDestination::saved},
      // Only the saved chat itself: another chat whose id starts the same way is a chat.
      {"/chats/savedgame", AppDestination::chats},
      {"/calls", AppDestination::calls},
      {"/contacts", AppDestination::contacts},
      {"/saved", AppDestination::saved},
      {"/settings", AppDestination::settings},
      {"/settings/appearance/preview", AppDestination::settings},
      {"/", AppDestination::chats},
      {"/auth", AppDestination::chats},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(destinations::fromPath(QString::fromLatin1(c.path)), c.expected) << c.path;
  }
}

TEST(AppDestinationTest, TableOfDestinations) {
  const struct {
    AppDestination destination;
    const char* path;
    const char* icon;
    const char* english;
    QString russian;
  } rows[] = {
      {AppDestination::chats, "/chats", "chat", "Chats", QStringLiteral("Чаты")},
      {AppDestination::calls, "/calls", "phone", "Calls", QStringLiteral("Звонки")},
      {AppDestination::contacts, "/contacts", "users", "Contacts", QStringLiteral("Контакты")},
      {AppDestination::saved, "/saved", "bookmark", "Saved messages", QStringLiteral("Избранное")},
      {AppDestination::settings, "/settings", "settings", "Settings", QStringLiteral("Настройки")},
  };
  // The position of a row is the expected branch index, chats 0 up to settings 4, so reordering
  // the rows changes what is tested.
  int index = 0;
  for (const auto& row : rows) {
    EXPECT_EQ(destinations::branchIndex(row.destination), index);
    EXPECT_EQ(destinations::fromIndex(index), row.destination);
    EXPECT_EQ(destinations::rootPath(row.destination), QString::fromLatin1(row.path));
    EXPECT_EQ(destinations::iconName(row.destination), QString::fromLatin1(row.icon));
    EXPECT_EQ(destinations::label(row.destination, false), QString::fromLatin1(row.english));
    EXPECT_EQ(destinations::label(row.destination, true), row.russian);
    ++index;
  }
}

TEST(AppLayoutRulesTest, ArrangementByPlatformAndWidth) {
  using Arrangement = AppLayoutModel::Arrangement;
  // On a desktop the limit is inclusive: 760 is still wide, 759.5 is compact. Off the desktop the
  // width has no say, so 1280 stays Mobile.
  const struct {
    bool desktop;
    qreal width;
    Arrangement expected;
  } cases[] = {
      {true, 800, Arrangement::WideDesktop},   {true, 760, Arrangement::WideDesktop},
      {true, 759.5, Arrangement::CompactDesktop}, {true, 400, Arrangement::CompactDesktop},
      {false, 1280, Arrangement::Mobile},      {false, 360, Arrangement::Mobile},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppLayoutModel::arrangementFor(c.desktop, c.width), c.expected) << c.desktop << " " << c.width;
  }
}

TEST(AppLayoutRulesTest, TextScaleRules) {
  // The rail is 72 times the scale, with the scale held between 1 and 2: 1.3 gives 93.6, 0.8 stays
  // at 72 and 2.5 stops at 144. Labels are still there at 1.3 and gone at 1.4.
  const struct {
    qreal scale;
    qreal railWidth;
    bool iconsOnly;
  } cases[] = {
      {0.8, 72, false}, {1.0, 72, false}, {1.3, 93.6, false}, {1.4, 100.8, true}, {2.0, 144, true}, {2.5, 144, true},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(AppLayoutModel::railWidthFor(c.scale), c.railWidth) << c.scale;
    EXPECT_EQ(AppLayoutModel::bottomBarIconsOnlyFor(c.scale), c.iconsOnly) << c.scale;
  }
  // The bar has its own order: contacts comes first here but is branch 2, so a bar position can't
  // serve as a branch index.
  const auto& order = AppLayoutModel::bottomBarDestinations();
  EXPECT_EQ(order[0], AppDestination::contacts);
  EXPECT_EQ(order[1], AppDestination::calls);
  EXPECT_EQ(order[2], AppDestination::chats);
  EXPECT_EQ(order[3], AppDestination::settings);
}

}  // namespace
}  // namespace velmo::app
