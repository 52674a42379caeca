// The rules on a working copy of a group's members: who may change whom, a valid form, adding and
// removing members, role changes and the transfer that waits for confirmation.
#include "features/chats/domain/group_editor_rules.h"

#include <gtest/gtest.h>

namespace velmo::chats {
namespace {

// Passing true marks a group that already exists. With self as owner the map holds two owners,
// which the form checks don't mind; the test of an owner's rights builds its own map instead.
GroupEditorRules existing(GroupRole self) {
  return GroupEditorRules(true, GroupMemberMap{{"owner-x", GroupRole::owner},
                                               {kSelfMemberId, self},
                                               {"admin", GroupRole::administrator},
                                               {"plain", GroupRole::member}});
}

// An administrator may act on plain members and on ids not yet in the group, but not on the owner
// or another administrator. A plain member may act on neither group of ids.
TEST(GroupEditorRulesTest, WhoMayChangeWhom) {
  struct Case {
    GroupRole self;
    const char* id;
    bool allowed;
  } cases[] = {
      {GroupRole::administrator, "self", false},    {GroupRole::administrator, "owner-x", false},
      {GroupRole::administrator, "admin", false},   {GroupRole::administrator, "plain", true},
      {GroupRole::administrator, "newcomer", true}, {GroupRole::member, "plain", false},
      {GroupRole::member, "newcomer", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(existing(c.self).canChangeMember(QString::fromUtf8(c.id)), c.allowed)
        << enumName(c.self).toStdString() << " on " << c.id;
  }
  // An owner may change administrators, which an administrator may not, but still not their own
  // entry.
  GroupEditorRules owned(true, GroupMemberMap{{kSelfMemberId, GroupRole::owner}, {"admin", GroupRole::administrator}});
  EXPECT_TRUE(owned.owner());
  EXPECT_TRUE(owned.canChangeMember("admin"));
  EXPECT_FALSE(owned.canChangeMember(kSelfMemberId));
  // Saving locks the working copy for the owner too, and selectMember then reports false like any
  // change that did not happen.
  owned.setSaving(true);
  EXPECT_FALSE(owned.canChangeMember("admin"));  // nothing changes while saving
  EXPECT_FALSE(owned.selectMember("admin", false));

  const GroupEditorRules member = existing(GroupRole::member);
  EXPECT_FALSE(member.owner());
  EXPECT_FALSE(member.canManage());
  EXPECT_TRUE(existing(GroupRole::administrator).canManage());
  // The map is empty, so ownership here follows from the group being new and not from a role
  // entry.
  EXPECT_TRUE(GroupEditorRules(false, {}).owner());  // the creator of a new group
}

// The name is judged without its surrounding whitespace. The need for a chosen member applies to
// new groups, as an existing one passes with a name alone.
TEST(GroupEditorRulesTest, ValidFormNeedsANameAndForANewGroupAMember) {
  GroupEditorRules created(false, {});
  EXPECT_FALSE(created.isValidForm("Trip"));  // nobody chosen
  EXPECT_TRUE(created.selectMember("a", true));
  EXPECT_TRUE(created.isValidForm(" Trip "));
  EXPECT_FALSE(created.isValidForm("   "));
  EXPECT_TRUE(existing(GroupRole::owner).isValidForm("Kept"));
  EXPECT_FALSE(existing(GroupRole::owner).isValidForm(" \t "));
}

// The result of selectMember tells whether the members changed, so selecting someone twice gives
// true and then false.
TEST(GroupEditorRulesTest, SelectingAddsAtTheEndAndRemoves) {
  GroupEditorRules rules = existing(GroupRole::administrator);
  EXPECT_TRUE(rules.selectMember("newcomer", true));
  EXPECT_FALSE(rules.selectMember("newcomer", true));  // already there: no change
  // The map keeps insertion order, so the last key is the latest addition.
  EXPECT_EQ(rules.members().keys().back(), QStringLiteral("newcomer"));
  EXPECT_EQ(rules.members().value("newcomer"), GroupRole::member);
  EXPECT_TRUE(rules.selectMember("plain", false));
  EXPECT_FALSE(rules.members().contains("plain"));
  EXPECT_FALSE(rules.selectMember("admin", false));  // an administrator keeps other administrators
  // An administrator may not change roles at all.
  EXPECT_EQ(rules.changeRole("newcomer", GroupMemberAction::administrator), GroupEditorRules::RoleChange::refused);
}

// Covers the three outcomes of changeRole: applied at once, refused, or waiting for a separate
// call to transfer.
TEST(GroupEditorRulesTest, RoleChangesAndTheTransferWaitForConfirmation) {
  GroupEditorRules rules(true, GroupMemberMap{{kSelfMemberId, GroupRole::owner}, {"a", GroupRole::member},
                                              {"b", GroupRole::member}});
  using RoleChange = GroupEditorRules::RoleChange;
  EXPECT_EQ(rules.changeRole("a", GroupMemberAction::administrator), RoleChange::applied);
  EXPECT_EQ(rules.members().value("a"), GroupRole::administrator);
  EXPECT_EQ(rules.changeRole("a", GroupMemberAction::member), RoleChange::applied);
  EXPECT_EQ(rules.changeRole(kSelfMemberId, GroupMemberAction::member), RoleChange::refused);
  // An unknown id is refused and not added; joining goes through selectMember.
  EXPECT_EQ(rules.changeRole("stranger", GroupMemberAction::administrator), RoleChange::refused);

  // Asking for a transfer changes nothing until it is confirmed.
  EXPECT_EQ(rules.changeRole("b", GroupMemberAction::transfer), RoleChange::confirmTransfer);
  EXPECT_EQ(rules.members().value("b"), GroupRole::member);
  // Changes two entries in one step: the new owner rises and the old one becomes an administrator,
  // so the group keeps exactly one owner.
  EXPECT_TRUE(rules.transfer("b"));
  EXPECT_EQ(rules.members().value(kSelfMemberId), GroupRole::administrator);
  EXPECT_EQ(rules.members().value("b"), GroupRole::owner);
  EXPECT_EQ(rules.members().keys(), (std::vector<QString>{kSelfMemberId, "a", "b"}));  // places kept
  // Now an administrator: still manages, no longer changes roles, cannot touch the new owner.
  EXPECT_FALSE(rules.owner());
  EXPECT_TRUE(rules.canManage());
  EXPECT_FALSE(rules.canChangeMember("b"));
  EXPECT_EQ(rules.changeRole("a", GroupMemberAction::administrator), RoleChange::refused);
  // Ownership is already gone, so a second transfer fails, even to a member who is still in the
  // group.
  EXPECT_FALSE(rules.transfer("a"));

  // Title and description are trimmed here, and the members are taken from the working copy with
  // the transfer applied.
  const ChatGroupPtr group = rules.groupFromForm("g1", "  Trip ", " notes  ");
  EXPECT_EQ(group->title(), QStringLiteral("Trip"));
  EXPECT_EQ(group->description(), QStringLiteral("notes"));
  // Has to be fatal, because the next line reads index 2 and would run past the end of a shorter
  // list.
  ASSERT_EQ(group->members().size(), 3);
  EXPECT_EQ(group->members()[2], (GroupMember{"b", GroupRole::owner}));
}

}  // namespace
}  // namespace velmo::chats
