/*
 * Pins down how record maps are compared and patched, what a transaction keeps of earlier and
 * later states, and how a change stream serves listeners that come and go. In a map of changes a
 * null value means the key was removed, so the changes from one map to another can be applied to
 * the first to get the second. The transaction's remember calls keep what was there before, its
 * record calls what holds now.
 */
#include "features/chats/domain/chat_repository.h"
#include "features/chats/domain/workspace_transaction.h"

#include "domain_test_support.h"

namespace velmo::chats {
namespace {

using Contacts = OrderedMap<QString, ContactProfilePtr>;

// Each call makes a new object, so two contacts with the same id are equal in content but differ
// by identity.
ContactProfilePtr contact(const QString& id, const QString& name = QStringLiteral("Anna")) {
  return ContactProfile::create({.id = id, .name = name});
}

// A plain vector makes the comparison cover the order of the keys and the identity of the
// pointers.
std::vector<std::pair<QString, ContactProfilePtr>> entries(const Contacts& map) { return map.entries(); }

TEST(WorkspaceRecords, ChangedRecordsCompareByIdentityInKeyOrder) {
  const ContactProfilePtr a = contact("a");
  const ContactProfilePtr b = contact("b");
  const ContactProfilePtr c = contact("c");
  const ContactProfilePtr bEqualButNew = contact("b");
  const ContactProfilePtr d = contact("d");
  const ContactProfilePtr e = contact("e");

  struct Case {
    const char* name;
    Contacts before;
    Contacts after;
    std::vector<std::pair<QString, ContactProfilePtr>> expected;
  };
  // The first case also swaps the keys: a new order alone is no change. In the third, b is the
  // same object on both sides and is left out.
  const Case cases[] = {
      {"the same objects", {{"a", a}, {"b", b}}, {{"b", b}, {"a", a}}, {}},
      {"an equal but new object counts", {{"a", a}, {"b", b}}, {{"a", a}, {"b", bEqualButNew}},
       {{"b", bEqualButNew}}},
      {"removed keys give null, in before's order; added keys follow in after's order",
       {{"a", a}, {"b", b}, {"c", c}},
       {{"e", e}, {"b", b}, {"d", d}},
       {{"a", nullptr}, {"c", nullptr}, {"e", e}, {"d", d}}},
      {"both empty", {}, {}, {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(entries(changedRecords(tc.before, tc.after)), tc.expected);
  }
}

TEST(WorkspaceRecords, AppliedChangesReproduceTheAfterMap) {
  const ContactProfilePtr a = contact("a");
  const ContactProfilePtr b = contact("b");
  const ContactProfilePtr b2 = contact("b", "Boris");
  const ContactProfilePtr c = contact("c");
  const Contacts before{{"a", a}, {"b", b}};
  const Contacts after{{"b", b2}, {"c", c}};

  Contacts target = before;
  // The changes hold null for a and new objects for b and c, which leaves b2 and c in the target.
  applyRecordChanges(target, changedRecords(before, after));
  EXPECT_EQ(entries(target), (std::vector<std::pair<QString, ContactProfilePtr>>{{"b", b2}, {"c", c}}));

  // Removing a key that is not there leaves the map as it was.
  Contacts untouched = before;
  applyRecordChanges(untouched, Contacts{{"zz", nullptr}});
  EXPECT_EQ(untouched, before);
  // Changes apply in order: a put after a removal of the same key wins.
  Contacts ordered = before;
  // Two separate applications are needed, since one map holds a single value per key. The key put
  // back lands at the end, after b.
  OrderedMap<QString, ContactProfilePtr> sequence;
  sequence.insert("a", nullptr);
  applyRecordChanges(ordered, sequence);
  applyRecordChanges(ordered, Contacts{{"a", c}});
  EXPECT_EQ(entries(ordered), (std::vector<std::pair<QString, ContactProfilePtr>>{{"b", b}, {"a", c}}));
}

TEST(WorkspaceRecords, TransactionRemembersOnlyTheFirstState) {
  const QString key = messageRecordKey("chat", "m1");
  // Four characters of "chat", one separator and two of "m1" make 7, with the separator at index
  // 4.
  EXPECT_EQ(key.size(), 7);
  EXPECT_EQ(key.at(4), QChar(u'\0'));
  EXPECT_NE(messageRecordKey("a", "b\0c"), messageRecordKey("a\0b", "c"));

  const ChatMessagePtr m = ChatMessage::create({.id = "m1", .chatId = "chat", .text = "hi"});
  LocalWorkspaceTransaction transaction({}, {{"a", contact("a")}}, {}, {});
  EXPECT_EQ(transaction.contactsBefore.size(), 1);

  // Changes of histories are logged, every one, in order.
  transaction.rememberHistoryChange(HistoryUndo::inserted(m, true));
  transaction.rememberHistoryChange(HistoryUndo::removed(m));
  ASSERT_EQ(transaction.historyUndo.size(), 2);
  EXPECT_EQ(transaction.historyUndo[0].kind, HistoryUndo::Kind::inserted);
  EXPECT_EQ(transaction.historyUndo[1].kind, HistoryUndo::Kind::removed);
  EXPECT_EQ(transaction.historyUndo[1].chatId, "chat");

  const DeletedMessagePtr tombstone = DeletedMessage::fromMessage(*m);
  // The null is a state of its own, "no tombstone before", and is stored. The second call
  // therefore finds the key taken and returns false.
  EXPECT_TRUE(transaction.rememberTombstone(key, nullptr));
  EXPECT_FALSE(transaction.rememberTombstone(key, tombstone));
  EXPECT_EQ(*transaction.tombstonesBefore.find(key), nullptr);

  transaction.recordMessage(key, m);
  // Recording works the other way round from remembering: the latest value replaces the earlier
  // one, here by a removal.
  transaction.recordMessage(key, nullptr);
  transaction.recordTombstone(key, tombstone);
  transaction.recordRemovedHistory("chat");
  transaction.recordRemovedHistory("other");
  // A repeated chat id is not added again and keeps its first place.
  transaction.recordRemovedHistory("chat");
  EXPECT_EQ(*transaction.changedMessages.find(key), nullptr);
  EXPECT_EQ(*transaction.changedTombstones.find(key), tombstone);
  EXPECT_EQ(transaction.removedHistories, (QStringList{"chat", "other"}));
  EXPECT_EQ(tombstone->createdAt(), m->createdAt());
}

TEST(MessageChangeStream, BroadcastsToCurrentListenersInOrder) {
  MessageChangeStream stream;
  std::vector<QString> seen;
  // Declared before the listeners that capture them by reference. An empty subscription counts as
  // inactive, which the first listener relies on.
  MessageChangeStream::Subscription late;
  MessageChangeStream::Subscription second;
  auto first = stream.listen([&](const ChatMessageChange& change) {
    seen.push_back("first:" + change.messageId);
    second.cancel();  // an earlier listener cancels a later one
    // The check keeps the second publish from subscribing again. A listener added during a
    // delivery misses that change and starts with the next.
    if (!late.isActive()) late = stream.listen([&](const ChatMessageChange& c) { seen.push_back("late:" + c.messageId); });
  });
  second = stream.listen([&](const ChatMessageChange& change) { seen.push_back("second:" + change.messageId); });

  stream.publish({"chat", "m1", nullptr});
  stream.publish({"chat", "m2", nullptr});
  // On m1 the first listener cancels second before its turn and adds late, so only m2 reaches
  // late.
  EXPECT_EQ(seen, (std::vector<QString>{"first:m1", "first:m2", "late:m2"}));

  first.cancel();
  {
    // The subscription moves along and ends with its new owner's scope; first is already
    // cancelled, so no listener remains.
    MessageChangeStream::Subscription moved = std::move(late);
    EXPECT_TRUE(moved.isActive());
  }
  EXPECT_FALSE(stream.hasListeners());

  // A subscription may outlive its stream.
  MessageChangeStream::Subscription survivor;
  {
    MessageChangeStream shortLived;
    survivor = shortLived.listen([](const ChatMessageChange&) {});
  }
  EXPECT_FALSE(survivor.isActive());
  // Cancelling after the stream is gone must do nothing.
  survivor.cancel();
}

}  // namespace
}  // namespace velmo::chats
