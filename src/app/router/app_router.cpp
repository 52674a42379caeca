/*
 * Turns locations into stacks of pages. A navigation is first resolved, following redirects until
 * a match or a failure is left; the outcome then reshapes the root stack or one branch stack,
 * reusing pages where their paths agree. updateScreens gives the route pages their new inputs, and
 * commit comes last, because it compares the finished state with what was last announced before it
 * emits signals. Closing a page completes its result, so code that awaits a page is resumed
 * however the page goes away.
 */
#include "app/router/app_router.h"

#include "app/router/app_routes.h"
#include "core/navigation/velmo_routes.h"

#include <algorithm>

namespace velmo::router {

namespace {

QCoro::Task<PageResult> awaitFuture(async::SharedFuture<PageResult> future) { co_return co_await future; }

// For navigations that leave no page to wait on: the task is finished from the start.
QCoro::Task<PageResult> ready(PageResult result) { co_return result; }

}  // namespace

// --- RefreshCounter ---------------------------------------------------------------------------

void RefreshCounter::increase() {
  ++_value;
  emit changed();
}

// --- RouterPage -------------------------------------------------------------------------------

RouterPage::RouterPage(quint64 id, Kind kind) : _id(id), _kind(kind) {}

// A page always completes its awaiters, so nobody waits on a page that no longer exists.
RouterPage::~RouterPage() { close(std::nullopt); }

// Looks at the page's own stack only, so the top page of a branch still counts as current while a
// dialog lies above it on the root stack.
bool RouterPage::isCurrent() const {
  return _navigator != nullptr && !_navigator->pages().empty() && _navigator->top().get() == this;
}

navigation::PageNavigator* RouterPage::navigator() const { return _navigator; }

QCoro::Task<PageResult> RouterPage::result() const { return awaitFuture(_promise.future()); }

// The first call decides the result. Later ones, such as the destructor's after a pop, change
// nothing but the navigator pointer.
void RouterPage::close(PageResult result) {
  _navigator = nullptr;
  if (_closed) return;
  _closed = true;
  _promise.setValue(std::move(result));
}

// --- RouterNavigator --------------------------------------------------------------------------

void RouterNavigator::attach(const PagePtr& page) {
  page->_navigator = this;
  _pages.push_back(page);
}

void RouterNavigator::clear() {
  std::vector<PagePtr> pages;
  // Emptied before any page closes, so code resumed by a result doesn't find closing pages in the
  // stack.
  pages.swap(_pages);
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) (*it)->close(std::nullopt);
  _built = false;
}

void RouterNavigator::pop(PageResult result) {
  if (_pages.size() <= 1) return;
  // This copy keeps the page alive after it leaves the stack, until its result has been delivered.
  // The remaining pages then get their screens again, since a different page may now be on top.
  PagePtr page = _pages.back();
  _pages.pop_back();
  page->close(std::move(result));
  _router->updateScreens(*this);
  _router->commit();
}

void RouterNavigator::removeRoute(navigation::PageRoute& route, PageResult result) {
  // The bottom page of a stack stays: a stack is never left empty.
  auto it = std::find_if(_pages.begin() + (_pages.empty() ? 0 : 1), _pages.end(),
                         [&](const PagePtr& page) { return page.get() == &route; });
  // A route that isn't in this stack, or is its bottom page, is left alone without an error.
  if (it == _pages.end()) return;
  PagePtr page = *it;
  _pages.erase(it);
  page->close(std::move(result));
  _router->updateScreens(*this);
  _router->commit();
}

// --- AppRouter --------------------------------------------------------------------------------

AppRouter::AppRouter(RouteTable table, Redirect redirect, QObject* parent)
    : QObject(parent), _table(std::move(table)), _redirect(std::move(redirect)), _root(this, -1) {
  // The branches must exist before the first navigation below, which may already lead into one of
  // them.
  for (int i = 0; i < int(_table.branches.size()); ++i) {
    _branches.push_back(std::make_unique<RouterNavigator>(this, i));
  }
  // No initial location is given: the router starts where the platform starts, at "/".
  go(navigation::VelmoRoutes::root);
}

