// Random engine operations through the stored repository, with the process stopping at random
// points: after every restart the journal holds exactly the last committed state.
#include "core/async/timers.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/stored_chat_repository.h"
#include "features/chats/data/workspace_journal.h"
#include "support/sanitizer_scale.h"
#include "workspace_test_support.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace velmo::chats {
namespace {

using namespace workspace_test;

template <typename T, typename Key>
void sortBy(QList<std::shared_ptr<const T>>& records, Key key) {
  std::stable_sort(records.begin(), records.end(), [&](const auto& a, const auto& b) { return key(*a) < key(*b); });
}

// The records of an archive in a fixed order, without read cursors. Those are compared on their
// own: a restore seeds a cursor for every chat that has messages but none, in memory only (until a
// compaction stores the whole state), so the journal may hold fewer cursors than the engine.
QString normalized(WorkspaceArchive archive) {
  sortBy(archive.chats, [](const ChatSummary& c) { return c.id(); });
  sortBy(archive.messages, [](const ChatMessage& m) { return messageRecordKey(m.chatId(), m.id()); });
  sortBy(archive.deleted, [](const DeletedMessage& d) { return messageRecordKey(d.chatId(), d.id()); });
  sortBy(archive.contacts, [](const ContactProfile& c) { return c.id(); });
  sortBy(archive.groups, [](const ChatGroup& g) { return g.chatId(); });
  sortBy(archive.operations, [](const PendingMessageOperation& o) { return o.id(); });
  archive.readCursors.clear();
  return canonical(archive);
}

// Lets every worker and queued continuation of a stopped instance finish, so that nothing of it
// touches the files after the restart.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    test::drainEvents();
  }
}

class Session {
 public:
  Session(const VaultFixture& fixture, const Clock& clock, std::shared_ptr<async::FakeTimers> timers, int stopAfter)
      : vault(fixture.vault()),
        engine(std::make_shared<MockChatRepository>(QStringLiteral("Ana"), true, clock)),
        repository(std::make_unique<StoredChatRepository>(engine, VaultFixture::pending(vault), std::move(timers),
                                                          clock)) {
    vault->stopAfter = stopAfter;
  }
  ~Session() {
    vault->stopAfter = 0;  // whatever is still running of this instance fails from here on
    repository->close();
    settle();
  }

  WorkspaceArchive snapshot() const { return engine->exportArchive(repository->operations().values()); }

  std::shared_ptr<FaultyVault> vault;
  std::shared_ptr<MockChatRepository> engine;
  std::unique_ptr<StoredChatRepository> repository;
};

