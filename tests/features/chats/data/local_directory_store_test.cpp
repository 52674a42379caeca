/*
 * Tests the store of contacts and groups: which values it accepts, which roles may change or leave
 * a group, and how its changes reach the list of chats. The store works on a chat map that the
 * fixture owns, so tests add or remove chats directly and read the store's effects from the same
 * map. Refusals are checked by their failure and, in most tests, by what is left behind, often by
 * comparing record pointers. Records with many fields are compared through their describe text.
 */
#include "features/chats/data/local_directory_store.h"

#include <gtest/gtest.h>

#include <QSet>

#include "engine_test_support.h"
#include "features/chats/data/demo_chats.h"

using namespace velmo;
using namespace velmo::chats;
using namespace velmo::chats::test;

namespace {

using Role = GroupRole;

// Each test gets a fresh fixture with an empty chat map and the seeded contacts irva, tarvin and
// nelya, in that order. The members are built in the order they are declared, so the clock and the
// chat map must stay above the directory, which is constructed from both.
class DirectoryTest : public ::testing::Test {
 protected:
  // No test moves this clock, so times and group ids taken from it can be predicted.
  FakeClock clock{DateTime::utc(2024, 5, 10, 13, 0)};
  OrderedMap<QString, ChatSummaryPtr> chats;
  LocalDirectoryStore directory{chats, ChatFixtures(clock).contacts(), clock};

  // The fields are filled by position, so their order must match the declaration of
  // ContactProfile's fields. An argument left out means a missing value, not an empty string.
  static ContactProfilePtr profile(const QString& id, const QString& name, std::optional<QString> username = {},
                                   std::optional<QString> phone = {}, std::optional<QString> email = {}) {
    return ContactProfile::create({id, name, std::move(username), std::move(phone), std::move(email), false});
  }

  // Writes to the shared map without going through the directory, like a chat that was there
  // before the call under test.
  void addChat(const QString& id, const QString& name, ChatKind kind = ChatKind::direct) {
    ChatSummary::Fields fields;
    fields.id = id;
    fields.name = name;
    fields.kind = kind;
    chats.insert(id, ChatSummary::create(fields));
  }

  // Sets up a group in any state, for example with the user as a plain member, which createGroup
  // cannot produce because it makes the user the owner. The returned pointer lets a test check
  // later that the very same record is still stored.
  ChatGroupPtr storeGroup(const QString& chatId, QList<GroupMember> members) {
    addChat(chatId, "Group " + chatId, ChatKind::group);
    // The current map is taken, extended and set back, so groups stored earlier in the same test
    // remain.
    OrderedMap<QString, ChatGroupPtr> groups = directory.groupMap();
    ChatGroupPtr group = ChatGroup::create(chatId, "Group " + chatId, "about", std::move(members));
    groups.insert(chatId, group);
    directory.setGroups(groups);
    return group;
  }

  // Ids come in the order of the contact map, which lets a test tell a replacement in place from
  // an append.
  QStringList contactIds() const {
    QStringList out;
    for (const auto& [id, contact] : directory.contactMap()) out.append(id);
    return out;
  }
};

// Each length limit is tried at its last accepted value and one unit above: 100 for the name, 32
// for the username, 40 for the phone and 254 for the e-mail. The padded name has 2 + 99 = 101
// units and is refused, though its trimmed form would fit.
TEST_F(DirectoryTest, SaveContactChecksEveryFieldInOrder) {
  const QString n100(100, 'n');
  struct Case {
    const char* name;
    ContactProfilePtr contact;
    bool accepted;
  } const cases[] = {
      {"empty id", profile("", "Name"), false},
      {"blank id", profile("   ", "Name"), false},
      {"the user's own member id", profile("self", "Name"), false},
      {"blank name", profile("x1", " \t"), false},
      {"name of 100 units", profile("x2", n100), true},
      {"name of 101 units", profile("x3", n100 + "n"), false},
      {"username of 32", profile("x4", "N", QString(32, 'u')), true},
      {"username of 33", profile("x5", "N", QString(33, 'u')), false},
      {"phone of 40", profile("x6", "N", std::nullopt, QString(40, '1')), true},
      {"phone of 41", profile("x7", "N", std::nullopt, QString(41, '1')), false},
      {"e-mail of 254", profile("x8", "N", std::nullopt, std::nullopt, QString(254, 'e')), true},
      {"e-mail of 255", profile("x9", "N", std::nullopt, std::nullopt, QString(255, 'e')), false},
      // Lengths count the value as passed, surrounding spaces included.
      {"padded name over the limit", profile("x10", "  " + QString(99, 'n')), false},
  };
  // All cases share one directory and accepted contacts stay in it, so the accepted cases need ids
  // of their own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto failure = syncFailureOf([&] { directory.saveContact(c.contact); });
    // The failure is wrapped in an optional because both arms of the conditional need a common
    // type with nullopt.
    EXPECT_EQ(failure, c.accepted ? std::nullopt : std::optional(ChatFailure::invalidMessage));
    // Pointers are compared: an accepted contact is stored as the object passed in, and a refused
    // one must not be found under its id.
    EXPECT_EQ(directory.contact(c.contact->id()) == c.contact, c.accepted);
  }
}

