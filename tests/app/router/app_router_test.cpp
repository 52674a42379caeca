/*
 * Drives the router through locations, pushed pages, dialogs, redirects and session changes, and
 * checks the page stacks that result. The fixture builds a router over a refresh counter and a
 * session callback, so a test changes the session by flipping a flag and then bumping the counter.
 * Stacks are compared by screen name to see what is shown, and by page id to see whether a page
 * was kept or made anew. Results of pushed pages are awaited to show that closing a page, by
 * whatever route, releases its caller. The redirect tests use a small route table of their own,
 * and the last test reads the router through its provider.
 */
#include "app/router/app_router.h"
#include "app/router/app_router_provider.h"
#include "app/router/app_routes.h"
#include "core/navigation/velmo_routes.h"
#include "core/session/client_session.h"
#include "core/state/provider_scope.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace velmo::router;
using velmo::navigation::PageResult;
using velmo::navigation::ScreenContext;
using velmo::navigation::VelmoRoutes;
using velmo::test::await;

namespace {

// Names come bottom first, so the last one is the page on top.
QStringList screensOf(const RouterNavigator& navigator) {
  QStringList names;
  for (const PagePtr& page : navigator.pages()) names << page->screen().name;
  return names;
}

// What the window shows: the root stack, and the active branch's stack when the shell is up.
QStringList shown(const AppRouter& router) {
  QStringList names = screensOf(router.rootNavigator());
  // The branch is asked for only while the shell is up, because activeBranch() is -1 when signed
  // out.
  if (router.isShellShown()) names << screensOf(router.branchNavigator(router.activeBranch()));
  return names;
}

// Two pages of the same screen have the same name but different ids, so equal id lists mean that
// the very same pages were kept.
QList<quint64> idsOf(const RouterNavigator& navigator) {
  QList<quint64> ids;
  for (const PagePtr& page : navigator.pages()) ids << page->id();
  return ids;
}

// Holds what a router depends on next to the router itself. Tests call start() first; until then
// router is null and the helpers below it can't be used.
class AppRouterTest : public ::testing::Test {
 protected:
  void start(bool withSession) {
    signedIn = withSession;
    // The callback reads signedIn each time it runs, so a test can change the session under a
    // living router. The router gets the address of counter and the callback captures this, so
    // neither may outlast the fixture.
    router = createAppRouter(&counter, [this]() -> velmo::ClientSessionPtr { return signedIn ? session : nullptr; });
  }
  const RouterNavigator& branch(int index) const { return router->branchNavigator(index); }
  // Needs a branch that has been built and has a page, as back() on an empty stack is undefined.
  const PagePtr& top(int index) const { return branch(index).pages().back(); }

