/*
 * Turns the router's page stacks into list models for QML and keeps them in step. When the router
 * reports changed pages, the presenter compares each stack with its model and announces only the
 * rows that differ, then tells its own listeners. In the other direction, a page id from QML is
 * looked up in the same models to find the page and its context. Rows share ownership of their
 * pages.
 */
#include "app/router_presenter.h"

#include "core/platform/memory_policy.h"

#include <QSet>

namespace velmo::app {

using router::RouterPage;

namespace {

QString kindName(RouterPage::Kind kind) {
  switch (kind) {
    case RouterPage::Kind::route:
      return QStringLiteral("route");
    case RouterPage::Kind::shell:
      return QStringLiteral("shell");
    case RouterPage::Kind::modal:
      return QStringLiteral("modal");
    case RouterPage::Kind::failure:
      return QStringLiteral("failure");
  }
  return QStringLiteral("route");
}

}  // namespace

// --- PageListModel --------------------------------------------------------------------------------

int PageListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant PageListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= int(_rows.size())) return {};
  const Row& row = _rows.at(size_t(index.row()));
  switch (role) {
    case PageIdRole:
      return QVariant::fromValue(int(row.page->id()));
    case ScreenNameRole:
      return row.screenName;
    case SourceRole:
      return row.source;
    case ScreenPropertiesRole:
      return row.properties;
    case ShownRole:
      return row.shown;
    case KindRole:
      return row.kind;
    default:
      return {};
  }
}

QHash<int, QByteArray> PageListModel::roleNames() const {
  return {{PageIdRole, "pageId"},   {ScreenNameRole, "screenName"}, {SourceRole, "source"},
          {ScreenPropertiesRole, "screenProperties"}, {ShownRole, "shown"}, {KindRole, "kind"}};
}

// Arguments go in after the component's fixed properties, so an argument of the same name wins. A
// screen missing from the table keeps an empty source. The shown flag depends on the pages above
// and is left to sync.
PageListModel::Row PageListModel::rowOf(const router::PagePtr& page, const ScreenTable& table) {
  Row row;
  row.page = page;
  row.screenName = page->screen().name;
  row.kind = kindName(page->kind());
  if (const auto component = table.find(row.screenName)) {
    row.source = component->source;
    row.properties = component->properties;
  }
  for (auto it = page->screen().arguments.cbegin(); it != page->screen().arguments.cend(); ++it) {
    row.properties.insert(it.key(), it.value());
  }
  return row;
}

// Works in two passes: removals first, then one walk that updates or inserts. With rows A, B, C
// and pages A, C, D, the first pass drops B, then A and C are found in place and D is inserted at
// 2. Pages that stay must keep their relative order, or the walk would insert a second row for one
// of them.
void PageListModel::sync(const std::vector<router::PagePtr>& pages, const ScreenTable& table) {
  const int countBefore = count();
  QSet<quint64> wanted;
  for (const auto& page : pages) wanted.insert(page->id());
  // Pages that left, from the top down.
  for (int i = int(_rows.size()) - 1; i >= 0; --i) {
    // Erasing from the top leaves the indexes of the rows still to be checked unchanged.
    if (wanted.contains(_rows.at(size_t(i)).page->id())) continue;
    beginRemoveRows({}, i, i);
    _rows.erase(_rows.begin() + i);
    endRemoveRows();
  }
  // Stacks never reorder their pages: walking both lists inserts each new page where it belongs.
  for (size_t i = 0; i < pages.size(); ++i) {
    Row next = rowOf(pages[i], table);
    // Everything above a page must be a dialog for the page to stay visible.
    next.shown = true;
    // With a list, a chat and a dialog on the stack, the chat stays shown under the dialog, but
    // the list is hidden because the chat above it is not modal.
    for (size_t above = i + 1; above < pages.size(); ++above) {
      if (pages[above]->kind() != RouterPage::Kind::modal) next.shown = false;
    }
    // The same page object keeps its row, and only the roles that changed are announced, so its
    // delegate lives on.
    if (i < _rows.size() && _rows[i].page == pages[i]) {
      Row& row = _rows[i];
      QList<int> roles;
      if (row.properties != next.properties) roles << ScreenPropertiesRole;
      if (row.shown != next.shown) roles << ShownRole;
      if (row.source != next.source) roles << SourceRole;
      if (roles.isEmpty()) continue;
      // The row is replaced before the signal, because views read the new values while handling
      // it.
      row = std::move(next);
      emit dataChanged(index(int(i)), index(int(i)), roles);
      continue;
    }
    // Rows below i already agree with the pages, so i is the right place. Views rely on the begin
    // and end calls around the change.
    beginInsertRows({}, int(i), int(i));
    _rows.insert(_rows.begin() + qsizetype(i), std::move(next));
    endInsertRows();
  }
  // Sent once, after the last change; swapping one page for another leaves the count equal and
  // sends nothing.
  if (count() != countBefore) emit countChanged();
}

