// The directory screens' decisions alone: the contact search and form, the id of a new contact,
// and the member picker's choices, sizes and role labels.
#include "features/chats/presentation/directory/contact_rules.h"
#include "features/chats/presentation/directory/group_member_choices.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace velmo::chats {
namespace {

ContactProfilePtr contact(const QString& id, const QString& name, std::optional<QString> username = std::nullopt,
                          bool blocked = false, std::optional<QString> phone = std::nullopt,
                          std::optional<QString> email = std::nullopt) {
  return ContactProfile::create(
      {.id = id, .name = name, .username = username, .phone = phone, .email = email, .blocked = blocked});
}

QStringList ids(const QList<ContactProfilePtr>& contacts) {
  QStringList out;
  for (const ContactProfilePtr& c : contacts) out << c->id();
  return out;
}

// ---- contacts ----------------------------------------------------------------------------------

TEST(ContactRulesTest, SearchJoinsAllFieldsAndIgnoresCaseAndOuterSpaces) {
  const ContactProfilePtr full = contact("a", "Ada Lovelace", "@ada", false, "+44 20", "ada@example.org");
  const ContactProfilePtr bare = contact("b", "Charles Babbage");
  const ContactProfilePtr greek = contact("g", "İlkay Οδυσσεύς", "@ΟΔΟΣ");
  struct Case {
    const char* typed;
    const ContactProfilePtr& who;
    bool matches;
  } cases[] = {
      {"", full, true},
      {"   ", bare, true},  // blanks trim to the empty query
      {"@ada", full, true},          // only in the user name
      {"  @ADA  ", full, true},      // capitals and spaces around
      {"lovelace @a", full, true},   // across the space joining name and user name
      {"+44", full, true},           // the phone counts on the contacts page
      {"example.org", full, true},   // and the e-mail
      {"babbage", bare, true},
      {"babbage ", bare, true},
      {"babbage  x", bare, false},
      {"@", bare, false},
      // Compared as message search compares: "İ" is an "i", a final sigma one of the others.
      {"ilkay", greek, true},
      {"@οδος", greek, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContactRules::matchesSearch(*c.who, ContactRules::searchQuery(QString::fromUtf8(c.typed))), c.matches)
        << c.typed;
  }
}

TEST(ContactRulesTest, CountersShowFromTheirThreshold) {
  EXPECT_EQ(ContactRules::counterText(80, 100, 81), QString());
  EXPECT_EQ(ContactRules::counterText(81, 100, 81), QStringLiteral("81/100"));
  EXPECT_EQ(ContactRules::counterText(100, 100, 81), QStringLiteral("100/100"));
  EXPECT_EQ(ContactRules::counterText(26, 32, 27), QString());
  EXPECT_EQ(ContactRules::counterText(27, 32, 27), QStringLiteral("27/32"));
}

// A new contact's id never replaces someone: a taken microsecond value moves on to the next free.
TEST(ContactRulesTest, NewIdSkipsIdsTheDirectoryHolds) {
  const QList<ContactProfilePtr> existing{contact("contact-100", "A"), contact("contact-101", "B"),
                                          contact("contact-103", "C")};
  EXPECT_EQ(ContactRules::newContactId(99, existing), QStringLiteral("contact-99"));
  EXPECT_EQ(ContactRules::newContactId(100, existing), QStringLiteral("contact-102"));
  EXPECT_EQ(ContactRules::newContactId(103, existing), QStringLiteral("contact-104"));

  // Over a clock that stands still, two ids in a row still differ.
  const FakeClock clock(DateTime::utc(2026, 6, 10));
  const QString first = ContactRules::newContactId(clock, {});
  const QString second = ContactRules::newContactId(clock, {contact(first, "A")});
  EXPECT_TRUE(first.startsWith(QStringLiteral("contact-")));
  EXPECT_NE(first, second);
  EXPECT_GE(first.mid(8).toLongLong(), clock.now().microsecondsSinceEpoch());
}

TEST(ContactRulesTest, FormProfileTrimsAndKeepsWhatTheFormDoesNotShow) {
  const ContactProfilePtr blocked = contact("c1", "Old", "@old", true, "+1 555", "old@example.org");
  const ContactProfilePtr edited = ContactRules::formProfile("c1", blocked, "  New name ", "   ");
  EXPECT_EQ(edited->name(), QStringLiteral("New name"));
  EXPECT_FALSE(edited->username().has_value());  // only spaces: no user name
  EXPECT_TRUE(edited->blocked());
  EXPECT_EQ(edited->phone(), QStringLiteral("+1 555"));
  EXPECT_EQ(edited->email(), QStringLiteral("old@example.org"));

  const ContactProfilePtr added = ContactRules::formProfile("c2", nullptr, "Ada", " @ada ");
  EXPECT_EQ(added->username(), QStringLiteral("@ada"));
  EXPECT_FALSE(added->blocked());
  EXPECT_FALSE(added->phone().has_value());

  const ContactProfilePtr toggled = ContactRules::toggledBlocked(*blocked);
  EXPECT_FALSE(toggled->blocked());
  EXPECT_EQ(toggled->email(), blocked->email());
  EXPECT_EQ(toggled->name(), blocked->name());
}

// ---- the member picker -----------------------------------------------------------------------

TEST(GroupMemberChoicesTest, BlockedNonMembersHideAndLostMembersShowByTheirId) {
  const QList<ContactProfilePtr> contacts{contact("a", "Ada", "@ada"), contact("b", "Bob", std::nullopt, true),
                                          contact("c", "Cid", std::nullopt, true), contact("d", "Dee")};
  const GroupMemberMap members{{kSelfMemberId, GroupRole::owner}, {"gone", GroupRole::member}, {"c", GroupRole::member}};
  const QList<ContactProfilePtr> choices = GroupMemberChoices::choices(contacts, members);
  // Directory order, blocked "b" left out, blocked member "c" kept, "self" never, "gone" last.
  EXPECT_EQ(ids(choices), (QStringList{"a", "c", "d", "gone"}));
  EXPECT_EQ(choices.last()->name(), QStringLiteral("gone"));
  EXPECT_FALSE(choices.last()->blocked());

  // The picker's query looks at the name and the user name only.
  const QList<ContactProfilePtr> withPhone{contact("p", "Pat", "@pat", false, "+7 900")};
  EXPECT_EQ(ids(GroupMemberChoices::filtered(withPhone, "  PAT @P ")), QStringList{"p"});
  EXPECT_TRUE(GroupMemberChoices::filtered(withPhone, "+7").isEmpty());
  const QList<ContactProfilePtr> greek{contact("g", "İlkay", "@ΟΔΟΣ")};
  EXPECT_EQ(ids(GroupMemberChoices::filtered(greek, "ilkay @οδος")), QStringList{"g"});
  EXPECT_EQ(ids(GroupMemberChoices::filtered(choices, "   ")), ids(choices));
}

TEST(GroupMemberChoicesTest, ListIsBoundedOnDesktopOrAboveTwentyAndSizedByTheScreen) {
  EXPECT_FALSE(GroupMemberChoices::bounded(false, 20));
  EXPECT_TRUE(GroupMemberChoices::bounded(false, 21));
  EXPECT_TRUE(GroupMemberChoices::bounded(true, 1));
  EXPECT_DOUBLE_EQ(GroupMemberChoices::listHeight(1000, 0), 320);
  EXPECT_DOUBLE_EQ(GroupMemberChoices::listHeight(400, 0), 140);
  EXPECT_DOUBLE_EQ(GroupMemberChoices::listHeight(300, 0), 120);
  EXPECT_DOUBLE_EQ(GroupMemberChoices::listHeight(1000, 600), 140);  // the keyboard takes its share
}

TEST(GroupMemberChoicesTest, RoleLabelsInBothLanguages) {
  const l10n::AppLocalizationsEn en;
  const l10n::AppLocalizationsRu ru;
  EXPECT_EQ(groupRoleLabel(GroupRole::owner, en), QStringLiteral("Owner"));
  EXPECT_EQ(groupRoleLabel(GroupRole::administrator, en), QStringLiteral("Administrator"));
  EXPECT_EQ(groupRoleLabel(GroupRole::member, en), QStringLiteral("Member"));
  EXPECT_EQ(groupRoleLabel(GroupRole::owner, ru), QStringLiteral("Владелец"));
}

}  // namespace
}  // namespace velmo::chats
