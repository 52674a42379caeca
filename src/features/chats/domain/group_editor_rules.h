#pragma once

#include "core/collections/ordered_map.h"
#include "features/chats/domain/directory_records.h"
#include "features/chats/domain/enum_names.h"

#include <QString>

#include <array>

namespace velmo::chats {

// Member id -> role, in the order the members were added.
using GroupMemberMap = OrderedMap<QString, GroupRole>;

enum class GroupMemberAction { member, administrator, transfer };

template <>
struct EnumNames<GroupMemberAction> {
  static constexpr std::array<const char*, 3> names = {"member", "administrator", "transfer"};
};

// The rules on a working copy of a group's members while it is edited: who may change whom, which
// role changes are allowed and what a valid form is. Nothing here writes: the caller saves the
// result (groupFromForm).
class GroupEditorRules {
 public:
  enum class RoleChange { refused, applied, confirmTransfer };

  GroupEditorRules(bool existingGroup, GroupMemberMap members)
      : _existingGroup(existingGroup), _members(std::move(members)) {}

  bool existingGroup() const { return _existingGroup; }
  const GroupMemberMap& members() const { return _members; }
  void replaceMembers(GroupMemberMap members) { _members = std::move(members); }
  bool saving() const { return _saving; }
  void setSaving(bool saving) { _saving = saving; }

  // Creating a group, or "self" owns it.
  bool owner() const;
  // The owner or an administrator.
  bool canManage() const;
  // Whether `id` may be added, removed or have its role changed now.
  bool canChangeMember(const QString& id) const;
  // A name that is not blank, and members beyond the user for a new group.
  bool isValidForm(const QString& title) const;

  // Adds `id` as a member (at the end when new) or removes it; false when not allowed.
  bool selectMember(const QString& id, bool selected);
  // Member and administrator apply at once; a transfer that is allowed asks to be confirmed.
  RoleChange changeRole(const QString& id, GroupMemberAction action);
  bool canTransfer(const QString& id) const;
  // The confirmed transfer: "self" becomes an administrator, `id` the owner.
  bool transfer(const QString& id);

  // The group to save: the form's title and description trimmed, the members in map order.
  ChatGroupPtr groupFromForm(const QString& chatId, const QString& title, const QString& description) const;

 private:
  bool _existingGroup;
  GroupMemberMap _members;
  bool _saving = false;
};

}  // namespace velmo::chats
