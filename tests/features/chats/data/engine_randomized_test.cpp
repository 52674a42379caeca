/*
 * Runs random operations against two engines to check transactions. A generator looks at the
 * current state of the first engine and returns each operation as a named closure with its
 * arguments fixed. The operations of a round run in a transaction on that engine; if it commits,
 * the same closures are replayed on the second one under the same clock times. States are compared
 * as lines of text, with created groups renamed by their place in the list because their ids
 * differ between engines. Operations that are refused are part of the test, and both engines must
 * refuse them alike.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <random>

#include "engine_test_support.h"
#include "features/chats/data/mock_chat_repository.h"

using namespace velmo;
using namespace velmo::chats;
using namespace velmo::chats::test;

namespace {

using E = MockChatRepository;

// Drops the result, so operations with different return types fit the one function type in
// Operation. The task is taken by value and lives in this coroutine until it is done, and an
// exception passes through the co_await to the caller.
template <typename T>
QCoro::Task<void> discardResult(QCoro::Task<T> task) {
  co_await task;
}

// One operation with its arguments fixed, so that it can run on two engines alike.
struct Operation {
  QString name;
  // Takes the engine as a parameter so that the same closure can run on either one. It must not
  // hold an id that is valid in one engine alone.
  std::function<QCoro::Task<void>(E&)> run;
};

// Operations name group chats by their place among the group chats of the list ("group#2"), and
// each engine resolves that to its own id when the operation runs: the two engines hold the same
// chats in the same order, but their group ids differ (see below).
QString placeOf(const WorkspaceArchive& state, const QString& chatId) {
  // Ids without this prefix are the same in both engines and pass unchanged. That includes
  // demonstration groups such as team.
  if (!chatId.startsWith("group-")) return chatId;
  // Counts created groups and skips other chats. In the list irva, group-7, team, group-9 the last
  // one is group#1.
  int place = 0;
  for (const ChatSummaryPtr& chat : state.chats) {
    if (chat->id() == chatId) return QStringLiteral("group#%1").arg(place);
    if (chat->id().startsWith("group-")) ++place;
  }
  return chatId;
}

// Turns a place back into an id of this engine. The place holds for the list as it is just before
// the operation runs, so operations have to be replayed in the order they were generated.
QString resolve(const E& engine, const QString& id) {
  if (!id.startsWith("group#")) return id;
  const int wanted = id.mid(6).toInt();
  int place = 0;
  for (const ChatSummaryPtr& chat : engine.exportArchive().chats) {
    if (!chat->id().startsWith("group-")) continue;
    // Compares before counting, so the first created group is place 0.
    if (place++ == wanted) return chat->id();
  }
  // With fewer groups than the place asks for, the operation gets an id that matches no group, and
  // its outcome can still be compared.
  return QStringLiteral("vanished");
}

// Group chat ids come from a process-wide increasing source, so two engines that ran the same
// operations name their groups differently. Groups are renamed by their order in the chat list.
std::function<QString(const QString&)> groupRenamer(const WorkspaceArchive& archive) {
  // The size is read before the insert, so the first group becomes group#0, in line with
  // placeOf().
  QHash<QString, QString> names;
  for (const ChatSummaryPtr& chat : archive.chats) {
    if (chat->id().startsWith("group-")) names.insert(chat->id(), QStringLiteral("group#%1").arg(names.size()));
  }
  // The names are captured by value because the returned function outlives this call.
  return [names](const QString& line) -> QString {
    static const QRegularExpression id(QStringLiteral("group-\\d+"));
    QString result;
    qsizetype last = 0;
    // Copies the text between matches and replaces each match. The digits are matched greedily, so
    // group-12 is looked up whole and not as group-1.
    for (auto it = id.globalMatch(line); it.hasNext();) {
      const QRegularExpressionMatch match = it.next();
      result += QStringView(line).sliced(last, match.capturedStart() - last);
      // An id whose chat is no longer in the list has no place, so every such id gets the same
      // mark.
      result += names.value(match.captured(), QStringLiteral("group#?"));
      last = match.capturedEnd();
    }
    // Adds what follows the last match, or the whole line when there was none.
    result += QStringView(line).sliced(last);
    return result;
  };
}

// Makes the states of two engines comparable. The order of message lines is ignored, while all
// other lines keep theirs, so a difference in the order of chats is still found.
QStringList normalized(const WorkspaceArchive& archive) {
  const auto rename = groupRenamer(archive);
  QStringList lines;
  QStringList messages;
  for (const QString& line : describe(archive)) {
    (line.startsWith("message ") ? messages : lines).append(rename(line));
  }
  // Sorting has to follow the renaming, since the raw ids differ between engines and would sort
  // differently.
  messages.sort();
  return lines + messages;
}

// For two states of the same engine: ids need no renaming, and the order of lines is left out of
// the comparison.
QStringList unordered(const WorkspaceArchive& archive) {
  QStringList lines = describe(archive);
  lines.sort();
  return lines;
}

// Draws operations from a seeded random source. The arguments come mostly from the state of the
// engine, mixed with unknown ids, blank texts and repeated values so that refusals occur as well.
class OperationGenerator {
 public:
  explicit OperationGenerator(unsigned seed) : _random(seed) {}

  // Makes every random draw before it returns, and the closures copy the results. Running an
  // operation a second time therefore uses the same arguments.
  Operation next(const E& engine) {
    const WorkspaceArchive state = engine.exportArchive();
    const auto place = [&state](const QString& chatId) { return placeOf(state, chatId); };
    // The case numbers are positions in the weights of _kind. The weights add up to 30.1, so the
    // three send cases take 9 of that, about 30 percent, and deleting a chat takes 0.4, about one
    // in 75. Adding a case needs a weight at the same position.
    switch (_kind(_random)) {
      case 0:
      case 1:
      case 2: {
        const QString real = chatId(state);
        const QString chat = place(real);
        // One send in five uses an id from messageId(), which may belong to an existing message, a
        // deleted one or none.
        const QString id = chance(0.8) ? fresh("r") : messageId(state, real);
        const QString text = pickOf(kTexts);
        MessageAttachmentPtr file = chance(0.15) ? attachment(fresh("f") + ".png") : nullptr;
        std::optional<MessageQuote> quote;
        if (chance(0.2)) {
          // Null when the chat has no messages or does not exist; the send then goes without a
          // quote.
          if (const ChatMessagePtr source = message(state, real)) {
            quote = MessageQuote(
                source->id(), "",
                source->text().isEmpty() && source->attachment() ? source->attachment()->name() : source->text());
          }
        }
        // The closure captures the place and not the real id, and resolves it in the engine it is
        // given. The same holds for the chat operations below.
        return {"send " + chat + "/" + id,
                [=](E& e) { return discardResult(e.sendText(resolve(e, chat), id, text, {}, file, quote)); }};
      }
      case 3: {
        // Source and target are drawn independently, so a message may be forwarded within its own
        // chat.
        const QString realTarget = chatId(state);
        const QString realSource = chatId(state);
        const QString target = place(realTarget);
        const QString source = place(realSource);
        const QString id = messageId(state, realSource);
        const QString newId = chance(0.9) ? fresh("w") : messageId(state, realTarget);
        return {"forward " + source + "/" + id + " to " + target,
                [=](E& e) { return discardResult(e.forwardMessage(resolve(e, target), newId, id, resolve(e, source))); }};
      }
      case 4: {
        const QString real = chatId(state);
        const QString chat = place(real);
        const QString id = messageId(state, real);
        const QString text = pickOf(kTexts);
        return {"edit " + chat + "/" + id,
                [=](E& e) { return discardResult(e.editMessage(resolve(e, chat), id, FormattedMessageText(text))); }};
      }
      case 5: {
        const QString real = chatId(state);
        const QString chat = place(real);
        const QString id = messageId(state, real);
        return {"delete " + chat + "/" + id, [=](E& e) { return discardResult(e.deleteMessage(resolve(e, chat), id)); }};
      }
      case 6: {
        const QString real = chatId(state);
        const QString chat = place(real);
        const QString id = messageId(state, real);
        const QString emoji = pickOf(kEmoji);
        return {"react " + chat + "/" + id,
                [=](E& e) { return discardResult(e.toggleReaction(resolve(e, chat), id, emoji)); }};
      }
      case 7: {
        const QString real = chatId(state);
        const QString chat = place(real);
        const QString id = messageId(state, real);
        if (chance(0.5)) {
          // The call returns no task, so the lambda is a coroutine itself. Its captures live in
          // the closure and not in the coroutine, so the Operation must exist until the task has
          // ended.
          return {"queue " + chat + "/" + id, [=](E& e) -> QCoro::Task<void> {
                    e.setMessageStatus(resolve(e, chat), id);
                    co_return;
                  }};
        }
        return {"cancel " + chat + "/" + id,
                [=](E& e) { return discardResult(e.cancelQueuedMessage(resolve(e, chat), id)); }};
      }
      case 8: {
        const QString real = chatId(state);
        const QString chat = place(real);
        if (chance(0.5)) return {"read " + chat, [=](E& e) { return discardResult(e.markRead(resolve(e, chat))); }};
        const QString id = messageId(state, real);
        return {"read " + chat + " through " + id,
                [=](E& e) { return discardResult(e.markReadThrough(resolve(e, chat), id)); }};
      }
      case 9: {
        const QString chat = place(chatId(state));
        // Drawn without looking at the chat, so a flag is often set to the value it already has.
        const bool value = chance(0.5);
        switch (pick(4)) {
          case 0:
            return {"pin " + chat, [=](E& e) { return discardResult(e.setPinned(resolve(e, chat), value)); }};
          case 1:
            return {"mute " + chat, [=](E& e) { return discardResult(e.setMuted(resolve(e, chat), value)); }};
          case 2:
            return {"archive " + chat, [=](E& e) { return discardResult(e.setArchived(resolve(e, chat), value)); }};
          default:
            return {"mark unread " + chat, [=](E& e) { return discardResult(e.setMarkedUnread(resolve(e, chat), value)); }};
        }
      }
      case 10: {
        const QString chat = place(chatId(state));
        return {"delete chat " + chat, [=](E& e) { return discardResult(e.deleteChat(resolve(e, chat))); }};
      }
      case 11: {
        const QString id = chance(0.2) ? QStringLiteral("saved") : contactId(state);
        return {"open " + id, [=](E& e) { return discardResult(e.openContact(id)); }};
      }
      case 12: {
        ContactProfile::Fields fields;
        fields.id = chance(0.5) ? contactId(state) : fresh("c");
        fields.name = chance(0.9) ? pickOf(kNames) : QStringLiteral(" ");
        fields.username = chance(0.5) ? std::optional<QString>("@" + fields.id) : std::nullopt;
        fields.blocked = chance(0.25);
        // Contact ids are equal in both engines, so the profile is built once here and both
        // receive the same object.
        const ContactProfilePtr contact = ContactProfile::create(fields);
        return {"save contact " + fields.id, [=](E& e) { return discardResult(e.saveContact(contact)); }};
      }
      case 13: {
        const QString id = contactId(state);
        return {"remove contact " + id, [=](E& e) { return discardResult(e.removeContact(id)); }};
      }
      case 14: {
        QList<QString> members;
        // Starts at 0, 1 or 2 and runs down to 0, which gives one to three members. The same
        // contact may be drawn twice.
        for (int i = pick(3); i >= 0; --i) members.append(chance(0.9) ? contactId(state) : QStringLiteral("self"));
        const QString title = chance(0.9) ? pickOf(kNames) : QString();
        return {"create group " + title, [=](E& e) { return discardResult(e.createGroup(title, members)); }};
      }
      case 15:
      case 16: {
        // Without groups there is nothing to pick from, and pick(0) would have an invalid range. A
        // plain load of the chats takes the place of the update.
        if (state.groups.isEmpty()) return {"chats", [](E& e) { return discardResult(e.loadChats()); }};
        const ChatGroupPtr group = state.groups.at(pick(int(state.groups.size())));
        QList<GroupMember> members = group->members();
        QString title = group->title();
        switch (pick(4)) {
          case 0:
            title = pickOf(kNames);
            break;
          case 1:
            // The contact may already be a member, or be the unknown one that contactId()
            // sometimes returns.
            members.append(GroupMember{contactId(state), GroupRole::member});
            break;
          case 2:
            // Leaves the first member in place, which is the owner in the demonstration groups.
            // With three members, 1 + pick(2) removes index 1 or 2; with one member the group is
            // sent unchanged.
            if (members.size() > 1) members.removeAt(1 + pick(int(members.size()) - 1));
            break;
          default: {
            // Here the first member can be hit too, so a group may be sent with its owner's role
            // changed.
            const int at = pick(int(members.size()));
            members[at].role = static_cast<GroupRole>(pick(3));
          }
        }
        const QString chat = place(group->chatId());
        const QString description = group->description();
        // The group is built inside the closure because it contains the chat id, which differs
        // between the engines.
        return {"update group " + chat, [=](E& e) {
                  return discardResult(e.updateGroup(ChatGroup::create(resolve(e, chat), title, description, members)));
                }};
      }
      default: {
        const QString chat =
            place(chance(0.8) && !state.groups.isEmpty() ? state.groups.at(pick(int(state.groups.size())))->chatId()
                                                         : chatId(state));
        return {"leave " + chat, [=](E& e) { return discardResult(e.leaveGroup(resolve(e, chat))); }};
      }
    }
  }

 private:
  // Ordinary values stand beside edge cases: a blank text, padding, markup, a blank emoji and a
  // name of 101 characters.
  inline static const QStringList kTexts = {
      "Привет", "  **Встреча** в 10:30 ", "||секрет|| и море", " ", u(u"Тогда в субботу? 🌿"),
      "ок",     "__курсив__ и `код`"};
  inline static const QStringList kEmoji = {u(u"👍"), u(u"❤️"), u(u"🔥"), " "};
  inline static const QStringList kNames = {u(u"Поход"), "  Team ", u(u"Ирва К."), "Zoe Lind", QString(101, 'x')};

  // Both bounds are inclusive, giving 0 to n - 1, so n must be at least 1 and callers have to rule
  // out empty lists.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }
  bool chance(double p) { return std::bernoulli_distribution(p)(_random); }
  QString pickOf(const QStringList& list) { return list.at(pick(int(list.size()))); }
  // One counter serves all prefixes and does not go back when a round is rolled back, so an id
  // from a discarded round is not handed out again.
  QString fresh(const char* prefix) { return QString::fromLatin1(prefix) + QString::number(++_counter); }

  QString chatId(const WorkspaceArchive& state) {
    // Gives an unknown chat when the list is empty and otherwise about once in twenty draws.
    if (state.chats.isEmpty() || chance(0.05)) return QStringLiteral("nowhere");
    return state.chats.at(pick(int(state.chats.size())))->id();
  }
  QString contactId(const WorkspaceArchive& state) {
    if (state.contacts.isEmpty() || chance(0.1)) return QStringLiteral("stranger");
    return state.contacts.at(pick(int(state.contacts.size())))->id();
  }
  // Picks evenly among the messages of the chat; null if it has none.
  ChatMessagePtr message(const WorkspaceArchive& state, const QString& chatId) {
    QList<ChatMessagePtr> candidates;
    for (const ChatMessagePtr& m : state.messages) {
      if (m->chatId() == chatId) candidates.append(m);
    }
    return candidates.isEmpty() ? nullptr : candidates.at(pick(int(candidates.size())));
  }
  // A message of the chat, now and then a deleted one or one that never was.
  QString messageId(const WorkspaceArchive& state, const QString& chatId) {
    // Takes the first deleted message recorded for this chat. If there is none, the draw goes on
    // to the cases below.
    if (chance(0.15)) {
      for (const DeletedMessagePtr& d : state.deleted) {
        if (d->chatId() == chatId) return d->id();
      }
    }
    if (chance(0.05)) return QStringLiteral("missing");
    const ChatMessagePtr m = message(state, chatId);
    return m ? m->id() : QStringLiteral("missing");
  }

  std::mt19937 _random;
  // Sends dominate, so that histories grow; whole chats go now and then.
  std::discrete_distribution<int> _kind{3, 3, 3, 2, 2, 3, 2, 2, 2, 2, 0.4, 1, 1, 0.2, 1, 1, 1, 0.5};
  int _counter = 0;
};

// Long random sequences of operations run in transactions on one engine; a random subset of the
// transactions is rolled back. The other engine runs only the committed ones. Both must agree at
// every step, every rollback must restore the state exactly, and every committed delta must turn
// the state before into the state after.
TEST(EngineRandomized, RolledBackTransactionsLeaveNoTrace) {
  // Both engines share this clock, so the replay has to set it back to the time of each operation.
  FakeClock clock(DateTime::utc(2024, 3, 1, 13, 0));
  E subject(u(u"Я"), true, clock);
  E reference(u(u"Я"), true, clock);
  OperationGenerator generate(20240301);
  // Round lengths and rollbacks are drawn from their own source, separate from the one that
  // generates the operations.
  std::mt19937 decide(7);
  std::uniform_int_distribution<int> length(1, 6);
  std::bernoulli_distribution rollBack(0.35);

  int rolledBack = 0;
  int committed = 0;
  int failures = 0;
  for (int round = 0; round < 400; ++round) {
    // Taken before the transaction begins. It is the state a rollback must return to and the base
    // that a delta is applied to.
    const WorkspaceArchive before = subject.exportArchive();
    const std::shared_ptr<LocalWorkspaceTransaction> transaction = subject.beginTransaction();
    QList<Operation> operations;
    QList<std::optional<ChatFailure>> outcomes;
    const int count = length(decide);
    for (int i = 0; i < count; ++i) {
      // Each operation is generated just before it runs, so it can refer to what earlier ones in
      // the round created.
      operations.append(generate.next(subject));
      // Rounds are ten seconds apart and have at most six operations, so times keep rising:
      // operation 2 of round 3 runs 32 seconds after 13:00.
      clock.set(DateTime::utc(2024, 3, 1, 13, 0).addSeconds(round * 10 + i));
      outcomes.append(failureOf(operations.last().run(subject)));
      if (outcomes.last()) ++failures;
    }
    QStringList trace;
    for (const Operation& op : operations) trace.append(op.name);
    SCOPED_TRACE(QStringLiteral("round %1: %2").arg(round).arg(trace.join("; ")).toStdString());

    if (rollBack(decide)) {
      ++rolledBack;
      subject.rollbackTransaction(transaction);
      // Compares exactly, with order and ids, since both states come from the same engine. The
      // reference engine is not told about this round.
      ASSERT_EQ(describe(subject.exportArchive()), describe(before));
      continue;
    }
    ++committed;
    // The changes are read while the transaction is still open, before finishTransaction() closes
    // it.
    const WorkspaceDelta delta = subject.transactionChanges(*transaction);
    subject.finishTransaction();
    ASSERT_EQ(unordered(applyDelta(before, delta)), unordered(subject.exportArchive()));

    // Refused operations are replayed too and must fail in the same way, which also keeps the
    // places of groups aligned for the operations after them.
    for (int i = 0; i < count; ++i) {
      clock.set(DateTime::utc(2024, 3, 1, 13, 0).addSeconds(round * 10 + i));
      ASSERT_EQ(failureOf(operations[i].run(reference)), outcomes[i]) << operations[i].name.toStdString();
    }
    ASSERT_EQ(normalized(subject.exportArchive()), normalized(reference.exportArchive()));
  }
  // The sequence exercised both paths and plenty of refusals.
  EXPECT_GT(rolledBack, 100);
  // With a rollback chance of 0.35, about 140 of the 400 rounds are expected to roll back and 260
  // to commit, so both limits leave room for chance.
  EXPECT_GT(committed, 200);
  EXPECT_GT(failures, 100);

  // A restore gives the same state; it only adds the cursors of chats that had none, placed so
  // that the unread counts stay.
  E restored(u(u"Я"), false, clock);
  restored.restoreArchive(subject.exportArchive());
  // Separates the cursor lines, because the restored engine may have more of them than the
  // original while all other lines must match.
  const auto split = [](const QStringList& lines) {
    std::pair<QStringList, QStringList> parts;
    for (const QString& line : lines) (line.startsWith("cursor ") ? parts.second : parts.first).append(line);
    return parts;
  };
  const auto [original, originalCursors] = split(describe(subject.exportArchive()));
  const auto [copy, copyCursors] = split(describe(restored.exportArchive()));
  EXPECT_EQ(copy, original);
  // Checks one direction: every original cursor must be present unchanged, and additional ones in
  // the copy are accepted.
  for (const QString& cursor : originalCursors) EXPECT_TRUE(copyCursors.contains(cursor)) << cursor.toStdString();
}

}  // namespace
