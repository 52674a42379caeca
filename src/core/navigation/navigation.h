#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::navigation {

// What a closed page hands back to whoever opened it; none when it was closed without one
// (going back without a result, or removed by a navigation elsewhere).
using PageResult = std::optional<QVariant>;

// The screen a page shows: its name (the view that the presenter creates) and its inputs.
struct Screen {
  QString name;
  QVariantMap arguments;
  friend bool operator==(const Screen&, const Screen&) = default;
};

class PageNavigator;

// One page on a navigator's stack, as the screen it shows sees it.
class PageRoute {
 public:
  virtual ~PageRoute() = default;
  // True while it is the top page of its navigator.
  virtual bool isCurrent() const = 0;
  // Its navigator, or null once the page has left it.
  virtual PageNavigator* navigator() const = 0;
};

// A stack of pages (the root one, or one per shell branch).
class PageNavigator {
 public:
  virtual ~PageNavigator() = default;
  // Closes the top page with the result; the bottom page of a stack is never closed.
  virtual void pop(PageResult result) = 0;
  // Closes the page wherever it lies, leaving the pages above it in place.
  virtual void removeRoute(PageRoute& route, PageResult result) = 0;
};

// The router as the screens use it.
class Navigation {
 public:
  virtual ~Navigation() = default;
  // The whole current location with its query.
  virtual QString location() const = 0;
  virtual bool canPop() const = 0;
  // Closes the top page of the top-most stack that has more than one page.
  virtual void pop(PageResult result = std::nullopt) = 0;
  // Shows the location in place of the current one.
  virtual void go(const QString& location) = 0;
  // Opens the location's page above the current page; completes when that page closes.
  virtual QCoro::Task<PageResult> push(QString location) = 0;
  // Shows the location's page in place of the top page; completes when that page closes.
  virtual QCoro::Task<PageResult> replace(QString location) = 0;
  // Opens a page with no location of its own (a dialog) above everything; the location stays.
  virtual QCoro::Task<PageResult> pushModal(Screen screen) = 0;
};

// Where a screen sits: the router it navigates with and the page that shows it. A context lives
// no longer than its screen, and the screen no longer than the router.
struct ScreenContext {
  Navigation* navigation = nullptr;
  std::weak_ptr<PageRoute> route;
};

// Goes back one page when there is one, otherwise to the settings home.
void popOrGo(const ScreenContext& context);

// Closes the page that shows `context` with `result`, running `callback` first. Does nothing
// (and does not run the callback) when the page is gone or has no navigator. The page is popped
// when it is on top and removed from under the pages above it otherwise.
void closeOwnedRoute(const ScreenContext& context, const std::function<void()>& callback, PageResult result);

}  // namespace velmo::navigation
