/*
 * Checks how the router's stacks appear as list models, one for a branch and one for the root. The
 * test navigates through the router only, then reads rows by role: page id, screen name,
 * properties, kind and whether the page is shown. It ends by looking up page contexts by id.
 */
#include "app/router_presenter.h"

#include "app/router/app_router.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::app {
namespace {

// The page models follow the router without re-creating pages that stay.
TEST(RouterPresenterTest, RowsKeepTheirPagesAndDialogsKeepThePagesUnderThemShown) {
  auto session = std::make_shared<const ClientSession>(ClientProfile(QStringLiteral("Ada")), ClientHistory::empty,
                                                       QStringLiteral("ada@example.com"));
  // There is no refresh counter here and the callback returns the same session throughout, so the
  // router stays signed in.
  auto router = std::shared_ptr<router::AppRouter>(
      router::createAppRouter(nullptr, [session] { return ClientSessionPtr(session); }));
  // The presenter is given the address of the table, so the table is declared first and outlives
  // it.
  const ScreenTable table = ScreenTable::defaults();
  RouterPresenter presenter(router, &table);
  PageListModel* chats = presenter.branchPages(0);
  ASSERT_EQ(chats->count(), 1);
  // Remembered to prove later that the list row is still the same page after a navigation and
  // after a pop.
  const QVariant listPage = chats->data(chats->index(0), PageListModel::PageIdRole);

  router->go(QStringLiteral("/chats/a%2Fb/profile"));
  ASSERT_EQ(chats->count(), 3);
  EXPECT_EQ(chats->data(chats->index(0), PageListModel::PageIdRole), listPage);
  const QVariantMap chatInputs = chats->data(chats->index(1), PageListModel::ScreenPropertiesRole).toMap();
  // The escaped slash in a%2Fb is decoded before the id reaches the screen's inputs.
  EXPECT_EQ(chatInputs.value(QStringLiteral("chatId")).toString(), QStringLiteral("a/b"));
  EXPECT_EQ(chats->data(chats->index(2), PageListModel::ScreenNameRole).toString(), QStringLiteral("ProfileScreen"));
  EXPECT_EQ(chats->data(chats->index(2), PageListModel::ScreenPropertiesRole).toMap().value("titleEnglish"),
            QStringLiteral("Contact profile"));
  // Within a branch only the top page is shown; the chat is covered by the profile.
  EXPECT_FALSE(chats->data(chats->index(1), PageListModel::ShownRole).toBool());
  EXPECT_TRUE(chats->data(chats->index(2), PageListModel::ShownRole).toBool());

  router->pop();
  ASSERT_EQ(chats->count(), 2);
  EXPECT_EQ(chats->data(chats->index(0), PageListModel::PageIdRole), listPage);

  PageListModel* root = presenter.rootPages();
  auto dialogResult = router->pushModal(navigation::Screen{QStringLiteral("SomeDialog"), {}});
  ASSERT_EQ(root->count(), 2);
  // Unlike a covered branch page, the page under a modal stays shown.
  EXPECT_TRUE(root->data(root->index(0), PageListModel::ShownRole).toBool());
  EXPECT_EQ(root->data(root->index(1), PageListModel::KindRole).toString(), QStringLiteral("modal"));

  // The page context names the router and the page.
  const auto context = presenter.contextOf(quint64(chats->data(chats->index(1), PageListModel::PageIdRole).toInt()));
  EXPECT_EQ(context.navigation, router.get());
  EXPECT_FALSE(context.route.expired());
  // An id that belongs to no page gives a context with an expired route.
  EXPECT_TRUE(presenter.contextOf(9999).route.expired());

  // The dialog's awaiter resumes on a later turn once the dialog closes; let it finish.
  router->pop();
  EXPECT_TRUE(velmo::test::processUntil([&] { return dialogResult.isReady(); }));
}

}  // namespace
}  // namespace velmo::app
