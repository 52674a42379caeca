#pragma once

#include "app/router/route_table.h"
#include "core/async/shared_future.h"
#include "core/navigation/navigation.h"
#include "core/session/client_session.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace velmo::router {

using navigation::PageResult;

// The change notifier whose every increase makes the router run its redirect again.
class RefreshCounter final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int value READ value NOTIFY changed)

 public:
  using QObject::QObject;
  int value() const { return _value; }
  void increase();

 signals:
  void changed();

 private:
  int _value = 0;
};

class AppRouter;
class RouterNavigator;

// One page of a navigator's stack. Pages keep their identity while the location changes around
// them, so a presenter can keep the view it made for a page.
class RouterPage final : public navigation::PageRoute {
 public:
  enum class Kind {
    route,    // built from a route of the table
    shell,    // the shell around the branches
    modal,    // pushed without a location (a dialog)
    failure,  // shown when a navigation failed
  };

  RouterPage(quint64 id, Kind kind);
  ~RouterPage() override;
  RouterPage(const RouterPage&) = delete;
  RouterPage& operator=(const RouterPage&) = delete;

  quint64 id() const { return _id; }
  Kind kind() const { return _kind; }
  // Route pages opened by push or replace, rather than built from the location.
  bool isPushed() const { return _pushed; }
  // The path this page's route matched ("/chats/a%2Fb"); empty for other kinds.
  const QString& pageLocation() const { return _pageLocation; }
  // The location the stack has while this page is on top.
  const Location& location() const { return _location; }
  const Screen& screen() const { return _screen; }
  bool isClosed() const { return _closed; }

  bool isCurrent() const override;
  navigation::PageNavigator* navigator() const override;

  // Completes with the page's result when it closes.
  QCoro::Task<PageResult> result() const;

 private:
  friend class AppRouter;
  friend class RouterNavigator;

  void close(PageResult result);

  quint64 _id;
  Kind _kind;
  bool _pushed = false;
  const RouteDef* _route = nullptr;
  QString _pageLocation;
  Location _location;
  QString _matchedLocation;
  QHash<QString, QString> _pathParameters;
  Screen _screen;
  RouterNavigator* _navigator = nullptr;
  bool _closed = false;
  async::SharedPromise<PageResult> _promise;
};

using PagePtr = std::shared_ptr<RouterPage>;

// A stack of pages: the root one (the sign-in page or the shell, and dialogs above it) or the
// one of a shell branch, which is built on its first visit and kept while other branches show.
class RouterNavigator final : public navigation::PageNavigator {
 public:
  RouterNavigator(AppRouter* router, int index) : _router(router), _index(index) {}

  int index() const { return _index; }  // -1 for the root navigator
  bool isBuilt() const { return _built; }
  const std::vector<PagePtr>& pages() const { return _pages; }
  const PagePtr& top() const { return _pages.back(); }

  void pop(PageResult result) override;
  void removeRoute(navigation::PageRoute& route, PageResult result) override;

 private:
  friend class AppRouter;

  void attach(const PagePtr& page);
  // Closes every page, bottom last, and forgets them.
  void clear();

  AppRouter* _router;
  int _index;
  bool _built = false;
  std::vector<PagePtr> _pages;
};

// The main window's router: the location, the session redirect followed by the routes' own
// redirects (at most `redirectLimit` in a row), the root stack, and one lazily built, kept
// stack per shell branch. It starts at "/".
class AppRouter final : public QObject, public navigation::Navigation {
  Q_OBJECT
  Q_PROPERTY(QString location READ location NOTIFY locationChanged)
  Q_PROPERTY(int activeBranch READ activeBranch NOTIFY activeBranchChanged)
  Q_PROPERTY(bool shellShown READ isShellShown NOTIFY pagesChanged)
  Q_PROPERTY(QString failure READ failure NOTIFY pagesChanged)

 public:
  static constexpr int redirectLimit = 5;
  static inline const QString tooManyRedirects = QStringLiteral("Too many redirects");
  static inline const QString pageNotFound = QStringLiteral("Page not found");

  // `redirect` runs before the redirects of the matched routes on every navigation.
  AppRouter(RouteTable table, Redirect redirect, QObject* parent = nullptr);
  ~AppRouter() override;

  QString location() const override;
  bool canPop() const override;
  void pop(PageResult result = std::nullopt) override;
  Q_INVOKABLE void go(const QString& location) override;
  QCoro::Task<PageResult> push(QString location) override;
  QCoro::Task<PageResult> replace(QString location) override;
  QCoro::Task<PageResult> pushModal(Screen screen) override;

  // Shows a shell branch again with the pages it had; a branch not visited yet starts at its
  // root location.
  Q_INVOKABLE void goBranch(int index);
  // Runs the redirect again for the current location (the refresh counter calls it).
  Q_INVOKABLE void refresh();

  int activeBranch() const { return _activeBranch; }  // -1 while the shell is not shown
  bool isShellShown() const;
  // The reason of the failure page while it is shown, else empty.
  QString failure() const { return _failure; }
  int branchCount() const { return int(_branches.size()); }
  const RouterNavigator& rootNavigator() const { return _root; }
  const RouterNavigator& branchNavigator(int index) const { return *_branches.at(size_t(index)); }

 signals:
  void locationChanged();
  void activeBranchChanged();
  // Any stack changed: pages added, removed or shown with new inputs.
  void pagesChanged();

 private:
  friend class RouterNavigator;

  struct Resolution {
    std::optional<RouteMatch> match;
    Location location;  // where the navigation ended (or failed)
    QString failure;
  };

  Resolution resolve(Location location) const;
  Location currentLocation() const;
  RouterNavigator& branch(int index) { return *_branches.at(size_t(index)); }
  // The navigator whose top page a pop closes: -1 for the root one, a branch index, or none.
  static constexpr int kNoNavigator = -2;
  int poppableNavigator() const;

  PagePtr makeRoutePage(const RouteMatch& match, const MatchedRoute& route, bool pushed);
  PagePtr makePage(RouterPage::Kind kind);
  // Shows the match as `go` does; returns the navigator that holds its pages.
  RouterNavigator& apply(const RouteMatch& match);
  void applyResolution(const Resolution& resolution);
  void setRoutePages(RouterNavigator& navigator, const RouteMatch& match);
  void showFailure(const Location& location, const QString& reason);
  void ensureShell();
  void buildBranchRoot(int index);
  void tearDownShell();
  void updateScreens(RouterNavigator& navigator);
  void commit();

  RouteTable _table;
  Redirect _redirect;
  RouterNavigator _root;
  std::vector<std::unique_ptr<RouterNavigator>> _branches;
  int _activeBranch = -1;
  QString _failure;
  Location _failureLocation;
  quint64 _nextPageId = 1;
  QString _publishedLocation;
  int _publishedBranch = -1;
};

// The main window's router over the app's routes and the session redirect, which reads the
// session through `currentSession` whenever it runs; every change of `refresh` runs it again.
std::unique_ptr<AppRouter> createAppRouter(RefreshCounter* refresh, std::function<ClientSessionPtr()> currentSession);

}  // namespace velmo::router
