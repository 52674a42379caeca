/*
 * Checks MessageHistories against a deliberately simple model. A seeded random run of inserts,
 * replacements, removals and restores goes to both sides, and expectSame then compares order,
 * positions and incoming counts after a step. The two sides hold the same state twice, so a change
 * to one must reach the other before they are compared. A second test builds histories from an
 * unsorted list and checks them against values worked out by hand.
 */
#include "features/chats/data/message_histories.h"

#include <QRandomGenerator>
#include <algorithm>
#include <vector>

#include "core/errors/errors.h"
#include "engine_test_support.h"

namespace velmo::chats {
namespace {

using namespace velmo::chats::test;

const QString kHistoryChat = QStringLiteral("chat");

// What the histories must answer, worked out the slow way from a plain sorted list.
struct Model {
  std::vector<ChatMessagePtr> messages;  // newest first

  qsizetype indexOf(const QString& id) const {
    for (size_t i = 0; i < messages.size(); ++i) {
      if (messages[i]->id() == id) return qsizetype(i);
    }
    return -1;
  }
  MessageHistories::IncomingSpan incomingNewerThan(DateTime createdAt, const QString& id) const {
    MessageHistories::IncomingSpan span;
    for (const ChatMessagePtr& m : messages) {
      // A negative result means m is newer than the given point, so the message at that point is
      // itself left out of the count.
      if (m->outgoing() || compareMessageOrder(m->createdAt(), m->id(), createdAt, id) >= 0) continue;
      ++span.count;
      // The list runs from newest to oldest, so the last write leaves the oldest counted id; with
      // nothing counted it keeps its default.
      span.oldestId = m->id();
    }
    return span;
  }
};

// A failed ASSERT leaves only this helper, not the calling test, so later steps still run; the
// trace tells them apart.
void expectSame(const MessageHistories& histories, const Model& model, int step) {
  SCOPED_TRACE(step);
  const MessageHistory* history = histories.find(kHistoryChat);
  ASSERT_NE(history, nullptr);
  ASSERT_EQ(history->size(), qsizetype(model.messages.size()));
  for (size_t i = 0; i < model.messages.size(); ++i) {
    ASSERT_EQ(history->at(qsizetype(i)), model.messages[i]);
    ASSERT_EQ(histories.indexOf(kHistoryChat, model.messages[i]->id()), qsizetype(i));
  }
  EXPECT_EQ(histories.indexOf(kHistoryChat, QStringLiteral("never")), -1);
  EXPECT_EQ(histories.indexOf(QStringLiteral("other"), QStringLiteral("m1")), -1);
  const MessageHistories::IncomingSpan all = histories.incomingNewerThan(kHistoryChat, std::nullopt);
  // The model has no form without a bound, so a point in 1970 stands in for nullopt. That works as
  // long as the test messages are later than it.
  const MessageHistories::IncomingSpan expectedAll = model.incomingNewerThan(DateTime::utc(1970, 1, 1), QString());
  EXPECT_EQ(all.count, expectedAll.count);
  EXPECT_EQ(all.oldestId, expectedAll.oldestId);
  for (const ChatMessagePtr& m : model.messages) {
    const auto span = histories.incomingNewerThan(kHistoryChat, std::pair{m->createdAt(), m->id()});
    const auto expected = model.incomingNewerThan(m->createdAt(), m->id());
    ASSERT_EQ(span.count, expected.count);
    ASSERT_EQ(span.oldestId, expected.oldestId);
  }
}

// Random inserts anywhere in the history (many at equal times), replacements that flip the
// direction, removals and restores of an earlier copy: every lookup and count stays that of the
// plain list, so the positions the index keeps follow every move.
TEST(MessageHistories, IndexFollowsEveryChangeOfAHistory) {
  // The fixed seed repeats the same sequence on each run, so a failing step number can be
  // reproduced.
  QRandomGenerator random(16);
  MessageHistories histories;
  Model model;
  std::optional<std::pair<MessageHistory, std::vector<ChatMessagePtr>>> saved;
  // Not wound back when an earlier copy is restored, so a new message cannot meet an id already in
  // the list.
  int next = 0;
  for (int step = 0; step < 600; ++step) {
    const int action = int(random.bounded(10));
    // Of the values 0 to 9, five insert, two replace, two remove and one saves or restores. An
    // empty list forces an insert, which keeps the branches below from picking a position in
    // nothing.
    if (action < 5 || model.messages.empty()) {
      // Few distinct minutes, so that equal times (ordered by id) are common.
      const ChatMessagePtr m = message(kHistoryChat, QStringLiteral("m%1").arg(next++), minute(int(random.bounded(40))),
                                       {.text = QStringLiteral("x"), .outgoing = random.bounded(2) == 0});
      const qsizetype at = histories.insert(m);
      // Finds the first message that m is newer than and puts m before it: between minutes 9 and
      // 5, minute 7 lands at index 1.
      model.messages.insert(std::upper_bound(model.messages.begin(), model.messages.end(), m, newerThan),
                            m);
      EXPECT_EQ(model.messages[size_t(at)], m);
      EXPECT_THROW(histories.insert(m), StateError);
    } else if (action < 7) {
      const size_t at = random.bounded(quint32(model.messages.size()));
      const ChatMessagePtr& old = model.messages[at];
      const ChatMessagePtr flipped =
          message(kHistoryChat, old->id(), old->createdAt(), {.text = QStringLiteral("y"), .outgoing = random.bounded(2) == 0});
      histories.replaceAt(kHistoryChat, qsizetype(at), flipped);
      // Overwrites the element that old refers to, so flipped has to be built first. Id and time
      // are unchanged, which keeps the list sorted.
      model.messages[at] = flipped;
    } else if (action < 9) {
      const size_t at = random.bounded(quint32(model.messages.size()));
      histories.removeAt(kHistoryChat, qsizetype(at));
      model.messages.erase(model.messages.begin() + qsizetype(at));
    } else if (saved && random.bounded(2) == 0) {
      histories.set(kHistoryChat, saved->first);
      model.messages = saved->second;
    } else {
      // Both halves come from the same step; restoring them together keeps the two sides equal.
      saved.emplace(*histories.history(kHistoryChat), model.messages);
    }
    // Skipped for an emptied list, because expectSame insists on finding a history for the chat.
    if (!model.messages.empty()) expectSame(histories, model, step);
  }
}

// Built from a list in any order: sorted newest first, and a later record of an id replaces the
// earlier one in the chat it belongs to.
TEST(MessageHistories, BuiltFromMessagesKeepsTheLaterRecordOfAnId) {
  const ChatMessagePtr first = message(kHistoryChat, QStringLiteral("a"), minute(1), {.text = QStringLiteral("first")});
  const ChatMessagePtr b = message(kHistoryChat, QStringLiteral("b"), minute(3), {.text = QStringLiteral("b"), .outgoing = true});
  const ChatMessagePtr other = message(QStringLiteral("other"), QStringLiteral("a"), minute(2));
  const ChatMessagePtr again = message(kHistoryChat, QStringLiteral("a"), minute(5), {.text = QStringLiteral("again")});
  const ChatMessagePtr c = message(kHistoryChat, QStringLiteral("c"), minute(4));

  // By time the chat holds again (5), c (4) and b (3), so b is at index 2. The message of the
  // other chat shares the id "a" but replaces nothing here. Leaving out the outgoing b, two
  // incoming messages remain, c the oldest.
  const MessageHistories histories = MessageHistories::fromMessages({first, b, other, again, c});
  EXPECT_EQ(histories.chatIds(), (QStringList{kHistoryChat, QStringLiteral("other")}));
  EXPECT_EQ(*histories.find(kHistoryChat), (MessageHistory{again, c, b}));
  EXPECT_EQ(*histories.find(QStringLiteral("other")), (MessageHistory{other}));
  EXPECT_EQ(histories.message(kHistoryChat, QStringLiteral("a")), again);
  EXPECT_EQ(histories.indexOf(kHistoryChat, QStringLiteral("b")), 2);
  const auto incoming = histories.incomingNewerThan(kHistoryChat, std::nullopt);
  EXPECT_EQ(incoming.count, 2);
  EXPECT_EQ(incoming.oldestId, QStringLiteral("c"));
}

}  // namespace
}  // namespace velmo::chats