AppRouter::~AppRouter() {
  _root.clear();
  for (auto& navigator : _branches) navigator->clear();
}

bool AppRouter::isShellShown() const {
  return !_root.pages().empty() && _root.pages().front()->kind() == RouterPage::Kind::shell;
}

Location AppRouter::currentLocation() const {
  if (!_failure.isEmpty()) return _failureLocation;
  if (isShellShown()) {
    // Needs a valid branch index, since at() throws for -1. ensureShell leaves the index at -1, so
    // its callers set it before commit asks for the location. Dialogs on the root stack don't
    // count here.
    const auto& pages = _branches.at(size_t(_activeBranch))->pages();
    return pages.empty() ? Location() : pages.back()->location();
  }
  // Outside the shell: the top route page of the root stack (dialogs have no location).
  const auto& pages = _root.pages();
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    if ((*it)->kind() == RouterPage::Kind::route) return (*it)->location();
  }
  return Location();
}

QString AppRouter::location() const { return currentLocation().toString(); }

AppRouter::Resolution AppRouter::resolve(Location location) const {
  int redirects = 0;
  while (true) {
    std::optional<RouteMatch> match = matchRoutes(_table, location);
    std::optional<QString> target;
    if (_redirect) {
      // The general redirect also runs for a location that matches nothing, with the plain path
      // and no parameters, so it can still send it elsewhere.
      const RouteState state = match ? match->stateOf(match->routes.back())
                                     : RouteState{location, location.path(), location.path(), {}};
      target = _redirect(state);
    }
    // The routes' own redirects are asked only when the general one gave no target; the first
    // route to name one wins.
    if (!target && match) {
      for (const MatchedRoute& route : match->routes) {
        if (!route.route->redirect) continue;
        target = route.route->redirect(match->stateOf(route));
        if (target) break;
      }
    }
    if (target) {
      Location next = Location::parse(*target);
      // A redirect to the location already reached counts as arrival; following it would only run
      // into the limit.
      if (next != location) {
        // Counted before the comparison: with a limit of 5, five redirects are followed and the
        // sixth fails. This also ends a circle of two locations that redirect to each other.
        if (++redirects > redirectLimit) return Resolution{std::nullopt, location, tooManyRedirects};
        location = std::move(next);
        continue;
      }
    }
    // A route without a screen can redirect but can't be the end of a navigation.
    if (!match || !match->routes.back().route->screen) {
      return Resolution{std::nullopt, location, pageNotFound};
    }
    return Resolution{std::move(match), location, {}};
  }
}

PagePtr AppRouter::makePage(RouterPage::Kind kind) { return std::make_shared<RouterPage>(_nextPageId++, kind); }

PagePtr AppRouter::makeRoutePage(const RouteMatch& match, const MatchedRoute& route, bool pushed) {
  PagePtr page = makePage(RouterPage::Kind::route);
  page->_pushed = pushed;
  page->_route = route.route;
  page->_pageLocation = route.pageLocation;
  // Right for a page on top; setRoutePages replaces it with the page's own path for pages further
  // down.
  page->_location = match.uri;
  page->_matchedLocation = match.matchedLocation;
  page->_pathParameters = match.pathParameters;
  page->_screen = route.route->screen(match.stateOf(route));
  return page;
}