// A contact and its direct chat are linked by having the same id, here "tarvin"; that is how
// saving the contact finds the chat to rename.
TEST_F(DirectoryTest, SavingAContactRenamesItsChatAndKeepsItsPlace) {
  addChat("tarvin", u(u"Тарвин"));
  addChat("other", "Other");
  // Kept to show by pointer that renaming one contact does not even rebuild the summary of another
  // chat.
  const ChatSummaryPtr other = *chats.find("other");
  const ContactProfilePtr renamed = profile("tarvin", u(u"  тарвин Олем "), QStringLiteral("@t"));
  directory.saveContact(renamed);
  EXPECT_EQ(contactIds(), (QStringList{"irva", "tarvin", "nelya"})) << "replaced in place";
  EXPECT_EQ(directory.contact("tarvin"), renamed);
  const ChatSummaryPtr chat = *chats.find("tarvin");
  EXPECT_EQ(chat->name(), u(u"  тарвин Олем ")) << "the name as passed, spaces included";
  // The initials skip the surrounding spaces and are upper-cased: "тарвин" and "Олем" give ТО,
  // while the name itself stays untrimmed.
  EXPECT_EQ(chat->initials(), u(u"ТО"));
  EXPECT_EQ(*chats.find("other"), other);

  directory.saveContact(profile("zoe", "Zoe Lind"));
  EXPECT_EQ(contactIds(), (QStringList{"irva", "tarvin", "nelya", "zoe"})) << "a new contact is appended";
  EXPECT_FALSE(chats.contains("zoe")) << "saving a contact opens no chat";
}

// The chat map is empty here, so the summaries come from the contacts alone. Irva keeps the seeded
// picture although the contact was replaced under a new name; zoe, added later, has none.
TEST_F(DirectoryTest, ContactSummariesKeepSeededPicturesOnly) {
  directory.saveContact(profile("irva", u(u"Ирва К."), QStringLiteral("@irva")));
  directory.saveContact(profile("zoe", u(u"😀 Zoe")));
  QStringList rendered;
  for (const ChatSummaryPtr& s : directory.contacts()) rendered.append(describe(*s));
  // A contact has no last activity, so its summary carries the zero time.
  const QString epoch = "1970-01-01T00:00:00.000Z";
  // The empty places are the preview, the list of attachments and the flags. In the last line the
  // emoji counts as one initial although it takes two UTF-16 units; cutting after the first unit
  // would leave half a character.
  EXPECT_EQ(rendered,
            (QStringList{
                u(u"irva|Ирва К.|ИК||-||-|-|-|") + epoch + "|direct|0||@irva|assets/illustrations/avatar-irva.svg|-",
                u(u"tarvin|Тарвин|Т||-||-|-|-|") + epoch + "|direct|0||@tarvin|-|-",
                u(u"nelya|Нела Зорина|НЗ||-||-|-|-|") + epoch + "|direct|0||@nelya|-|-",
                u(u"zoe|😀 Zoe|😀Z||-||-|-|-|") + epoch + "|direct|0||-|-|-",
            }));
}