TEST(WorkspaceRestartTest, EveryRestartRestoresExactlyTheLastCommittedState) {
  ScopedErrorCapture errors;  // cleanups and compactions cut short by a stop are reported
  std::mt19937 random(20241214);
  const auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
  VaultFixture fixture;
  FakeClock clock(DateTime::utc(2024, 5, 10, 12, 0));
  auto timers = std::make_shared<async::FakeTimers>();

  std::optional<WorkspaceArchive> committed;  // none until the first write
  int restarts = 0;
  int stops = 0;
  int commits = 0;
  int sent = 0;
  bool compacted = false;
  auto session = std::make_unique<Session>(fixture, clock, timers, pick(40));

  const auto restart = [&] {
    session.reset();
    ++restarts;
    // The journal of the files as they are now.
    auto journal = std::make_shared<WorkspaceJournal>(fixture.vault());
    const std::optional<WorkspaceArchive> restored = await(journal->restore());
    compacted = compacted || journal->checkpoint().value_or(0) > 0;
    ASSERT_EQ(restored.has_value(), committed.has_value()) << "after restart " << restarts;
    if (restored) {
      ASSERT_EQ(normalized(*restored), normalized(*committed)) << "after restart " << restarts;
      for (const auto& [chatId, cursor] : restored->readCursors) {
        const ChatReadCursorPtr* expected = committed->readCursors.find(chatId);
        ASSERT_TRUE(expected) << chatId.toStdString();
        EXPECT_EQ((*expected)->messageId(), cursor->messageId());
        EXPECT_EQ((*expected)->createdAt(), cursor->createdAt());
      }
    }
    session = std::make_unique<Session>(fixture, clock, timers, pick(3) == 0 ? 1'000'000 : pick(40));
    // The restored engine serves reads again.
    await(session->repository->loadChats());
    if (committed) {
      ASSERT_EQ(normalized(session->snapshot()), normalized(*committed)) << "the engine took the restored state";
      // The restored engine may hold cursors seeded in memory; a compaction may store them.
      committed = session->snapshot();
    }
  };

  const int steps = velmo::test::sanitizerScale(400, 150);
  for (int step = 0; step < steps; ++step) {
    clock.advanceMilliseconds(1000 + pick(1000));
    StoredChatRepository& repo = *session->repository;
    const WorkspaceArchive before = session->snapshot();
    QStringList chatIds;
    for (const auto& c : before.chats) chatIds.append(c->id());
    chatIds.append(QStringLiteral("missing"));
    const QString chatId = chatIds[pick(int(chatIds.size()))];
    QList<ChatMessagePtr> messages = before.messages;
    messages.append(message(chatId, QStringLiteral("missing"), at(0)));
    const ChatMessagePtr target = messages[pick(int(messages.size()))];
    const QStringList contactIds{QStringLiteral("irva"), QStringLiteral("tarvin"), QStringLiteral("nelya"),
                                 QStringLiteral("saved"), QStringLiteral("nobody")};

    bool wrote = true;
    bool stopped = false;
    try {
      switch (pick(16)) {
        case 0:
        case 1:
        case 2: {
          const QString id = pick(5) == 0 && sent > 0 ? QStringLiteral("local-%1").arg(pick(sent) + 1)
                                                      : QStringLiteral("local-%1").arg(++sent);
          const MessageAttachmentPtr attachment =
              pick(4) == 0 ? asset(QStringLiteral("asset-%1").arg(step), QStringLiteral("thumb-%1").arg(step)) : nullptr;
          await(repo.sendText(chatId, id, QStringLiteral("message %1").arg(step), {}, attachment));
          break;
        }
        case 3:
          await(repo.editMessage(target->chatId(), target->id(), FormattedMessageText(QStringLiteral("edit %1").arg(step))));
          break;
        case 4:
          await(repo.deleteMessage(target->chatId(), target->id()));
          break;
        case 5:
          await(repo.cancelQueuedMessage(target->chatId(), target->id()));
          break;
        case 6:
          await(repo.toggleReaction(target->chatId(), target->id(), pick(2) ? QStringLiteral("👍") : QStringLiteral("🔥")));
          break;
        case 7:
          await(repo.markRead(chatId));
          break;
        case 8:
          await(repo.markReadThrough(target->chatId(), target->id()));
          break;
        case 9:
          await(pick(3) == 0   ? repo.setPinned(chatId, pick(2))
                : pick(2) == 0 ? repo.setMuted(chatId, pick(2))
                               : repo.setArchived(chatId, pick(2)));
          break;
        case 10:
          await(repo.openContact(contactIds[pick(int(contactIds.size()))]));
          break;
        case 11:
          await(repo.forwardMessage(chatId, QStringLiteral("fw-%1").arg(step), target->id(), target->chatId()));
          break;
        case 12:
          if (pick(4) == 0) {
            await(repo.deleteChat(chatId));
          } else {
            await(repo.createGroup(QStringLiteral("Group %1").arg(step), {QStringLiteral("irva")}));
          }
          break;
        case 13:
          wrote = false;
          await(repo.flush());
          break;
        case 14:
          wrote = false;
          timers->advance(StoredWorkspace::kCompactionDelayMs);
          settle();
          break;
        default:
          wrote = false;
          await(repo.loadMessages(chatId));
          break;
      }
      if (wrote) {
        committed = session->snapshot();
        ++commits;
      }
    } catch (const VaultStopped&) {
      stopped = true;
    } catch (const ChatFailureError&) {
      // Refused by the engine: nothing changed, in memory or on disk.
      ASSERT_EQ(normalized(session->snapshot()), normalized(before)) << "step " << step;
    }
    if (session->vault->stopped() && !stopped) {
      // The stop hit a compaction or cleanup that only reported it; the next call would fail.
      stopped = true;
    }
    if (stopped) {
      ++stops;
      restart();
    } else if (pick(40) == 0) {
      restart();
    }
    if (HasFatalFailure()) return;
  }
  restart();
  EXPECT_GT(stops, steps / 120);
  EXPECT_GT(restarts, stops);
  EXPECT_GT(commits, steps / 12);
  EXPECT_TRUE(compacted);
}

}  // namespace
}  // namespace velmo::chats
