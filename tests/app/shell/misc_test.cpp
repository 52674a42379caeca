/*
 * Exercises three parts of the app that do not depend on each other and need no window: the font
 * licence registry, the hook that closes the composer's emoji dock, and the presenter that turns
 * the router's location into page lists. The registry is reached through static calls, so its test
 * clears it before, between and after its two halves. The dismissal test takes one object through
 * attach, open, dismiss and detach, and each step builds on the state the last one left. The
 * router test drives a real router with go, push and pop and reads the outcome through the roles
 * of the presenter's models.
 */
#include "core/services/font_licenses.h"
#include "app/router_presenter.h"
#include "core/services/message_composer_dismissal.h"
#include "app/router/app_router.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/test_support.h"

namespace velmo::app {
namespace {
using services::FontLicense;
using services::FontLicenseRegistry;
using services::readFontLicenses;
using services::registerFontLicenses;
using services::fontLicenseAssets;

TEST(FontLicensesTest, TheSourceIsLazyAndListsTheBundledLicencesInOrder) {
  FontLicenseRegistry::clear();
  int reads = 0;
  // The source captures the counter by reference, so it has to leave the registry before this
  // function returns; the next clear sees to that.
  FontLicenseRegistry::addSource([&reads] {
    ++reads;
    return readFontLicenses({{QStringLiteral("Inter"), QStringLiteral(":/velmo/fonts/OFL.txt")},
                             {QStringLiteral("Missing"), QStringLiteral(":/velmo/fonts/none.txt")},
                             {QStringLiteral("Inter again"), QStringLiteral(":/velmo/fonts/OFL.txt")}});
  });
  // Adding a source must not run it. The counter goes from 0 to 1 when the licences are asked for.
  EXPECT_EQ(reads, 0);
  const QList<FontLicense> licenses = FontLicenseRegistry::licenses();
  EXPECT_EQ(reads, 1);
  // Three entries give two licences: the one whose file cannot be read is left out, while the same
  // file listed under two names counts twice.
  ASSERT_EQ(licenses.size(), 2);
  EXPECT_EQ(licenses[0].packageName, QStringLiteral("Inter"));
  EXPECT_TRUE(licenses[0].text.contains(QStringLiteral("SIL OPEN FONT LICENSE")));
  EXPECT_EQ(licenses[1].packageName, QStringLiteral("Inter again"));

  // Without this clear the counting source would still come first and hide what the bundled
  // registration adds.
  FontLicenseRegistry::clear();
  registerFontLicenses();
  const QList<FontLicense> bundled = FontLicenseRegistry::licenses();
  ASSERT_FALSE(bundled.isEmpty());
  EXPECT_EQ(bundled.first().packageName, QStringLiteral("Inter"));
  EXPECT_EQ(fontLicenseAssets().first().packageName, QStringLiteral("Inter"));
  EXPECT_EQ(fontLicenseAssets().last().packageName, QStringLiteral("Roboto Mono"));
  FontLicenseRegistry::clear();
}

TEST(MessageComposerDismissalTest, DismissesOnlyAnOpenDockThroughItsCallback) {
  services::MessageComposerDismissal dismissal;
  QSignalSpy changes(&dismissal, &services::MessageComposerDismissal::emojiOpenChanged);
  EXPECT_FALSE(dismissal.dismissEmoji());  // nothing registered

  int dismissed = 0;
  // The callback reports the dock as closed while dismissEmoji is still running, so the object has
  // to cope with being updated from inside its own call.
  const quint64 handle = dismissal.attach([&] {
    ++dismissed;
    dismissal.updateEmojiState(false);
  });
  EXPECT_FALSE(dismissal.dismissEmoji());  // registered, but closed
  dismissal.updateEmojiState(true);
  dismissal.updateEmojiState(true);
  // Two updates to true give one signal, since the second changes nothing.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(dismissal.dismissEmoji());
  EXPECT_EQ(dismissed, 1);
  EXPECT_FALSE(dismissal.emojiOpen());

  // Detaching with a stale handle keeps the callback; with the current one it goes and the dock
  // counts as closed.
  dismissal.updateEmojiState(true);
  // Attaching again without a detach replaces the first callback, which makes the older handle the
  // stale one.
  const quint64 newer = dismissal.attach([&] { ++dismissed; });
  dismissal.detach(handle);
  EXPECT_TRUE(dismissal.hasDismissCallback());
  dismissal.detach(newer);
  EXPECT_FALSE(dismissal.hasDismissCallback());
  EXPECT_FALSE(dismissal.emojiOpen());
  EXPECT_FALSE(dismissal.dismissEmoji());
}

// The page models follow the router without re-creating pages that stay.
TEST(RouterPresenterTest, RowsKeepTheirPagesAndDialogsKeepThePagesUnderThemShown) {
  auto session = std::make_shared<const ClientSession>(ClientProfile(QStringLiteral("Ada")), ClientHistory::empty,
                                                       QStringLiteral("ada@example.com"));
  auto router = std::shared_ptr<router::AppRouter>(
      router::createAppRouter(nullptr, [session] { return ClientSessionPtr(session); }));
  // The presenter is given the table's address, so the table is declared first and outlives it.
  const ScreenTable table = ScreenTable::defaults();
  RouterPresenter presenter(router, &table);
  PageListModel* chats = presenter.branchPages(0);
  ASSERT_EQ(chats->count(), 1);
  const QVariant listPage = chats->data(chats->index(0), PageListModel::PageIdRole);

  // The escaped slash stays inside the chat id, so the path has three parts and the id decodes to
  // a/b. The chats branch then holds the list, the chat and the profile.
  router->go(QStringLiteral("/chats/a%2Fb/profile"));
  ASSERT_EQ(chats->count(), 3);
  // An unchanged page id shows that the list page was kept and not built anew.
  EXPECT_EQ(chats->data(chats->index(0), PageListModel::PageIdRole), listPage);
  const QVariantMap chatInputs = chats->data(chats->index(1), PageListModel::ScreenPropertiesRole).toMap();
  EXPECT_EQ(chatInputs.value(QStringLiteral("chatId")).toString(), QStringLiteral("a/b"));
  EXPECT_EQ(chats->data(chats->index(2), PageListModel::ScreenNameRole).toString(), QStringLiteral("ProfileScreen"));
  EXPECT_EQ(chats->data(chats->index(2), PageListModel::ScreenPropertiesRole).toMap().value("titleEnglish"),
            QStringLiteral("Contact profile"));
  // Within a branch the top page covers the one below it, so the chat is not shown while the
  // profile is.
  EXPECT_FALSE(chats->data(chats->index(1), PageListModel::ShownRole).toBool());
  EXPECT_TRUE(chats->data(chats->index(2), PageListModel::ShownRole).toBool());

  router->pop();
  ASSERT_EQ(chats->count(), 2);
  EXPECT_EQ(chats->data(chats->index(0), PageListModel::PageIdRole), listPage);

  PageListModel* root = presenter.rootPages();
  // The dialog lands in the root list, not in the branch. Unlike a page pushed on a branch, it
  // leaves the page beneath it shown.
  auto dialogResult = router->pushModal(navigation::Screen{QStringLiteral("SomeDialog"), {}});
  ASSERT_EQ(root->count(), 2);
  EXPECT_TRUE(root->data(root->index(0), PageListModel::ShownRole).toBool());
  EXPECT_EQ(root->data(root->index(1), PageListModel::KindRole).toString(), QStringLiteral("modal"));

  // The page context names the router and the page.
  const auto context = presenter.contextOf(quint64(chats->data(chats->index(1), PageListModel::PageIdRole).toInt()));
  EXPECT_EQ(context.navigation, router.get());
  EXPECT_FALSE(context.route.expired());
  // No page has this id; the lookup answers with a context whose route is already expired.
  EXPECT_TRUE(presenter.contextOf(9999).route.expired());

  // The dialog's awaiter resumes on a later turn once the dialog closes; let it finish.
  router->pop();
  EXPECT_TRUE(velmo::test::processUntil([&] { return dialogResult.isReady(); }));
}

}  // namespace
}  // namespace velmo::app
