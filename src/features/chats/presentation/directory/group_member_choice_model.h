#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace velmo::chats {

// The picker's rows. A change that keeps the same contacts in the same order updates the rows in
// place, so a row keeps its delegate (and the keyboard focus) when it is ticked. Roles: contactId,
// contactName, contactInitials, chosen, changeable, member, memberRole ("" for none).
class GroupMemberChoiceModel : public QAbstractListModel {
  Q_OBJECT

 public:
  struct Row {
    QString id;
    QString name;
    QString initials;
    bool chosen = false;
    bool changeable = false;
    QString role;
    bool operator==(const Row&) const = default;
  };
  enum Role { IdRole = Qt::UserRole + 1, NameRole, InitialsRole, ChosenRole, ChangeableRole, MemberRole, MemberRoleRole };

  using QAbstractListModel::QAbstractListModel;
  void update(QList<Row> rows);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  QList<Row> _rows;
};

}  // namespace velmo::chats
