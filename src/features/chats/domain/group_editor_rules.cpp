/*
 * Decides which edits to a group's working member map are allowed and applies them. The permission
 * checks build on owner(), and the methods that edit single members leave the map untouched when
 * they refuse. A transfer takes two calls: changeRole only answers confirmTransfer, and transfer
 * then makes the change. groupFromForm finally turns the map into a record.
 */
#include "features/chats/domain/group_editor_rules.h"

#include <algorithm>

namespace velmo::chats {

bool GroupEditorRules::owner() const {
  // A new group counts as owned by the user even if the map has no "self" entry.
  return !_existingGroup || _members.value(kSelfMemberId) == GroupRole::owner;
}

bool GroupEditorRules::canManage() const {
  return owner() || _members.value(kSelfMemberId) == GroupRole::administrator;
}

bool GroupEditorRules::canChangeMember(const QString& id) const {
  if (id == kSelfMemberId) return false;
  if (!canManage() || _saving) return false;
  const std::optional<GroupRole> role = _members.value(id);
  if (role == GroupRole::owner) return false;
  if (owner()) return true;
  // An administrator acts on plain members and newcomers only.
  return !role || role == GroupRole::member;
}

bool GroupEditorRules::isValidForm(const QString& title) const {
  if (title.trimmed().isEmpty()) return false;
  // An existing group may shrink to "self" alone; a new one needs at least one other id.
  if (_existingGroup) return true;
  return std::any_of(_members.begin(), _members.end(), [](const auto& entry) { return entry.first != kSelfMemberId; });
}

bool GroupEditorRules::selectMember(const QString& id, bool selected) {
  if (!canChangeMember(id)) return false;
  if (selected) {
    // Inserting again would reset an administrator to plain member.
    if (_members.contains(id)) return false;
    _members.insert(id, GroupRole::member);
    return true;
  }
  return _members.remove(id);
}

GroupEditorRules::RoleChange GroupEditorRules::changeRole(const QString& id, GroupMemberAction action) {
  // Stricter than canChangeMember: an administrator may add or remove plain members but never
  // change a role.
  if (!owner() || _saving || id == kSelfMemberId) return RoleChange::refused;
  const std::optional<GroupRole> role = _members.value(id);
  if (!role || role == GroupRole::owner) return RoleChange::refused;
  switch (action) {
    case GroupMemberAction::transfer:
      return canTransfer(id) ? RoleChange::confirmTransfer : RoleChange::refused;
    case GroupMemberAction::administrator:
      _members.insert(id, GroupRole::administrator);
      return RoleChange::applied;
    case GroupMemberAction::member:
      break;
  }
  _members.insert(id, GroupRole::member);
  return RoleChange::applied;
}

bool GroupEditorRules::canTransfer(const QString& id) const {
  return owner() && !_saving && id != kSelfMemberId && _members.contains(id);
}

bool GroupEditorRules::transfer(const QString& id) {
  // Checked again because the members or the saving flag may have changed since changeRole
  // answered, and before the writes because the first one ends the user's ownership of an existing
  // group.
  if (!canTransfer(id)) return false;
  _members.insert(kSelfMemberId, GroupRole::administrator);
  _members.insert(id, GroupRole::owner);
  return true;
}

ChatGroupPtr GroupEditorRules::groupFromForm(const QString& chatId, const QString& title,
                                             const QString& description) const {
  QList<GroupMember> members;
  for (const auto& [id, role] : _members) members << GroupMember{id, role};
  return ChatGroup::create(chatId, title.trimmed(), description.trimmed(), std::move(members));
}

}  // namespace velmo::chats
