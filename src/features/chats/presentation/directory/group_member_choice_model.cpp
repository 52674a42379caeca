/*
 * A flat list model that exposes one row per contact to a view through named roles. New rows
 * arrive as a whole through update, which compares them with the held ones and picks the smallest
 * signal that fits; data then answers from the held list. Whether a contact counts as a member is
 * not stored but follows from a non-empty role text.
 */
#include "features/chats/presentation/directory/group_member_choice_model.h"

#include <algorithm>

namespace velmo::chats {

void GroupMemberChoiceModel::update(QList<Row> rows) {
  const bool sameContacts = rows.size() == _rows.size() &&
                            std::equal(rows.begin(), rows.end(), _rows.begin(),
                                       [](const Row& a, const Row& b) { return a.id == b.id; });
  if (!sameContacts) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
    return;
  }
  // Both lists have the same length and ids here, so one index serves both and unequal rows differ
  // only in their other fields.
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (rows[i] == _rows[i]) continue;
    _rows[i] = rows[i];
    // No role list is passed, which tells views that every role of the row may have changed.
    emit dataChanged(index(int(i)), index(int(i)));
  }
}

int GroupMemberChoiceModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant GroupMemberChoiceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const Row& row = _rows[index.row()];
  switch (role) {
    case IdRole:
      return row.id;
    case NameRole:
      return row.name;
    case InitialsRole:
      return row.initials;
    case ChosenRole:
      return row.chosen;
    case ChangeableRole:
      return row.changeable;
    case MemberRole:
      return !row.role.isEmpty();
    case MemberRoleRole:
      return row.role;
    default:
      return {};
  }
}

QHash<int, QByteArray> GroupMemberChoiceModel::roleNames() const {
  return {{IdRole, "contactId"},       {NameRole, "contactName"}, {InitialsRole, "contactInitials"},
          {ChosenRole, "chosen"},       {ChangeableRole, "changeable"}, {MemberRole, "member"},
          {MemberRoleRole, "memberRole"}};
}

}  // namespace velmo::chats

#include "moc_group_member_choice_model.cpp"
