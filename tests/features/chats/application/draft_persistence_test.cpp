/*
 * Checks how drafts are saved: updates are debounced, merged with the stored record until the
 * restore is marked, and written one after another. The fixture stands in for storage with an
 * in-memory record, and fake timers make the delay exact. An update sets the wanted drafts; a
 * flush, a timer or closing then loads the record if that has not succeeded yet and saves the
 * result. Failures reach whoever awaits a flush, or the error reports when the timer began it.
 */
#include "chat_state_test_support.h"

#include "features/chats/application/draft_persistence.h"

namespace velmo::chats::app_test {
namespace {

DraftMap drafts(std::initializer_list<std::pair<const char*, const char*>> entries) {
  DraftMap map;
  for (const auto& [chatId, text] : entries) map.insert(QString::fromUtf8(chatId), plain(QString::fromUtf8(text)));
  return map;
}

// Keeps the map's own order, so expected strings such as "stored=kept,both=new" check the order of
// drafts as well as their texts.
QString describe(const DraftMap& map) {
  QStringList parts;
  for (const auto& [chatId, text] : map) parts.append(chatId + QLatin1Char('=') + text.text());
  return parts.join(QLatin1Char(','));
}

// A drafts record in memory whose reads and writes can fail or be held.
class DraftPersistenceTest : public ::testing::Test {
 protected:
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  DraftMap record;
  QStringList writes;
  int loads = 0;
  bool failLoad = false;
  bool failSave = false;
  std::shared_ptr<Gate> saveGate;
  std::shared_ptr<DraftPersistence> persistence;

  void SetUp() override {
    // The lambdas just forward to static coroutines. A coroutine lambda would read its captures
    // from the lambda object after suspending, whereas a parameter such as self is copied into the
    // coroutine's frame.
    DraftPersistence::Load load = [this] { return loadRecord(this); };
    DraftPersistence::Save save = [this](DraftMap map) { return saveRecord(this, std::move(map)); };
    persistence = std::make_shared<DraftPersistence>(load, save, timers);
  }

  static QCoro::Task<DraftMap> loadRecord(DraftPersistenceTest* self) {
    co_await async::yieldOnce();
    ++self->loads;
    if (self->failLoad) throw FormatError(QStringLiteral("Expected an object"));
    co_return self->record;
  }
  static QCoro::Task<void> saveRecord(DraftPersistenceTest* self, DraftMap map) {
    co_await async::yieldOnce();
    // The local copy keeps the gate alive while the write waits. Counting the entry before waiting
    // lets a test see that the write has begun.
    if (std::shared_ptr<Gate> gate = self->saveGate) {
      ++gate->entered;
      const async::SharedFuture<void> opened = gate->future();
      co_await opened;
    }
    // Failing comes before the record is touched, so a failed save changes neither record nor
    // writes.
    if (self->failSave) throw FileSystemError(QStringLiteral("Could not write"));
    self->record = map;
    self->writes.append(describe(map));
  }
};

TEST_F(DraftPersistenceTest, ChangesAreWrittenOnce250MillisecondsAfterTheLastOne) {
  persistence->update(drafts({{"a", "h"}}));
  timers->advance(100);
  persistence->update(drafts({{"a", "he"}}));
  // The second update restarts the delay: at 349 ms after the first update and 249 ms after the
  // second, nothing is due. One more millisecond writes the latest text once.
  timers->advance(249);
  drainEvents();
  EXPECT_TRUE(writes.isEmpty());
  timers->advance(1);
  drainEvents();
  EXPECT_EQ(writes, QStringList{"a=he"});

  // Equal drafts (in any order) are neither timed nor written again.
  persistence->update(drafts({{"a", "he"}}));
  EXPECT_EQ(timers->pendingCount(), 0);
  await(persistence->flush());
  EXPECT_EQ(writes.size(), 1);
}

TEST_F(DraftPersistenceTest, WritesBeforeTheRestoreKeepTheStoredDrafts) {
  record = drafts({{"stored", "kept"}, {"both", "old"}});
  persistence->update(drafts({{"both", "new"}, {"typed", "early"}}));
  await(persistence->flush());
  // The wanted drafts are laid over the stored ones: "both" takes its new text in its old place,
  // "typed" is appended, and "stored" survives because the update may simply not know of it yet.
  EXPECT_EQ(writes.last(), QStringLiteral("stored=kept,both=new,typed=early"));

  // Once restored, the wanted drafts alone are the record.
  persistence->markRestored();
  // From here a missing chat means a removed draft, so "stored" and "both" disappear.
  persistence->update(drafts({{"typed", "early"}}));
  await(persistence->flush());
  EXPECT_EQ(writes.last(), QStringLiteral("typed=early"));
}

TEST_F(DraftPersistenceTest, AFailedLoadIsTriedAgainAndFailuresReachTheFlush) {
  failLoad = true;
  persistence->update(drafts({{"a", "x"}}));
  // Nothing may be written without the stored record, or drafts not yet restored would be lost.
  EXPECT_THROW(await(persistence->flush()), FormatError);
  EXPECT_THROW(await(persistence->load()), FormatError);
  failLoad = false;
  record = drafts({{"stored", "s"}});
  // The update made before the failure is still wanted, so a flush without a new update loads
  // again, merges and writes it.
  await(persistence->flush());
  EXPECT_EQ(writes, QStringList{"stored=s,a=x"});

  failSave = true;
  persistence->update(drafts({{"a", "y"}}));
  EXPECT_THROW(await(persistence->flush()), FileSystemError);
  // The debounced flush reports instead of throwing.
  ScopedErrorCapture capture;
  persistence->update(drafts({{"a", "z"}}));
  timers->advance(DraftPersistence::kDebounceMs);
  ASSERT_TRUE(processUntil([&] { return !capture.reports().empty(); }));
  EXPECT_EQ(capture.reports().front().context, QStringLiteral("draft save"));
}

TEST_F(DraftPersistenceTest, FlushesJoinTheRunningWriteAndChangesMeanwhileFollowIt) {
  saveGate = std::make_shared<Gate>();
  persistence->update(drafts({{"a", "1"}}));
  auto first = persistence->flush();
  // The first write is now waiting with "1", so the next update arrives in the middle of it.
  ASSERT_TRUE(processUntil([&] { return saveGate->entered == 1; }));
  persistence->update(drafts({{"a", "2"}}));
  auto second = persistence->flush();
  saveGate->release();
  await(std::move(first));
  await(std::move(second));
  // The running write keeps its own snapshot, and the second flush completes after "2" is written
  // too. The released gate lets that write straight through, and the record was loaded once for
  // both.
  EXPECT_EQ(writes, (QStringList{"a=1", "a=2"}));
  EXPECT_EQ(loads, 1);
}

TEST_F(DraftPersistenceTest, ClosingWritesTheLastDraftsAndIgnoresLaterOnes) {
  persistence->update(drafts({{"a", "last"}}));
  persistence->close();
  persistence->update(drafts({{"a", "too late"}}));
  // The timers are not advanced, so this write comes from close() itself rather than from the
  // debounce.
  ASSERT_TRUE(processUntil([&] { return !writes.isEmpty(); }));
  drainEvents();
  EXPECT_EQ(writes, QStringList{"a=last"});
  EXPECT_EQ(timers->pendingCount(), 0);
}

}  // namespace
}  // namespace velmo::chats::app_test