// Rebuilds a stack from a match while keeping the longest usable run of old pages from the bottom.
// With old paths "/a", "/a/b" and new paths "/a", "/a/c", the first page is reused, the second is
// closed and a new one is made, unless the route allows retargeting. Reused pages still hold their
// old screen afterwards, so callers run updateScreens next.
void AppRouter::setRoutePages(RouterNavigator& navigator, const RouteMatch& match) {
  std::vector<PagePtr> old;
  old.swap(navigator._pages);
  std::vector<const MatchedRoute*> shown;
  for (const MatchedRoute& route : match.routes) {
    if (route.route->screen) shown.push_back(&route);
  }
  size_t kept = 0;  // pages reused in place, from the bottom
  for (size_t i = 0; i < shown.size(); ++i) {
    const MatchedRoute& route = *shown[i];
    PagePtr page;
    // `kept == i` stops reuse at the first page that had to be replaced: nothing above it is kept,
    // even if its path agrees. Pushed pages aren't reused either.
    const bool keepable = kept == i && i < old.size() && old[i]->kind() == RouterPage::Kind::route && !old[i]->isPushed();
    // The new top page may also be the old page of the same route shown again for other parameters.
    const bool retarget = keepable && route.route->retargets && old[i]->_route == route.route && i + 1 == shown.size();
    if (keepable && (old[i]->pageLocation() == route.pageLocation || retarget)) {
      page = old[i];
      page->_pageLocation = route.pageLocation;
      ++kept;
    } else {
      page = makeRoutePage(match, route, false);
    }
    // Pages below the top stand for their own path; the top one for the whole location.
    page->_location = i + 1 == shown.size() ? match.uri : Location(route.pageLocation);
    page->_matchedLocation = match.matchedLocation;
    page->_pathParameters = match.pathParameters;
    navigator.attach(page);
  }
  // Dialogs stay while the pages under them stay.
  const bool baseKept = kept == shown.size() &&
                        std::none_of(old.begin() + qsizetype(std::min(kept, old.size())), old.end(),
                                     [](const PagePtr& page) { return page->kind() != RouterPage::Kind::modal; });
  // Dialogs survive only if every shown page was reused and nothing but dialogs lay above them.
  // Otherwise they close along with the other leftovers, and their awaiters get an empty result.
  for (size_t i = kept; i < old.size(); ++i) {
    if (baseKept && old[i]->kind() == RouterPage::Kind::modal) {
      navigator.attach(old[i]);
    } else {
      old[i]->close(std::nullopt);
    }
  }
  navigator._built = true;
}

void AppRouter::updateScreens(RouterNavigator& navigator) {
  auto& pages = navigator._pages;
  // Pages built from the location see the location of the top one of them.
  const RouterPage* top = nullptr;
  for (const PagePtr& page : pages) {
    if (page->kind() == RouterPage::Kind::route && !page->isPushed()) top = page.get();
  }
  for (const PagePtr& page : pages) {
    if (page->kind() != RouterPage::Kind::route) continue;
    // A pushed page is described by its own match, a built one by that of the top built page. With
    // "/a" below "/a/b", the lower screen gets the location "/a/b" but its own page location "/a".
    const RouterPage& source = page->isPushed() || top == nullptr ? *page : *top;
    const RouteState state{source.location(), source._matchedLocation, page->pageLocation(), source._pathParameters};
    page->_screen = page->_route->screen(state);
  }
}

void AppRouter::tearDownShell() {
  for (auto& navigator : _branches) navigator->clear();
  _activeBranch = -1;
}

// Does nothing if the shell is already there, so the branch stacks survive. Otherwise whatever the
// root stack held, dialogs included, is closed first.
void AppRouter::ensureShell() {
  if (isShellShown()) return;
  _root.clear();
  tearDownShell();
  _failure.clear();
  PagePtr shell = makePage(RouterPage::Kind::shell);
  shell->_screen = Screen{_table.shellScreen, {}};
  _root.attach(shell);
  _root._built = true;
}

// Gives an unvisited branch its starting pages, so that a pushed page has something beneath it to
// return to. It matches the branch path directly, without running redirects.
void AppRouter::buildBranchRoot(int index) {
  const std::optional<RouteMatch> match = matchRoutes(_table, Location(_table.branches.at(size_t(index)).path));
  if (!match) return;
  setRoutePages(branch(index), *match);
  updateScreens(branch(index));
}