// Bad input is tried first, while the maps are still empty, so that one check after the loop shows
// that no refused call left a chat or a group behind.
TEST_F(DirectoryTest, CreateGroupMakesItsChatAndGroup) {
  struct Failure {
    const char* name;
    QString title;
    QList<QString> members;
  } const failures[] = {
      {"blank title", "  ", {"irva"}},
      {"title of 101", QString(101, 't'), {"irva"}},
      {"no members", "Trip", {}},
      {"the user as a member", "Trip", {"irva", "self"}},
      {"a member who is no contact", "Trip", {"irva", "stranger"}},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(syncFailureOf([&] { directory.createGroup(f.title, f.members); }), ChatFailure::invalidMessage);
  }
  EXPECT_TRUE(chats.isEmpty());
  EXPECT_TRUE(directory.groupMap().isEmpty());

  // The title is trimmed before it is used. The repeated "tarvin" is dropped and the first mention
  // sets the order, so the members become tarvin, irva after the user.
  const ChatSummaryPtr chat = directory.createGroup("  weekend trip ", {"tarvin", "irva", "tarvin"});
  EXPECT_TRUE(chat->id().startsWith("group-"));
  // Six is the length of "group-"; the rest is a count of microseconds. It may lie after the
  // clock's time, because an id that is already taken is passed over, so the check is not for
  // equality.
  EXPECT_GE(chat->id().mid(6).toLongLong(), clock.now().microsecondsSinceEpoch());
  EXPECT_EQ(chat->name(), "weekend trip");
  EXPECT_EQ(chat->initials(), "WT");
  EXPECT_EQ(chat->kind(), ChatKind::group);
  EXPECT_EQ(chat->updatedAt(), clock.now());
  EXPECT_EQ(chat->preview(), "");
  EXPECT_EQ(*chats.find(chat->id()), chat);
  EXPECT_EQ(describe(*directory.group(chat->id())), chat->id() + "|weekend trip||self:owner,tarvin:member,irva:member");
  // The last accepted title length, next to the refused 101 above.
  EXPECT_EQ(directory.createGroup(QString(100, 't'), {"nelya"})->name().size(), 100);
}

TEST_F(DirectoryTest, GroupIdsNeverCollideOrReplaceAChat) {
  // A chat restored from a run whose clock was ahead holds the id this clock would give next.
  const qint64 now = clock.now().microsecondsSinceEpoch();
  // Takes the ids for now, now + 1 and now + 2, so a new group must get a later number than the
  // clock gives.
  for (qint64 ahead = 0; ahead < 3; ++ahead) addChat(QStringLiteral("group-%1").arg(now + ahead), "Kept");
  QSet<QString> seen;
  // The clock stands still during the loop, so the five ids can differ only if the store itself
  // moves on from the last one.
  for (int i = 0; i < 5; ++i) {
    const QString id = directory.createGroup("Same microsecond", {"irva"})->id();
    EXPECT_FALSE(seen.contains(id)) << id.toStdString();
    seen.insert(id);
  }
  for (qint64 ahead = 0; ahead < 3; ++ahead) {
    EXPECT_EQ((*chats.find(QStringLiteral("group-%1").arg(now + ahead)))->name(), "Kept");
  }
  // Three kept chats and five new ones; a group that had replaced a chat would make the total
  // smaller.
  EXPECT_EQ(chats.size(), 8);
}