  bool signedIn = false;
  const velmo::ClientSessionPtr session = std::make_shared<const velmo::ClientSession>(
      velmo::ClientProfile("Ann"), velmo::ClientHistory::examples, "ann@example.com");
  // Declared before router, so it is destroyed after it and the pointer the router was given stays
  // valid for the router's whole life.
  RefreshCounter counter;
  std::unique_ptr<AppRouter> router;
};

const QString kLayout = ScreenNames::appLayout;
const QString kChats = ScreenNames::chats;
const QString kSettings = ScreenNames::settingsHome;

TEST_F(AppRouterTest, EveryLocationShowsItsPagesAndTheSessionDecidesBetweenSignInAndTheShell) {
  struct Case {
    bool signedIn;
    QString go;
    QString location;
    // -1 stands for no branch, which is what the signed-out rows expect.
    int branch;
    QStringList screens;
  };
  // The rows where go and location differ show the rewriting: / and /auth lead a signed-in user to
  // /chats and drop the query, a trailing slash is removed, and /settings/preview moves to its
  // place under appearance. Signed out, even an unknown path ends on /auth and not on the failure
  // page. A chat location lists kChats twice, once for the list and once for the chat above it.
  const Case cases[] = {
      {true, "/", "/chats", 0, {kLayout, kChats}},
      {true, "/auth", "/chats", 0, {kLayout, kChats}},
      {true, "/auth?next=1", "/chats", 0, {kLayout, kChats}},
      {true, "/chats?search=1", "/chats?search=1", 0, {kLayout, kChats}},
      {true, "/chats/c1", "/chats/c1", 0, {kLayout, kChats, kChats}},
      {true, "/chats/c1/profile", "/chats/c1/profile", 0, {kLayout, kChats, kChats, ScreenNames::profile}},
      {true, "/calls", "/calls", 1, {kLayout, ScreenNames::calls}},
      {true, "/contacts", "/contacts", 2, {kLayout, ScreenNames::contacts}},
      {true, "/saved", "/saved", 3, {kLayout, ScreenNames::saved}},
      {true, "/settings/", "/settings", 4, {kLayout, kSettings}},
      {true, "/settings/storage", "/settings/storage", 4, {kLayout, kSettings, ScreenNames::storage}},
      {true, "/settings/language", "/settings/language", 4, {kLayout, kSettings, ScreenNames::language}},
      {true, "/settings/devices", "/settings/devices", 4, {kLayout, kSettings, ScreenNames::devices}},
      {true, "/settings/notifications", "/settings/notifications", 4,
       {kLayout, kSettings, ScreenNames::notifications}},
      {true, "/settings/appearance", "/settings/appearance", 4, {kLayout, kSettings, ScreenNames::appearance}},
      {true, "/settings/appearance/preview", "/settings/appearance/preview", 4,
       {kLayout, kSettings, ScreenNames::appearance, ScreenNames::interfacePreview}},
      {true, "/settings/preview", "/settings/appearance/preview", 4,
       {kLayout, kSettings, ScreenNames::appearance, ScreenNames::interfacePreview}},
      {false, "/", "/auth", -1, {ScreenNames::auth}},
      {false, "/auth", "/auth", -1, {ScreenNames::auth}},
      {false, "/chats/c1/profile", "/auth", -1, {ScreenNames::auth}},
      {false, "/settings/preview", "/auth", -1, {ScreenNames::auth}},
      {false, "/no/such/page", "/auth", -1, {ScreenNames::auth}},
  };
  for (const Case& c : cases) {
    // A new router per row keeps the pages and branches of one row from affecting the next.
    start(c.signedIn);
    router->go(c.go);
    const std::string label = c.go.toStdString() + (c.signedIn ? " signed in" : " signed out");
    EXPECT_EQ(router->location(), c.location) << label;
    EXPECT_EQ(router->activeBranch(), c.branch) << label;
    EXPECT_EQ(shown(*router), c.screens) << label;
    EXPECT_TRUE(router->failure().isEmpty()) << label;
  }
}

TEST_F(AppRouterTest, ChatPagesGetDecodedIdsTheSearchFocusByPathAndTheirQuery) {
  start(true);
  // The slash would split the id into two path segments if it were not escaped, so this id comes
  // back whole only when it is encoded in the path and decoded after matching.
  const QString id = QString::fromUtf16(u"team/a b ✓");
  struct Case {
    QString go;
    QList<QVariantMap> arguments;  // of branch 0's pages, bottom first
  };
  const QString c = ScreenArguments::chatId;
  const QString f = ScreenArguments::searchFocus;
  const QString s = ScreenArguments::searchParameter;
  const QString m = ScreenArguments::jumpMessageId;
  // A missing query parameter is expected as a key with an invalid value, not as an absent key;
  // the maps would compare unequal otherwise.
  const QVariant none;
  // The list has the search focus only while it is alone in the location; with a chat above it the
  // value is false. The chat keeps true even under a profile. The search value is passed on as
  // text, so "0" arrives as "0", and m%2F7 is decoded to m/7.
  const Case cases[] = {
      {"/chats", {{{c, QVariant()}, {f, true}}}},
      {"/chats?search=1", {{{c, QVariant()}, {f, true}}}},
      {VelmoRoutes::chat("c1") + "?search=1", {{{c, QVariant()}, {f, false}}, {{c, "c1"}, {f, true}, {s, "1"}, {m, none}}}},
      {VelmoRoutes::chat("c1") + "?message=m%2F7&search=0",
       {{{c, QVariant()}, {f, false}}, {{c, "c1"}, {f, true}, {s, "0"}, {m, "m/7"}}}},
      {VelmoRoutes::chat(id), {{{c, QVariant()}, {f, false}}, {{c, id}, {f, true}, {s, none}, {m, none}}}},
      {VelmoRoutes::profile(id), {{{c, QVariant()}, {f, false}}, {{c, id}, {f, true}, {s, none}, {m, none}}, {{c, id}}}},
  };
  for (const Case& k : cases) {
    router->go(k.go);
    EXPECT_EQ(router->location(), k.go);
    // Stops the test on a wrong size, since the loop below indexes the pages by the expected
    // count.
    ASSERT_EQ(branch(0).pages().size(), size_t(k.arguments.size())) << k.go.toStdString();
    for (qsizetype i = 0; i < k.arguments.size(); ++i) {
      EXPECT_EQ(branch(0).pages()[size_t(i)]->screen().arguments, k.arguments[i]) << k.go.toStdString() << " #" << i;
    }
  }
  // Going back to the list alone gives it the focus again.
  router->pop();
  // The last case left three pages, list, chat and profile, so the second pop uncovers the list.
  router->pop();
  EXPECT_EQ(router->location(), "/chats");
  EXPECT_EQ(top(0)->screen().arguments.value(f), QVariant(true));
}

// A chat opened from another is shown by the same page, which takes the new chat's arguments;
// the pages above it go. A page whose route does not retarget (the profile) is made anew, as is a
// chat page that is not the top one of the new location.
TEST_F(AppRouterTest, AChatOpenedFromAnotherIsShownInPlace) {
  start(true);
  const QString c = ScreenArguments::chatId;
  router->go(VelmoRoutes::chat("c1"));
  const QList<quint64> first = idsOf(branch(0));
  ASSERT_EQ(first.size(), 2);

  router->go(VelmoRoutes::chat("c2") + "?message=m7");
  EXPECT_EQ(router->location(), VelmoRoutes::chat("c2") + "?message=m7");
  // Same ids with new arguments: the chat page was retargeted from c1 to c2, not rebuilt. Its
  // pageLocation() leaves out the query that location() still carries.
  EXPECT_EQ(idsOf(branch(0)), first);
  EXPECT_EQ(top(0)->screen().arguments.value(c), QVariant("c2"));
  EXPECT_EQ(top(0)->screen().arguments.value(ScreenArguments::jumpMessageId), QVariant("m7"));
  EXPECT_EQ(top(0)->pageLocation(), VelmoRoutes::chat("c2"));

  router->go(VelmoRoutes::profile("c2"));
  const QList<quint64> withProfile = idsOf(branch(0));
  ASSERT_EQ(withProfile.size(), 3);
  EXPECT_EQ(withProfile.mid(0, 2), first);
  // From the profile of c2 to that of c3 only the list survives. The chat page lies under the
  // profile in the new location, so it is not retargeted, and the profile page is made anew as
  // well.
  router->go(VelmoRoutes::profile("c3"));
  const QList<quint64> otherProfile = idsOf(branch(0));
  ASSERT_EQ(otherProfile.size(), 3);
  EXPECT_EQ(otherProfile.front(), first.front());
  EXPECT_NE(otherProfile[1], first[1]);
  EXPECT_NE(otherProfile[2], withProfile[2]);

  router->go(VelmoRoutes::chat("c4"));
  const QList<quint64> last = idsOf(branch(0));
  ASSERT_EQ(last.size(), 2);
  // The chat page made for c3 is now the top one of the new location, so it takes over c4 while
  // the profile above it goes.
  EXPECT_EQ(last[1], otherProfile[1]);
  EXPECT_EQ(top(0)->screen().arguments.value(c), QVariant("c4"));

  // The list alone and a chat again: a new chat page.
  router->go(VelmoRoutes::chats);
  router->go(VelmoRoutes::chat("c1"));
  EXPECT_NE(idsOf(branch(0))[1], last[1]);
}

// The failure page replaces the whole root stack, shell included, while location() keeps the
// address that was asked for, query and all. The next valid navigation clears the failure and
// brings the shell back.
TEST_F(AppRouterTest, AnUnknownLocationShowsTheFailurePageUntilTheNextNavigation) {
  start(true);
  router->go("/chats/c1");
  router->go("/nowhere?x=1");
  EXPECT_EQ(router->failure(), AppRouter::pageNotFound);
  EXPECT_EQ(router->location(), "/nowhere?x=1");
  EXPECT_FALSE(router->isShellShown());
  EXPECT_EQ(shown(*router), QStringList({ScreenNames::failure}));
  router->go("/calls");
  EXPECT_TRUE(router->failure().isEmpty());
  EXPECT_EQ(shown(*router), QStringList({kLayout, ScreenNames::calls}));
}

// A table with a chain of redirects /r0 -> /r1 -> ... -> /r6.
RouteTable chainTable(int* routeRedirects) {
  // The counter is written through the pointer whenever a route's own redirect runs, so it has to
  // outlive the router built from this table.
  RouteTable table;
  auto show = [](QString name) { return [name](const RouteState&) { return Screen{name, {}}; }; };
  table.routes.push_back(RouteDef{"/", show("Home"), {}, {}});
  for (int i = 0; i < 6; ++i) {
    // These routes have no screen, only a redirect. The index is captured by value, so each route
    // leads to its own successor: /r0 to /r1, up to /r5 to /r6.
    table.routes.push_back(RouteDef{QString("/r%1").arg(i), {},
                                    [i, routeRedirects](const RouteState&) -> std::optional<QString> {
                                      ++*routeRedirects;
                                      return QString("/r%1").arg(i + 1);
                                    },
                                    {}});
  }
  table.routes.push_back(RouteDef{"/r6", show("End"), {}, {}});
  table.routes.push_back(RouteDef{"/elsewhere", show("Elsewhere"), {}, {}});
  return table;
}

// From /r1 the steps to /r6 are five, which is allowed. Starting at /r0 adds a sixth, and the
// router fails with tooManyRedirects instead of showing /r6.
TEST(RouterRedirects, AllowFiveInARowAndFailOnTheSixth) {
  int routeRedirects = 0;
  AppRouter router(chainTable(&routeRedirects), {});
  router.go("/r1");
  EXPECT_EQ(router.location(), "/r6");
  EXPECT_TRUE(router.failure().isEmpty());
  router.go("/r0");
  EXPECT_EQ(router.failure(), AppRouter::tooManyRedirects);
  EXPECT_EQ(shown(router), QStringList({ScreenNames::failure}));
}

TEST(RouterRedirects, TheTopLevelRedirectComesBeforeTheRoutesOwn) {
  int routeRedirects = 0;
  AppRouter router(chainTable(&routeRedirects), [](const RouteState& state) -> std::optional<QString> {
    if (state.matchedLocation == "/r3") return QString("/elsewhere");
    return std::nullopt;
  });
  router.go("/r3");
  EXPECT_EQ(router.location(), "/elsewhere");
  // Zero shows that the redirect of /r3 did not run at all, as the top-level one had already sent
  // the navigation elsewhere.
  EXPECT_EQ(routeRedirects, 0);
  router.go("/r2");  // r2's own redirect leads to r3, where the top-level one takes over
  EXPECT_EQ(router.location(), "/elsewhere");
  EXPECT_EQ(routeRedirects, 1);
}

// Covers three bumps in turn: with the session unchanged, after signing out and after signing in
// again. The flag alone changes nothing on screen.
TEST_F(AppRouterTest, EverySessionChangeTakesEffectWhenTheCounterIsBumped) {
  start(true);
  router->go(VelmoRoutes::chat("c1"));
  auto profile = router->push(VelmoRoutes::profile("c1"));
  const QList<quint64> before = idsOf(branch(0));

  counter.increase();  // nothing changed: the stack stays, pushed page included
  EXPECT_EQ(idsOf(branch(0)), before);
  EXPECT_FALSE(profile.isReady());

  signedIn = false;
  EXPECT_EQ(router->location(), "/chats/c1/profile");  // the redirect runs only on navigation or refresh
  counter.increase();
  EXPECT_EQ(router->location(), "/auth");
  EXPECT_EQ(shown(*router), QStringList({ScreenNames::auth}));
  // Signing out removes the pushed profile, and its awaiter gets nullopt instead of waiting on.
  EXPECT_EQ(await(std::move(profile)), std::nullopt);
  // The branches are dropped as well, so the next sign-in starts at /chats and not at the chat
  // that was open before.
  for (int i = 0; i < router->branchCount(); ++i) EXPECT_FALSE(branch(i).isBuilt()) << i;

  signedIn = true;
  counter.increase();
  EXPECT_EQ(router->location(), "/chats");
  EXPECT_EQ(shown(*router), QStringList({kLayout, kChats}));
  EXPECT_EQ(counter.value(), 3);
}

TEST_F(AppRouterTest, BranchesAreBuiltOnFirstVisitAndKeepTheirStacks) {
  start(true);
  // Attached after start(), so the counts at the end leave out the router's first location and
  // branch.
  QSignalSpy locations(router.get(), &AppRouter::locationChanged);
  QSignalSpy branches(router.get(), &AppRouter::activeBranchChanged);
  EXPECT_TRUE(branch(0).isBuilt());
  for (int i = 1; i < router->branchCount(); ++i) EXPECT_FALSE(branch(i).isBuilt()) << i;

  router->go(VelmoRoutes::chat("c1"));
  const QList<quint64> chats = idsOf(branch(0));
  router->goBranch(4);
  EXPECT_EQ(router->location(), "/settings");
  auto storage = router->push(VelmoRoutes::settingsStorage);
  const QList<quint64> settings = idsOf(branch(4));
  EXPECT_EQ(screensOf(branch(4)), QStringList({kSettings, ScreenNames::storage}));

  router->goBranch(0);
  EXPECT_EQ(router->location(), "/chats/c1");
  EXPECT_EQ(idsOf(branch(0)), chats);
  router->goBranch(4);
  // The pushed storage page was kept while another branch was shown, so coming back finds the same
  // page ids and a result that is still open.
  EXPECT_EQ(router->location(), "/settings/storage");
  EXPECT_EQ(idsOf(branch(4)), settings);
  EXPECT_FALSE(storage.isReady());

  router->goBranch(2);
  EXPECT_EQ(router->location(), "/contacts");
  EXPECT_FALSE(branch(1).isBuilt());
  router->go(VelmoRoutes::settingsLanguage);  // a location replaces only its own branch's stack
  EXPECT_EQ(screensOf(branch(4)), QStringList({kSettings, ScreenNames::language}));
  EXPECT_EQ(branch(4).pages().front()->id(), settings.front());
  // The language location took the place of the pushed storage page, which closes it without a
  // result. The settings home below keeps its id.
  EXPECT_EQ(await(std::move(storage)), std::nullopt);
  EXPECT_EQ(idsOf(branch(0)), chats);
  EXPECT_TRUE(branch(2).isBuilt());

  router->goBranch(4);  // already shown: nothing happens
  // The seven locations are /chats/c1, /settings, /settings/storage, /chats/c1, /settings/storage,
  // /contacts and /settings/language. The branch changes five times: to 4, 0, 4, 2 and 4. The last
  // goBranch(4) adds to neither count.
  EXPECT_EQ(locations.count(), 7);
  EXPECT_EQ(branches.count(), 5);
}

// A result given to pop() reaches the caller of push() or replace(); a pop without one yields
// nullopt, as does being replaced.
TEST_F(AppRouterTest, PushedPagesHandTheirResultsToWhoeverAwaitsThem) {
  start(true);
  router->go(VelmoRoutes::chat("c1"));
  auto profile = router->push(VelmoRoutes::profile("c1"));
  EXPECT_EQ(router->location(), "/chats/c1/profile");
  EXPECT_TRUE(top(0)->isPushed());
  router->pop(QVariant(42));
  EXPECT_EQ(await(std::move(profile)), PageResult(QVariant(42)));
  EXPECT_EQ(router->location(), "/chats/c1");

  auto closed = router->push(VelmoRoutes::profile("c1"));
  router->pop();
  EXPECT_EQ(await(std::move(closed)), std::nullopt);

  // A replaced page closes without a result; its successor answers for itself.
  auto first = router->push(VelmoRoutes::profile("c1"));
  auto second = router->replace(VelmoRoutes::profile("c2"));
  EXPECT_EQ(await(std::move(first)), std::nullopt);
  EXPECT_EQ(router->location(), "/chats/c2/profile");
  EXPECT_EQ(top(0)->screen().arguments.value(ScreenArguments::chatId), QVariant("c2"));
  router->pop(QVariant("done"));
  EXPECT_EQ(await(std::move(second)), PageResult(QVariant("done")));

  // Replacing a page built from the location keeps the pages whose paths stay.
  router->go(VelmoRoutes::chat("c1") + "?search=1");
  const QList<quint64> ids = idsOf(branch(0));
  auto plain = router->replace(VelmoRoutes::chat("c1"));
  EXPECT_EQ(router->location(), "/chats/c1");
  // Only the query differs between the two locations, so both pages keep their ids. The future of
  // the replacement stays open because its page is still there.
  EXPECT_EQ(idsOf(branch(0)), ids);
  EXPECT_FALSE(plain.isReady());

  // Closing the router leaves nobody waiting.
  auto pending = router->push(VelmoRoutes::profile("c1"));
  router.reset();
  EXPECT_EQ(await(std::move(pending)), std::nullopt);
  EXPECT_EQ(await(std::move(plain)), std::nullopt);
}

TEST_F(AppRouterTest, DialogsKeepTheLocationAndCloseOwnedRouteFindsThemWhereverTheyAre) {
  start(true);
  router->go(VelmoRoutes::chat("c1"));
  auto first = router->pushModal(Screen{"AttachmentPreview", {}});
  auto second = router->pushModal(Screen{"Picker", {}});
  EXPECT_EQ(router->location(), "/chats/c1");
  ASSERT_EQ(router->rootNavigator().pages().size(), 3u);
  // Index 0 is the shell's layout page, with the dialogs above it in the order they were pushed.
  // Holding the pages here lets the test pass a closed one to closeOwnedRoute later.
  const PagePtr firstPage = router->rootNavigator().pages()[1];
  const PagePtr secondPage = router->rootNavigator().pages()[2];

  // A navigation inside the shell keeps the dialogs over it.
  router->go(VelmoRoutes::chat("c2"));
  EXPECT_EQ(router->rootNavigator().pages().size(), 3u);

  int callbacks = 0;
  // Closes the dialog that lies below the top one. It gets its own result, and the one above stays
  // current with its future open.
  closeOwnedRoute(ScreenContext{router.get(), firstPage}, [&] { ++callbacks; }, QVariant("first"));
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(await(std::move(first)), PageResult(QVariant("first")));
  EXPECT_TRUE(secondPage->isCurrent());
  EXPECT_FALSE(second.isReady());
  // The page has already left the stack, so the call does nothing: the callback count stays at 1.
  closeOwnedRoute(ScreenContext{router.get(), firstPage}, [&] { ++callbacks; }, QVariant("again"));
  EXPECT_EQ(callbacks, 1);

  closeOwnedRoute(ScreenContext{router.get(), secondPage}, [&] { ++callbacks; }, QVariant("second"));
  EXPECT_EQ(await(std::move(second)), PageResult(QVariant("second")));
  EXPECT_EQ(router->rootNavigator().pages().size(), 1u);
  EXPECT_EQ(router->location(), "/chats/c2");

  // Signing out removes the dialogs with the shell.
  auto third = router->pushModal(Screen{"Picker", {}});
  // The dialog sits in the root stack above the shell, so it goes when /auth replaces that stack,
  // and its awaiter is released with nullopt.
  signedIn = false;
  counter.increase();
  EXPECT_EQ(await(std::move(third)), std::nullopt);
}

TEST_F(AppRouterTest, PopOrGoLeavesASettingsPageForTheSettingsHome) {
  start(true);
  struct Case {
    QString at;
    QString after;
  };
  // A page with another one below it is popped, so the preview goes back to appearance. With
  // nothing to pop the fallback is /settings, which is why /calls ends there too.
  const Case cases[] = {
      {"/settings/storage", "/settings"},
      {"/settings/appearance/preview", "/settings/appearance"},
      {"/settings", "/settings"},
      {"/calls", "/settings"},
  };
  for (const Case& c : cases) {
    router->go(c.at);
    velmo::navigation::popOrGo(ScreenContext{router.get(), {}});
    EXPECT_EQ(router->location(), c.after) << c.at.toStdString();
  }
  // A dialog above the page is what goes back first.
  router->go("/settings/storage");
  auto dialog = router->pushModal(Screen{"Confirm", {}});
  velmo::navigation::popOrGo(ScreenContext{router.get(), {}});
  EXPECT_EQ(await(std::move(dialog)), std::nullopt);
  EXPECT_EQ(router->location(), "/settings/storage");
}

}  // namespace

