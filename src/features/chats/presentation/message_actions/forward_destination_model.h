#pragma once

// The rows of the "Forward to" dialog: every chat of the catalog (archived ones and the open one
// included, whatever the chat list shows), searchable by the name the chat list shows.

#include "core/state/subscription.h"
#include "features/chats/application/chat_catalog_controller.h"

#include <QAbstractListModel>
#include <QQmlParserStatus>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmo::chats {

// QML needs the base type declared to read a list model's properties.
struct ForwardForeignAbstractItemModel {
  Q_GADGET
  QML_FOREIGN(QAbstractItemModel)
  QML_ANONYMOUS
};

// The rows of the dialog: the catalog's chats in catalog order, narrowed by `query`. Roles: id,
// name (the shown name: "Saved messages" for the saved chat), initials, imageSource, saved.
class ForwardDestinationModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(bool russian READ russian WRITE setRussian NOTIFY russianChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(int total READ total NOTIFY countChanged)

 public:
  enum Role { IdRole = Qt::UserRole + 1, NameRole, InitialsRole, ImageSourceRole, SavedRole };

  explicit ForwardDestinationModel(QObject* parent = nullptr);

  QString query() const { return _query; }
  void setQuery(const QString& query);
  bool russian() const { return _russian; }
  void setRussian(bool russian);
  int count() const { return int(_rows.size()); }
  // Chats in the catalog, whatever the query.
  int total() const { return int(_state.chats().size()); }

  // The shown name of a chat.
  static QString displayName(const ChatSummary& chat, bool russian);
  // Whether `name` matches `query`: every word of the query starts a word of the name, ignoring
  // case and "ё"/"е"; an empty query matches everything.
  static bool matches(const QString& name, const QString& query);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void queryChanged();
  void russianChanged();
  void countChanged();

 private:
  void rebuild();

  state::Subscription<ChatCatalogState> _catalog;
  ChatCatalogState _state;
  QList<ChatSummaryPtr> _rows;
  QString _query;
  bool _russian = false;
};

}  // namespace velmo::chats