// The cases also fix the order of the checks. A plain member is refused as forbidden whatever is
// passed, then a bad shape gives invalidMessage, and only then do the limits of an administrator
// give forbidden. Reordering the checks would change which failure the mixed cases report.
TEST_F(DirectoryTest, UpdateGroupEnforcesRolesAndShape) {
  directory.saveContact(profile("zoe", "Zoe"));
  // The user is an administrator beside an owner, a plain member and a second administrator, so
  // each role can be removed, promoted or demoted in turn.
  const QList<GroupMember> adminGroup{
      {"self", Role::administrator}, {"irva", Role::owner}, {"tarvin", Role::member}, {"nelya", Role::administrator}};
  const QList<GroupMember> ownerGroup{{"self", Role::owner}, {"irva", Role::member}, {"tarvin", Role::member}};
  const QList<GroupMember> memberGroup{{"self", Role::member}, {"irva", Role::owner}};
  const QString t100(100, 't');
  // A case that names only the two member lists expects success. Its title still changes, from
  // "Group g0" and the like to "Title", so such a case covers a rename along with the change of
  // members.
  struct Case {
    const char* name;
    QList<GroupMember> stored;
    QList<GroupMember> updated;
    QString title = "Title";
    QString description = "";
    std::optional<ChatFailure> expected = std::nullopt;
  } const cases[] = {
      {"administrator removes a plain member",
       adminGroup,
       {{"self", Role::administrator}, {"irva", Role::owner}, {"nelya", Role::administrator}}},
      {"administrator adds a contact", adminGroup, adminGroup + QList<GroupMember>{{"zoe", Role::member}}},
      {"administrator edits title and description", adminGroup, adminGroup, "  New title ", QString(500, 'd')},
      {"administrator promotes a member",
       adminGroup,
       {{"self", Role::administrator},
        {"irva", Role::owner},
        {"tarvin", Role::administrator},
        {"nelya", Role::administrator}},
       "Title",
       "",
       ChatFailure::forbidden},
      {"administrator demotes an administrator",
       adminGroup,
       {{"self", Role::administrator}, {"irva", Role::owner}, {"tarvin", Role::member}, {"nelya", Role::member}},
       "Title",
       "",
       ChatFailure::forbidden},
      {"administrator removes the owner and takes over",
       adminGroup,
       {{"self", Role::owner}, {"tarvin", Role::member}, {"nelya", Role::administrator}},
       "Title",
       "",
       ChatFailure::forbidden},
      {"shape is checked before the administrator rules",
       adminGroup,
       {{"self", Role::owner}, {"irva", Role::owner}, {"tarvin", Role::member}, {"nelya", Role::administrator}},
       "Title",
       "",
       ChatFailure::invalidMessage},
      {"owner hands over ownership",
       ownerGroup,
       {{"self", Role::administrator}, {"irva", Role::owner}, {"tarvin", Role::administrator}}},
      {"two owners",
       ownerGroup,
       {{"self", Role::owner}, {"irva", Role::owner}},
       "Title",
       "",
       ChatFailure::invalidMessage},
      {"no owner",
       ownerGroup,
       {{"self", Role::administrator}, {"irva", Role::member}},
       "Title",
       "",
       ChatFailure::invalidMessage},
      {"without the user", ownerGroup, {{"irva", Role::owner}}, "Title", "", ChatFailure::invalidMessage},
      {"repeated member",
       ownerGroup,
       {{"self", Role::owner}, {"irva", Role::member}, {"irva", Role::member}},
       "Title",
       "",
       ChatFailure::invalidMessage},
      {"stranger added", ownerGroup, ownerGroup + QList<GroupMember>{{"stranger", Role::member}}, "Title", "",
       ChatFailure::invalidMessage},
      {"blank title", ownerGroup, ownerGroup, " ", "", ChatFailure::invalidMessage},
      {"title of 100", ownerGroup, ownerGroup, t100},
      {"title of 101", ownerGroup, ownerGroup, t100 + "t", "", ChatFailure::invalidMessage},
      {"description of 501", ownerGroup, ownerGroup, "Title", QString(501, 'd'), ChatFailure::invalidMessage},
      {"plain member changes anything", memberGroup, memberGroup, "Renamed", "", ChatFailure::forbidden},
      {"role is checked before shape", memberGroup, {}, " ", "", ChatFailure::forbidden},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own group, g0, g1 and so on, because the groups of earlier cases stay in
    // the directory.
    const QString chatId = QStringLiteral("g%1").arg(n++);
    const ChatGroupPtr stored = storeGroup(chatId, c.stored);
    const ChatSummaryPtr chatBefore = *chats.find(chatId);
    const ChatGroupPtr updated = ChatGroup::create(chatId, c.title, c.description, c.updated);
    EXPECT_EQ(syncFailureOf([&] { directory.updateGroup(updated); }), c.expected);
    // After a refusal both the group and its chat must be the records from before the call, so a
    // change that got only halfway would show.
    if (c.expected) {
      EXPECT_EQ(directory.group(chatId), stored);
      EXPECT_EQ(*chats.find(chatId), chatBefore);
    } else {
      EXPECT_EQ(directory.group(chatId), updated) << "stored as given, title untrimmed";
      // Only the chat gets the trimmed title: "  New title " stays as it is in the group, and the
      // chat is called "New title".
      EXPECT_EQ((*chats.find(chatId))->name(), c.title.trimmed());
    }
  }
}