RouterNavigator& AppRouter::apply(const RouteMatch& match) {
  if (match.branch < 0) {
    // A shell or failure page can't share the root stack with route pages, so it's cleared first.
    // If route pages are there already, they stay for setRoutePages to reuse.
    if (isShellShown() || !_failure.isEmpty()) {
      _root.clear();
      tearDownShell();
      _failure.clear();
    }
    setRoutePages(_root, match);
    updateScreens(_root);
    return _root;
  }
  ensureShell();
  RouterNavigator& target = branch(match.branch);
  setRoutePages(target, match);
  updateScreens(target);
  _activeBranch = match.branch;
  return target;
}

// Closes everything, the branch stacks too, and leaves one failure page. The failed location is
// stored so that currentLocation keeps reporting it and refresh can try it again.
void AppRouter::showFailure(const Location& location, const QString& reason) {
  _root.clear();
  tearDownShell();
  _failure = reason;
  _failureLocation = location;
  PagePtr page = makePage(RouterPage::Kind::failure);
  page->_location = location;
  page->_screen = Screen{ScreenNames::failure,
                         {{ScreenArguments::message, reason}, {ScreenArguments::location, location.toString()}}};
  _root.attach(page);
  _root._built = true;
}

void AppRouter::applyResolution(const Resolution& resolution) {
  if (resolution.match) {
    apply(*resolution.match);
  } else {
    showFailure(resolution.location, resolution.failure);
  }
}

void AppRouter::commit() {
  const QString now = location();
  const bool locationMoved = now != _publishedLocation;
  const bool branchMoved = _activeBranch != _publishedBranch;
  // Stored before the signals, so a slot that navigates at once and gets back here compares with
  // the current state. pagesChanged is emitted even if neither location nor branch moved.
  _publishedLocation = now;
  _publishedBranch = _activeBranch;
  emit pagesChanged();
  if (branchMoved) emit activeBranchChanged();
  if (locationMoved) emit locationChanged();
}

// The root stack goes first because its dialogs lie above the shell: with shell and dialog there,
// the answer is -1 even if the branch has pages to pop. Since -1 is a real answer, "none" needs
// its own value.
int AppRouter::poppableNavigator() const {
  if (_root.pages().size() > 1) return -1;
  if (isShellShown() && branchNavigator(_activeBranch).pages().size() > 1) return _activeBranch;
  return kNoNavigator;
}

bool AppRouter::canPop() const { return poppableNavigator() != kNoNavigator; }

void AppRouter::pop(PageResult result) {
  const int index = poppableNavigator();
  if (index == kNoNavigator) return;
  (index < 0 ? _root : branch(index)).pop(std::move(result));
}

void AppRouter::go(const QString& location) {
  applyResolution(resolve(Location::parse(location)));
  commit();
}

QCoro::Task<PageResult> AppRouter::push(QString location) {
  const Resolution resolution = resolve(Location::parse(location));
  if (!resolution.match || resolution.match->branch < 0) {
    // Outside the shell nothing is stacked: the navigation shows the location instead.
    applyResolution(resolution);
    commit();
    return ready(std::nullopt);
  }
  const RouteMatch& match = *resolution.match;
  ensureShell();
  // A branch visited before keeps its pages, and the new one goes on top of them.
  if (!branch(match.branch).isBuilt()) buildBranchRoot(match.branch);
  _activeBranch = match.branch;
  // Only the last matched route becomes a page; the routes above it in the table add none when
  // pushing.
  PagePtr page = makeRoutePage(match, match.routes.back(), true);
  branch(match.branch).attach(page);
  updateScreens(branch(match.branch));
  commit();
  return page->result();
}