namespace {

// The provider hands out one router for the whole scope, and session changes reach it without a
// new one being made. The scope is flushed after each change, before the location is checked.
TEST(AppRouterProvider, FollowsEverySessionChange) {
  velmo::state::ProviderScope scope;
  const std::shared_ptr<AppRouter> router = scope.read(appRouterProvider);
  EXPECT_EQ(router->location(), "/auth");
  EXPECT_EQ(scope.read(appRouterProvider), router);

  auto session = scope.read(velmo::sessionControllerProvider.controller());
  session->open(velmo::ClientProfile("Ann"), velmo::ClientHistory::examples, "ann@example.com");
  scope.flush();
  EXPECT_EQ(router->location(), "/chats");
  // Moves off the start page first, so that staying in place can be told apart from being sent
  // back to /chats when the account changes.
  router->go("/settings/storage");

  // Another account replaces the session: the router stays where it is, the redirect ran again.
  session->open(velmo::ClientProfile("Bob"), velmo::ClientHistory::empty, "bob@example.com");
  scope.flush();
  EXPECT_EQ(router->location(), "/settings/storage");

  session->close();
  scope.flush();
  EXPECT_EQ(router->location(), "/auth");
  EXPECT_EQ(scope.read(appRouterProvider), router);  // the router itself is kept
}

}  // namespace
