#pragma once

// The QML side of the router is thin: for each navigator (the root stack and the five branch
// stacks of the shell) a list model of its pages, which a PageStack shows with one ScreenHost per
// page. Pages keep their identity while the location changes around them, so the rows (and the
// screens made for them) stay; only new pages are created and closed pages removed. Branch stacks
// are empty until their branch is first visited and are kept while another branch shows.

#include "app/router/app_router.h"
#include "app/screen_table.h"
#include "core/navigation/navigation.h"

#include <QAbstractListModel>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>
#include <vector>

namespace velmo::app {

// Lets qmllint see the list model's base type.
struct QAbstractItemModelForeign {
  Q_GADGET
  QML_FOREIGN(QAbstractItemModel)
  QML_ANONYMOUS
};

class PageListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the router presenter")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    PageIdRole = Qt::UserRole + 1,  // "pageId": the page's identity (int)
    ScreenNameRole,                 // "screenName"
    SourceRole,                     // "source": the component URL
    ScreenPropertiesRole,           // "screenProperties": fixed properties, then the route's inputs
    ShownRole,                      // "shown": the top page, and every page under modal pages only
    KindRole,                       // "kind": "route", "shell", "modal" or "failure"
  };

  explicit PageListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(_rows.size()); }

  // Makes the rows follow `pages`: removes rows of pages that left, inserts new pages in place
  // and refreshes the inputs of the others.
  void sync(const std::vector<router::PagePtr>& pages, const ScreenTable& table);
  router::PagePtr page(quint64 id) const;
  std::vector<router::PagePtr> pages() const;

 signals:
  void countChanged();

 private:
  struct Row {
    router::PagePtr page;
    QString screenName;
    QUrl source;
    QVariantMap properties;
    bool shown = false;
    QString kind;
  };
  static Row rowOf(const router::PagePtr& page, const ScreenTable& table);

  std::vector<Row> _rows;
};

class RouterPresenter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the application root")
  Q_PROPERTY(QString location READ location NOTIFY locationChanged)
  Q_PROPERTY(int activeBranch READ activeBranch NOTIFY activeBranchChanged)
  Q_PROPERTY(bool shellShown READ shellShown NOTIFY shellShownChanged)
  Q_PROPERTY(bool canPop READ canPop NOTIFY pagesChanged)
  Q_PROPERTY(velmo::app::PageListModel* rootPages READ rootPages CONSTANT)

 public:
  static constexpr int branchCount = 5;

  RouterPresenter(std::shared_ptr<router::AppRouter> router, const ScreenTable* screens, QObject* parent = nullptr);
  ~RouterPresenter() override;

  router::AppRouter& router() const { return *_router; }
  QString location() const { return _router->location(); }
  int activeBranch() const { return _router->activeBranch(); }
  bool shellShown() const { return _router->isShellShown(); }
  bool canPop() const { return _router->canPop(); }
  PageListModel* rootPages() const { return _root; }
  Q_INVOKABLE velmo::app::PageListModel* branchPages(int index) const;

  Q_INVOKABLE void go(const QString& location) { _router->go(location); }
  Q_INVOKABLE void goBranch(int index) { _router->goBranch(index); }
  Q_INVOKABLE void pop() { _router->pop(); }

  // The context of a page shown by this router (an empty one for a page it no longer has).
  navigation::ScreenContext contextOf(quint64 pageId) const;
  // Brings the models up to date now (they follow the router on their own).
  void sync();

 signals:
  void locationChanged();
  void activeBranchChanged();
  void shellShownChanged();
  void pagesChanged();

 private:
  std::shared_ptr<router::AppRouter> _router;
  const ScreenTable* _screens;
  PageListModel* _root;
  std::array<PageListModel*, branchCount> _branches{};
  bool _shellShown = false;
};

}  // namespace velmo::app