QCoro::Task<PageResult> AppRouter::replace(QString location) {
  const Resolution resolution = resolve(Location::parse(location));
  if (!resolution.match) {
    showFailure(resolution.location, resolution.failure);
    commit();
    return ready(std::nullopt);
  }
  const RouteMatch& match = *resolution.match;
  // top() is valid here: resolve accepts only matches whose last route has a screen, and pops
  // leave the bottom page, so an active branch has at least one page.
  const bool pushedOnTop = isShellShown() && match.branch == _activeBranch &&
                           branch(_activeBranch).top()->isPushed();
  if (!pushedOnTop) {
    // The top page stands for the location itself: replacing it is showing the new location,
    // which keeps every page whose path is unchanged.
    RouterNavigator& navigator = apply(match);
    commit();
    return navigator.top()->result();
  }
  RouterNavigator& navigator = branch(_activeBranch);
  PagePtr old = navigator.top();
  // With the same page path the page is updated in place, so its id and the code awaiting its
  // result carry over.
  if (old->pageLocation() == match.routes.back().pageLocation) {
    old->_location = match.uri;
    old->_matchedLocation = match.matchedLocation;
    old->_pathParameters = match.pathParameters;
    updateScreens(navigator);
    commit();
    return old->result();
  }
  PagePtr page = makeRoutePage(match, match.routes.back(), true);
  navigator._pages.pop_back();
  // Whoever pushed the old page gets an empty result; the new page's result goes to the caller of
  // replace.
  old->close(std::nullopt);
  navigator.attach(page);
  updateScreens(navigator);
  commit();
  return page->result();
}

// Dialogs go on the root stack even when opened from a branch, which puts them above the whole
// shell. The page takes over the current location, so opening one doesn't count as a location
// change.
QCoro::Task<PageResult> AppRouter::pushModal(Screen screen) {
  PagePtr page = makePage(RouterPage::Kind::modal);
  page->_screen = std::move(screen);
  page->_location = currentLocation();
  _root.attach(page);
  commit();
  return page->result();
}

void AppRouter::goBranch(int index) {
  if (index < 0 || index >= branchCount()) return;
  if (!isShellShown() || !branch(index).isBuilt()) {
    go(_table.branches.at(size_t(index)).path);
    return;
  }
  if (index == _activeBranch) return;
  // The kept location is resolved again because a redirect may answer differently than at the last
  // visit. If it still leads to itself, the stack is shown as it was, pushed pages included;
  // otherwise the new outcome is applied.
  const Location restored = branch(index).top()->location();
  const Resolution resolution = resolve(restored);
  if (resolution.match && resolution.match->branch == index && resolution.location == restored) {
    _activeBranch = index;
  } else {
    applyResolution(resolution);
  }
  commit();
}

void AppRouter::refresh() {
  const Location current = currentLocation();
  const Resolution resolution = resolve(current);
  if (!resolution.match) {
    // The same failure at the same location keeps the failure page that is already shown, instead
    // of building another.
    if (resolution.failure == _failure && resolution.location == _failureLocation) return;
  } else if (resolution.location == current && _failure.isEmpty() &&
             (resolution.match->branch < 0 ? !isShellShown() : resolution.match->branch == _activeBranch)) {
    return;  // nothing moves: the stacks, pushed pages included, stay as they are
  }
  applyResolution(resolution);
  commit();
}

std::unique_ptr<AppRouter> createAppRouter(RefreshCounter* refresh, std::function<ClientSessionPtr()> currentSession) {
  // The constructor already navigates to "/", so the redirect can run before this function
  // returns, and before the counter is connected.
  auto router = std::make_unique<AppRouter>(createAppRoutes(), sessionRedirect(std::move(currentSession)));
  if (refresh != nullptr) {
    // With the router as the receiver, Qt drops the connection when the router is destroyed, so
    // the counter may outlive it.
    QObject::connect(refresh, &RefreshCounter::changed, router.get(), &AppRouter::refresh);
  }
  return router;
}

}  // namespace velmo::router

#include "moc_app_router.cpp"