TEST_F(DirectoryTest, UpdateGroupNeedsTheGroupAndItsChat) {
  const QList<GroupMember> members{{"self", Role::owner}, {"irva", Role::member}};
  EXPECT_EQ(syncFailureOf([&] { directory.updateGroup(ChatGroup::create("none", "T", "", members)); }),
            ChatFailure::notFound);

  // A member who left the contacts may stay in the group.
  const ChatGroupPtr stored = storeGroup("g", members);
  // Irva is no contact any more but is already in the stored group, so the update passes; a newly
  // added member has to be a contact, as the "stranger added" case shows.
  directory.removeContact("irva");
  EXPECT_FALSE(syncFailureOf([&] { directory.updateGroup(ChatGroup::create("g", "Kept", "", members)); }));

  // A group whose chat is gone is refused before it is replaced.
  const ChatGroupPtr current = directory.group("g");
  // Removing the chat directly from the shared map leaves the group in the store, a state in which
  // only half of the pair exists.
  chats.remove("g");
  EXPECT_EQ(syncFailureOf([&] { directory.updateGroup(ChatGroup::create("g", "Lost", "", members)); }),
            ChatFailure::notFound);
  EXPECT_EQ(directory.group("g"), current);
}

// An owner who left others behind would leave the group without an owner, so that is forbidden;
// alone, the owner may go and the group ends. Other roles may leave at any time.
TEST_F(DirectoryTest, OnlyTheLastMemberMayLeaveAsOwner) {
  struct Case {
    const char* name;
    QList<GroupMember> members;
    std::optional<ChatFailure> expected;
  } const cases[] = {
      {"owner alone", {{"self", Role::owner}}, std::nullopt},
      {"owner with another member", {{"self", Role::owner}, {"irva", Role::member}}, ChatFailure::forbidden},
      {"administrator", {{"self", Role::administrator}, {"irva", Role::owner}}, std::nullopt},
      {"member", {{"irva", Role::owner}, {"self", Role::member}}, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString chatId = QStringLiteral("g%1").arg(n++);
    storeGroup(chatId, c.members);
    EXPECT_EQ(syncFailureOf([&] { directory.leaveGroup(chatId); }), c.expected);
    // Chat and group go together: both are gone after leaving, and both are still there when a
    // failure was expected.
    EXPECT_EQ(chats.contains(chatId), c.expected.has_value());
    EXPECT_EQ(directory.group(chatId) != nullptr, c.expected.has_value());
  }
  EXPECT_EQ(syncFailureOf([&] { directory.leaveGroup("none"); }), ChatFailure::notFound);
}

// Zoe is saved as the fourth contact, so she shows that seeding stops after three. The direct chat
// irva stands between the two group chats and must get no group, which makes the count 2.
TEST_F(DirectoryTest, SeedGroupsGivesEveryGroupChatTheFirstThreeContacts) {
  directory.saveContact(profile("zoe", "Zoe"));
  addChat("team", "Team", ChatKind::group);
  addChat("irva", "Irva");
  addChat("family", "Family", ChatKind::group);
  directory.seedGroups();
  EXPECT_EQ(directory.groupMap().size(), 2);
  EXPECT_EQ(describe(*directory.group("team")), "team|Team||self:owner,irva:member,tarvin:member,nelya:member");
  EXPECT_EQ(describe(*directory.group("family")), "family|Family||self:owner,irva:member,tarvin:member,nelya:member");

  // A second store with its own chat map and only irva and tarvin as contacts: with fewer than
  // three, seeding takes those there are.
  OrderedMap<QString, ChatSummaryPtr> fewer;
  LocalDirectoryStore two(fewer, ChatFixtures(clock).contacts().mid(0, 2), clock);
  ChatSummary::Fields fields;
  fields.id = "g";
  fields.name = "G";
  fields.kind = ChatKind::group;
  fewer.insert("g", ChatSummary::create(fields));
  two.seedGroups();
  EXPECT_EQ(describe(*two.group("g")), "g|G||self:owner,irva:member,tarvin:member");
}

}  // namespace