router::PagePtr PageListModel::page(quint64 id) const {
  for (const Row& row : _rows) {
    if (row.page->id() == id) return row.page;
  }
  return nullptr;
}

std::vector<router::PagePtr> PageListModel::pages() const {
  std::vector<router::PagePtr> result;
  for (const Row& row : _rows) result.push_back(row.page);
  return result;
}

// --- RouterPresenter ------------------------------------------------------------------------------

RouterPresenter::RouterPresenter(std::shared_ptr<router::AppRouter> router, const ScreenTable* screens, QObject* parent)
    : QObject(parent), _router(std::move(router)), _screens(screens), _root(new PageListModel(this)) {
  for (auto& branch : _branches) branch = new PageListModel(this);
  // The models are synced before the signal goes on, so that a listener to pagesChanged finds the
  // rows already up to date.
  connect(_router.get(), &router::AppRouter::pagesChanged, this, [this] {
    sync();
    emit pagesChanged();
    // A screen shown or closed leaves behind the memory its making used and what the screen
    // before it held: once the change has settled, what was freed goes back to the system.
    platform::releaseFreedMemorySoon();
  });
  connect(_router.get(), &router::AppRouter::locationChanged, this, &RouterPresenter::locationChanged);
  connect(_router.get(), &router::AppRouter::activeBranchChanged, this, &RouterPresenter::activeBranchChanged);
  // Takes over the pages the router already had before the connections were made.
  sync();
}

// The router is shared and may live on. Cutting the connections here keeps its signals from
// reaching a presenter whose members are already being destroyed.
RouterPresenter::~RouterPresenter() { disconnect(_router.get(), nullptr, this, nullptr); }

PageListModel* RouterPresenter::branchPages(int index) const {
  if (index < 0 || index >= branchCount) return nullptr;
  return _branches.at(size_t(index));
}

void RouterPresenter::sync() {
  // Branch stacks first: when the shell appears, its branches already hold their pages.
  for (int i = 0; i < branchCount; ++i) {
    // A router with fewer than five branches leaves the remaining models as they are.
    if (i < _router->branchCount()) {
      _branches.at(size_t(i))->sync(_router->branchNavigator(i).pages(), *_screens);
    }
  }
  _root->sync(_router->rootNavigator().pages(), *_screens);
  // Checked after the root model is synced, so that listeners find the root rows up to date when
  // the shell appears or goes.
  const bool shown = _router->isShellShown();
  if (shown != _shellShown) {
    _shellShown = shown;
    emit shellShownChanged();
  }
}

// Looks in the root stack first, then in the branches by index; the first page with the id is
// used.
navigation::ScreenContext RouterPresenter::contextOf(quint64 pageId) const {
  router::PagePtr page = _root->page(pageId);
  for (size_t i = 0; !page && i < _branches.size(); ++i) page = _branches.at(i)->page(pageId);
  if (!page) return {};
  return navigation::ScreenContext{_router.get(), page};
}

}  // namespace velmo::app

#include "moc_router_presenter.cpp"
