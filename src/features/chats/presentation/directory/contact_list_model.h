#pragma once

#include "core/state/async_value.h"
#include "core/state/provider_scope.h"
#include "features/chats/domain/directory_records.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace velmo::chats {

// QML needs the base type declared to read a list model's properties.
struct ContactForeignAbstractItemModel {
  Q_GADGET
  QML_FOREIGN(QAbstractItemModel)
  QML_ANONYMOUS
};

// The contacts page: the directory's contacts matching `query`, in directory order, and the
// page's commands. `status`: "loading", "failed", "empty" (no contact at all), "nothingFound" or
// "list". Roles: contactId, name, initials, username ("" for none), blocked.
class ContactListModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  Q_PROPERTY(int count READ count NOTIFY statusChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  enum Role { IdRole = Qt::UserRole + 1, NameRole, InitialsRole, UsernameRole, BlockedRole };

  explicit ContactListModel(QObject* parent = nullptr);
  ~ContactListModel() override;

  // Takes the field's text as typed.
  void setQuery(const QString& text);
  QString query() const { return _query; }
  QString status() const;
  int count() const { return int(_rows.size()); }
  bool busy() const { return _busy; }

  // Loads the directory again.
  Q_INVOKABLE void reload();
  // Opens the contact's direct chat (created when missing) and shows its route from the page of
  // `from`. Ignored while another contact's chat is being opened.
  Q_INVOKABLE void openContact(QQuickItem* from, const QString& contactId);
  Q_INVOKABLE void toggleBlocked(const QString& contactId);
  // Removes the contact (the page has asked for confirmation).
  Q_INVOKABLE void remove(const QString& contactId);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void queryChanged();
  void statusChanged();
  void busyChanged();
  // "Couldn't update the chat. Try again." (opening a chat, blocking) / "Couldn't save changes…"
  // (removing); emitted only while the page still exists and the session is the same.
  void chatUpdateFailed();
  void saveFailed();

 private:
  friend struct ContactListActions;
  void rebuild();
  void setBusy(bool busy);
  ContactProfilePtr find(const QString& contactId) const;

  state::ProviderScope* _scope = nullptr;
  state::Subscription<state::AsyncValue<QList<ContactProfilePtr>>> _directory;
  state::AsyncValue<QList<ContactProfilePtr>> _value;
  QList<ContactProfilePtr> _rows;
  QString _query;
  bool _busy = false;
};

}  // namespace velmo::chats
