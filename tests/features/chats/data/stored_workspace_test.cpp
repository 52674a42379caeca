/*
 * Checks the layer that runs reads and writes on an in-memory engine in turn, commits what a write
 * changed to an encrypted journal and then publishes message events. The first call restores the
 * engine from the journal; a failed write rolls the engine back and leaves the journal's latest
 * number alone. After many transactions a timer folds the journal into a new checkpoint. Most
 * tests restart by building a new vault, engine and workspace over the same files, while two
 * helpers, a hand-stepped worker and a vault that holds back a head write, fix the order of steps
 * that would otherwise race.
 */
#include "features/chats/data/stored_workspace.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <thread>

#include "core/async/timers.h"
#include "core/state/pending_value.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/workspace_codec.h"
#include "features/chats/data/workspace_journal.h"
#include "workspace_test_support.h"

namespace velmo::chats {
namespace {

using namespace workspace_test;
using Journal = WorkspaceJournal;

const QString kIrva = QStringLiteral("irva");

class StoredWorkspaceTest : public ::testing::Test {
 protected:
  StoredWorkspaceTest() { start(); }

  // A new engine and workspace over a new vault object: a restart.
  void start() {
    // Closing comes first, since a new workspace of the same account waits for the previous one to
    // finish.
    if (_workspace) _workspace->close();
    _vault = _fixture.vault();
    _engine = std::make_shared<MockChatRepository>(QStringLiteral("Ana"), false, _clock);
    _operations = std::make_shared<StoredMessageOperations>(_clock);
    _workspace = std::make_unique<StoredWorkspace>(_engine, _operations, VaultFixture::pending(_vault), _timers);
    // The subscription belongs to one workspace's stream, so each restart has to listen again.
    _subscription = _workspace->messageChanges().listen([this](const ChatMessageChange& c) { _events.append(c); });
    // Events of the session before the restart must not count in the next check.
    _events.clear();
  }

  // The action holds its own reference to the engine and copies of the ids, so it stays valid
  // while it waits in the workspace's queue. The text follows from the id: m1 carries "text m1".
  ChatMessagePtr send(const QString& id, const QString& chatId = kIrva) {
    auto action = [engine = _engine, chatId, id]() {
      return engine->sendText(chatId, id, QStringLiteral("text ") + id, {});
    };
    return await(_workspace->write(std::move(action)));
  }
  // On a new account this is the first write: it stores the baseline and becomes transaction 1, so
  // a send after it is transaction 2.
  void openIrva() {
    auto action = [engine = _engine]() { return engine->openContact(kIrva); };
    await(_workspace->write(std::move(action)));
  }
  QList<ChatSummaryPtr> chats() {
    auto action = [engine = _engine]() { return engine->loadChats(); };
    return await(_workspace->read(std::move(action)));
  }
  // Reads through a fresh vault object, so the log of _vault shows just what the workspace did.
  std::optional<QByteArray> record(const QString& name) { return await(_fixture.vault()->read(name)); }
  // Delivery is asynchronous, so the event loop is drained before the list is read. The list is
  // emptied afterwards, so a call reports what came since the last one. A change without a message
  // is a deletion, shown as "irva/m1 deleted".
  QStringList eventIds() {
    test::drainEvents();
    QStringList out;
    for (const auto& e : _events) out.append(e.chatId + QLatin1Char('/') + e.messageId + (e.message ? "" : " deleted"));
    _events.clear();
    return out;
  }

  VaultFixture _fixture;
  FakeClock _clock{DateTime::utc(2024, 5, 10, 9, 0)};
  std::shared_ptr<async::FakeTimers> _timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FaultyVault> _vault;
  std::shared_ptr<MockChatRepository> _engine;
  std::shared_ptr<StoredMessageOperations> _operations;
  std::unique_ptr<StoredWorkspace> _workspace;
  MessageChangeStream::Subscription _subscription;
  QList<ChatMessageChange> _events;
};

TEST_F(StoredWorkspaceTest, ANewAccountStoresItsInitialStateWithTheFirstWrite) {
  EXPECT_TRUE(chats().isEmpty());
  EXPECT_EQ(_engine->contacts().size(), 3);
  EXPECT_TRUE(_fixture.recordFiles().isEmpty()) << "a read writes nothing";

  openIrva();
  // The order is the rule: a record is written before the head that counts it. The first pair
  // stores the baseline and the second the transaction, so a stop between two writes leaves at
  // most a record that no head mentions.
  EXPECT_EQ(
      _vault->writesAndDeletes(),
      (QStringList{QStringLiteral("write workspace:v2:checkpoint:0"), QStringLiteral("write workspace:v2:head"),
                   QStringLiteral("write workspace:v2:transaction:1"), QStringLiteral("write workspace:v2:head")}));
  const WorkspaceArchive baseline = WorkspaceCodec::decodeArchive(*record(Journal::checkpointRecord(0)));
  EXPECT_TRUE(baseline.chats.isEmpty()) << "the checkpoint holds the state before the write";
  EXPECT_EQ(baseline.contacts.size(), 3);
  // The delta holds the one chat that the write opened, not the whole state.
  const WorkspaceDelta first = WorkspaceCodec::decodeDelta(*record(Journal::transactionRecord(1)));
  EXPECT_EQ(first.chats.keys(), std::vector<QString>{kIrva});

  start();
  ASSERT_EQ(chats().size(), 1);
  EXPECT_EQ(chats()[0]->id(), kIrva);
}

TEST_F(StoredWorkspaceTest, AFailedRestoreFailsItsCallAndIsTriedAgainByTheNext) {
  openIrva();
  start();
  // Set after the restart, so the failure meets the new workspace's restore; the one before had
  // its state in memory already.
  _vault->failWhen = [](const QString& operation, const QString& name) {
    return operation == QLatin1String("read") && name == Journal::kHeadRecord;
  };
  EXPECT_EQ(errorMessage<FileSystemError>([&] { chats(); }), QStringLiteral("Injected failure"));
  EXPECT_THROW(openIrva(), FileSystemError) << "writes wait for the restore too";
  _vault->failWhen = nullptr;
  // The same workspace object succeeds now, which shows that the earlier failure was not kept as
  // its final state.
  EXPECT_EQ(chats().size(), 1);
}

// The head is gone but the journal's records are not: a send must not store the engine's initial
// state as a new baseline over them (which would erase every chat for good); it fails with the
// restore's error and nothing is written, until the head is back.
TEST_F(StoredWorkspaceTest, AJournalWhoseHeadIsLostIsRefusedAndNeverWrittenOver) {
  openIrva();
  send(QStringLiteral("m1"));
  const QString head = _vault->recordPath(Journal::kHeadRecord);
  const QString kept = head + QStringLiteral(".kept");
  ASSERT_TRUE(QFile::rename(head, kept));
  // Listed after the rename, so the comparison further down sees the same set of names.
  const QStringList files = _fixture.recordFiles();

  start();
  EXPECT_EQ(errorMessage<FormatError>([&] { chats(); }), QStringLiteral("The local workspace head is missing"));
  EXPECT_EQ(errorMessage<FormatError>([&] { send(QStringLiteral("m2")); }),
            QStringLiteral("The local workspace head is missing"));
  // The vault object is new since the restart, so its log would show any write or delete the two
  // refused calls had made.
  EXPECT_EQ(_vault->writesAndDeletes(), QStringList());
  EXPECT_EQ(_fixture.recordFiles(), files);

  ASSERT_TRUE(QFile::rename(kept, head));
  // Starts from a fresh workspace with the head back in place; m1 can then come from nowhere but
  // the untouched journal.
  start();
  ASSERT_EQ(chats().size(), 1);
  EXPECT_TRUE(_engine->findStoredMessage(kIrva, QStringLiteral("m1")));
}

TEST_F(StoredWorkspaceTest, AFailingWriteChangesNothingAndPublishesNothing) {
  openIrva();
  send(QStringLiteral("m1"));
  ASSERT_EQ(eventIds(), QStringList{QStringLiteral("irva/m1")});
  // Engine state in a comparable form, taken with the events already drained. Every case below
  // must lead back to exactly this.
  const QString before = canonical(_engine->exportArchive());
  const qint64 latest = _workspace->journal()->latest();
  const QStringList files = _fixture.recordFiles();

  // One way for a write to fail. Each case checks its own error and takes back the fault it
  // injected, and the loop then makes the same checks for all of them.
  struct Case {
    const char* label;
    std::function<void()> write;
  };
  const std::vector<Case> cases = {
      {"the engine refuses",
       [&] {
         // The engine refuses this itself as the chat does not exist, before there is anything to
         // roll back.
         auto action = [engine = _engine]() { return engine->sendText(QStringLiteral("nochat"), "x", "hi", {}); };
         EXPECT_EQ(failureOf([&] { await(_workspace->write(std::move(action))); }), ChatFailure::notFound);
       }},
      {"the action fails after changing the engine",
       [&] {
         // Two changes succeed before the throw, so the rollback has to undo a message and a new
         // chat together.
         auto action = [engine = _engine]() -> QCoro::Task<void> {
           co_await engine->sendText(kIrva, QStringLiteral("m2"), QStringLiteral("hi"), {});
           co_await engine->openContact(QStringLiteral("tarvin"));
           throw ChatFailureError(ChatFailure::forbidden);
         };
         EXPECT_EQ(failureOf([&] { await(_workspace->write(std::move(action))); }), ChatFailure::forbidden);
       }},
      {"the transaction record cannot be written",
       [&] {
         _vault->failWhen = [](const QString& operation, const QString& name) {
           return operation == QLatin1String("write") && name.startsWith(QLatin1String("workspace:v2:transaction:"));
         };
         EXPECT_THROW(send(QStringLiteral("m3")), FileSystemError);
         _vault->failWhen = nullptr;
       }},
      {"the head cannot be written",
       [&] {
         // The most delicate case: the transaction record is already on disk when the head fails,
         // so the engine must go back although a file stays behind.
         _vault->failWhen = [](const QString& operation, const QString& name) {
           return operation == QLatin1String("write") && name == Journal::kHeadRecord;
         };
         EXPECT_THROW(send(QStringLiteral("m4")), FileSystemError);
         _vault->failWhen = nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.write();
    EXPECT_EQ(canonical(_engine->exportArchive()), before) << "rolled back";
    EXPECT_EQ(_workspace->journal()->latest(), latest);
    EXPECT_TRUE(eventIds().isEmpty());
  }
  // A record written without its head is not counted and is overwritten by the next commit.
  EXPECT_EQ(_fixture.recordFiles().size(), files.size() + 1);
  // The chat is transaction 1 and m1 is 2, so m4 left a record numbered 3 without a head. m5 takes
  // number 3 again and replaces it, which keeps the number of files the same.
  send(QStringLiteral("m5"));
  EXPECT_EQ(_fixture.recordFiles().size(), files.size() + 1);
  // Up to here the checks looked at memory; the restart shows that the journal holds m1 and m5 and
  // no trace of m4.
  start();
  chats();  // restores
  EXPECT_TRUE(_engine->findStoredMessage(kIrva, QStringLiteral("m1")));
  EXPECT_TRUE(_engine->findStoredMessage(kIrva, QStringLiteral("m5")));
  EXPECT_FALSE(_engine->findStoredMessage(kIrva, QStringLiteral("m4")));
}

TEST_F(StoredWorkspaceTest, CallsRunInOrderAndEmptyWritesStoreNothing) {
  auto write = [engine = _engine]() { return engine->openContact(kIrva); };
  auto read = [engine = _engine]() { return engine->loadChats(); };
  // Both calls are started before either is awaited. Waiting for the read first shows that the
  // order comes from the workspace's queue and not from the test.
  auto writing = _workspace->write(std::move(write));
  auto reading = _workspace->read(std::move(read));
  EXPECT_EQ(await(std::move(reading)).size(), 1) << "a read queued behind a write sees its result";
  await(std::move(writing));

  // Drops the records of the first write, so the check below sees the empty write alone.
  _vault->log.clear();
  // Leaves the engine unchanged: the result 7 still reaches the caller, but there is nothing to
  // commit or publish.
  auto nothing = []() -> QCoro::Task<int> { co_return 7; };
  EXPECT_EQ(await(_workspace->write(std::move(nothing))), 7);
  EXPECT_TRUE(_vault->writesAndDeletes().isEmpty());
  EXPECT_TRUE(eventIds().isEmpty());
}

TEST_F(StoredWorkspaceTest, PublishesOneEventPerChangedMessageAfterTheCommit) {
  openIrva();
  send(QStringLiteral("m1"));
  send(QStringLiteral("m2"));
  EXPECT_EQ(eventIds(), (QStringList{QStringLiteral("irva/m1"), QStringLiteral("irva/m2")}));

  auto remove = [engine = _engine]() { return engine->deleteMessage(kIrva, QStringLiteral("m1")); };
  auto pending = _workspace->write(std::move(remove));
  await(std::move(pending));
  // Looks at the list directly, since eventIds() would drain the event loop and deliver the
  // change.
  EXPECT_TRUE(_events.isEmpty()) << "delivery is asynchronous";
  EXPECT_EQ(eventIds(), QStringList{QStringLiteral("irva/m1 deleted")});

  // m2 is still in the chat at this point, so a deletion event for it would show up here.
  auto dropChat = [engine = _engine]() { return engine->deleteChat(kIrva); };
  await(_workspace->write(std::move(dropChat)));
  EXPECT_TRUE(eventIds().isEmpty()) << "a dropped history publishes no message events";
}

TEST_F(StoredWorkspaceTest, CompactsOnceFiveSecondsAfterTheLastOfManyWrites) {
  openIrva();
  _vault->log.clear();
  // Each write starts the five-second wait anew. With 4000 ms between writes it does not run out,
  // however many transactions pile up.
  for (int n = 1; n <= 64; ++n) {
    send(QStringLiteral("m%1").arg(n));
    _timers->advance(4000);
  }
  EXPECT_FALSE(_vault->log.join(' ').contains(QLatin1String("checkpoint:")));
  ASSERT_TRUE(_workspace->journal()->needsMaintenance());
  // The loop ended with 4000 ms after the last send, so this makes the full 5000.
  _timers->advance(1000);
  // The timer just starts the compaction; its vault work finishes later, so the event loop has to
  // run until the journal is no longer due.
  ASSERT_TRUE(test::processUntil([&] { return !_workspace->journal()->needsMaintenance(); }));
  // The checkpoint bears the number of the last transaction it covers: 1 for the chat and 64 for
  // the messages give 65.
  EXPECT_EQ(_vault->writesAndDeletes().filter(QStringLiteral("write workspace:v2:checkpoint:")),
            QStringList{QStringLiteral("write workspace:v2:checkpoint:65")});
  _timers->advance(60'000);
  test::drainEvents();
  // The log was cleared after the baseline was stored, so the two entries are the write of
  // checkpoint 65 and the delete of checkpoint 0.
  EXPECT_EQ(_vault->writesAndDeletes().filter(QStringLiteral("checkpoint:")).size(), 2) << "written once, old deleted";

  start();
  chats();  // restores
  // The messages now come from the checkpoint, so the last one shows that compaction lost nothing
  // at its end.
  EXPECT_TRUE(_engine->findStoredMessage(kIrva, QStringLiteral("m64")));
}

TEST_F(StoredWorkspaceTest, AClosedWorkspaceRefusesCallsAndNeverCompacts) {
  openIrva();
  for (int n = 1; n <= 64; ++n) send(QStringLiteral("m%1").arg(n));
  // The 64 writes share one timer, and it is still waiting when the workspace closes.
  ASSERT_EQ(_timers->pendingCount(), 1);
  _workspace->close();
  // Twice the compaction delay, so a timer that survived the close would have fired.
  _timers->advance(10'000);
  test::drainEvents();
  EXPECT_FALSE(_vault->log.join(' ').contains(QLatin1String("checkpoint:65")));
  EXPECT_EQ(failureOf([&] { chats(); }), ChatFailure::unavailable);
  EXPECT_EQ(failureOf([&] { openIrva(); }), ChatFailure::unavailable);

  // A write whose action finishes after the close is rolled back, and a call waiting behind it
  // fails the same way.
  start();
  // Looks into the engine directly, because a call through the workspace would queue behind the
  // running write or fail after the close.
  const auto hasChat = [this](const QString& id) {
    for (const auto& c : _engine->exportArchive().chats) {
      if (c->id() == id) return true;
    }
    return false;
  };
  // Holds the action open after it has changed the engine, which gives the test a moment to close
  // the workspace in between.
  auto gate = state::PendingValue<int>::create();
  auto slow = [engine = _engine, gate]() -> QCoro::Task<void> {
    co_await engine->openContact(QStringLiteral("tarvin"));
    co_await gate.get();
  };
  auto first = _workspace->write(std::move(slow));
  auto second = _workspace->read([engine = _engine]() { return engine->loadChats(); });
  // The close must come after the change is made; otherwise there would be nothing to roll back
  // and the last check would pass for the wrong reason.
  ASSERT_TRUE(test::processUntil([&] { return hasChat(QStringLiteral("tarvin")); }));
  _workspace->close();
  // The action itself now ends without an error, so the failure its caller gets comes from the
  // close.
  gate.resolve(1);
  EXPECT_EQ(failureOf([&] { await(std::move(first)); }), ChatFailure::unavailable);
  EXPECT_EQ(failureOf([&] { await(std::move(second)); }), ChatFailure::unavailable);
  EXPECT_FALSE(hasChat(QStringLiteral("tarvin")));
}

TEST_F(StoredWorkspaceTest, FlushAndReferenceWalksNeverStartARestore) {
  openIrva();
  start();
  // Nothing of this vault can be read: the workspace cannot be restored.
  _vault->failWhen = [](const QString& operation, const QString&) { return operation == QLatin1String("read"); };
  int calls = 0;
  auto walk = [&calls]() -> QCoro::Task<void> {
    ++calls;
    co_return;
  };
  await(_workspace->flush());
  // False means that the walk was not run, so a caller can tell it from a walk over an empty
  // workspace.
  EXPECT_FALSE(await(_workspace->readIfRestored(walk)));
  EXPECT_TRUE(_vault->log.isEmpty()) << "no restore was started";

  // A restore that was tried and failed counts as not restored, so flush and the walk behave as
  // they did before it.
  EXPECT_THROW(chats(), FileSystemError);
  await(_workspace->flush());
  EXPECT_FALSE(await(_workspace->readIfRestored(walk)));
  EXPECT_EQ(calls, 0);

  _vault->failWhen = nullptr;
  // An ordinary read restores the workspace, and from then on the walk runs.
  EXPECT_EQ(chats().size(), 1);
  EXPECT_TRUE(await(_workspace->readIfRestored(walk)));
  EXPECT_EQ(calls, 1);
}

TEST_F(StoredWorkspaceTest, ACompactionThatFailsOnTheTimerIsReported) {
  openIrva();
  for (int n = 1; n <= 64; ++n) send(QStringLiteral("m%1").arg(n));
  // Only checkpoint writes fail. The 64 sends are committed by now and the head can still be
  // written, so the compaction is the one thing that breaks.
  _vault->failWhen = [](const QString& operation, const QString& name) {
    return operation == QLatin1String("write") && name.startsWith(QLatin1String("workspace:v2:checkpoint:"));
  };
  // No caller awaits the compaction a timer starts, so its error goes to the error reporter. The
  // capture has to be in place before the timer fires.
  ScopedErrorCapture errors;
  _timers->advance(5000);
  ASSERT_TRUE(test::processUntil([&] { return !errors.reports().empty(); }));
  EXPECT_EQ(errors.reports()[0].context, QStringLiteral("workspace compaction"));
  EXPECT_EQ(errors.reports()[0].message, QStringLiteral("Injected failure"));
  EXPECT_TRUE(_workspace->journal()->needsMaintenance()) << "due again at the next write or flush";
  _vault->failWhen = nullptr;
  // Flush compacts at once without waiting for the timer, and returns after the journal has been
  // brought up to date.
  await(_workspace->flush());
  EXPECT_FALSE(_workspace->journal()->needsMaintenance());
}

// A worker stepped by hand. A job waits until `runNext` runs it on a thread of its own; its caller
// then waits until `resumeNext` resumes it: the one call the event loop makes when a real worker is
// done.
class ManualWorker {
 public:
  // One handed-over piece of work. It moves from waiting, through ran, to resumed; caller is empty
  // before the coroutine suspends and again once it has been resumed, so no job is resumed twice.
  struct Job {
    std::function<void()> body;
    // Carries an exception from the job's thread to the coroutine that asked for the work.
    std::exception_ptr error;
    std::coroutine_handle<> caller;
    std::thread::id ranOn;
    bool ran = false;
  };

  // The returned function shares the job list instead of pointing to this object, so a workspace
  // may keep it longer than the ManualWorker lives.
  WorkspaceJournal::Worker worker() const {
    return [jobs = _jobs](std::function<void()> body) { return wait(jobs, std::move(body)); };
  }
  qsizetype count() const { return _jobs->size(); }
  // The newest job; at least one must have been queued.
  Job& last() const { return *_jobs->constLast(); }
  // Runs the oldest job that has not run. The thread is joined before the method returns, so the
  // test can read the job's results without a lock, and nothing of the caller has moved on yet.
  void runNext() {
    Job& job = nextJob([](const Job& j) { return !j.ran; });
    std::thread thread([&job] {
      job.ranOn = std::this_thread::get_id();
      try {
        job.body();
      } catch (...) {
        // An exception that left the thread function would end the whole program, so it is kept
        // for wait() to throw again.
        job.error = std::current_exception();
      }
    });
    thread.join();
    job.ran = true;
  }
  // Continues the oldest caller whose job has run, on the thread of the test. The coroutine goes
  // on inside this call until it next suspends or ends.
  void resumeNext() {
    Job& job = nextJob([](const Job& j) { return j.ran && j.caller; });
    // The handle is cleared before resuming, because the resumed code runs at once and may queue
    // or look for further jobs.
    std::exchange(job.caller, nullptr).resume();
  }

 private:
  using Jobs = std::shared_ptr<QList<std::shared_ptr<Job>>>;
  // Suspends every time and just stores the handle, so nothing but resumeNext() continues the
  // coroutine.
  struct Waiting {
    std::shared_ptr<Job> job;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) const noexcept { job->caller = caller; }
    void await_resume() const noexcept {}
  };
  // Static with parameters by value: the list and the body live in the coroutine's own frame and
  // not in the lambda that started it. The job is in the list before the coroutine suspends, so
  // count() rises as soon as the work is handed over.
  static QCoro::Task<void> wait(Jobs jobs, std::function<void()> body) {
    auto job = std::make_shared<Job>();
    job->body = std::move(body);
    jobs->append(job);
    // Named: GCC 12 destroys an aggregate made inside a co_await expression twice.
    Waiting waiting{job};
    co_await waiting;
    // Thrown after the resume, so the error reaches the awaiting code on the event loop's thread,
    // as it would from a real worker.
    if (job->error) std::rethrow_exception(job->error);
  }
  // Returns the first match in the order of queueing. The reference stays good when the list
  // grows, because the list holds pointers to the jobs. With no match it throws and lists the
  // state of every job, so a wrong step in a test explains itself.
  template <typename Predicate>
  Job& nextJob(Predicate&& ready) {
    for (const auto& job : *_jobs) {
      if (ready(*job)) return *job;
    }
    QString state;
    for (const auto& job : *_jobs) state += QStringLiteral(" ran=%1 caller=%2").arg(job->ran).arg(bool(job->caller));
    throw StateError(QStringLiteral("No job is waiting") + state);
  }

  Jobs _jobs = std::make_shared<QList<std::shared_ptr<Job>>>();
};

TEST_F(StoredWorkspaceTest, ARestoreHandsItsFinishedStateToTheEventLoopInOneStep) {
  openIrva();
  // With the chat and the deletion this makes eight transactions over the baseline, so the restore
  // has additions and a removal to replay.
  for (int i = 1; i <= 6; ++i) send(QStringLiteral("m%1").arg(i));
  auto removal = [engine = _engine]() { return engine->deleteMessage(kIrva, QStringLiteral("m2")); };
  await(_workspace->write(std::move(removal)));
  // What a restore in place on the event loop makes of the stored state.
  MockChatRepository reference(QStringLiteral("Ana"), false, _clock);
  reference.restoreArchive(_engine->exportArchive());
  const QString stored = canonical(reference.exportArchive());

  // The finished session is closed before another one over the same files is set up.
  _workspace->close();
  ManualWorker manual;
  _engine = std::make_shared<MockChatRepository>(QStringLiteral("Ana"), false, _clock);
  _operations = std::make_shared<StoredMessageOperations>(_clock);
  // Same set-up as start(), except that the restore's job goes to the manual worker.
  _workspace = std::make_unique<StoredWorkspace>(_engine, _operations, VaultFixture::pending(_fixture.vault()),
                                                 _timers, manual.worker());
  auto action = [engine = _engine]() { return engine->loadChats(); };
  QCoro::Task<QList<ChatSummaryPtr>> reading = _workspace->read(std::move(action));
  // The vault's reads run on real workers; then the restore hands everything else to one job.
  ASSERT_TRUE(test::processUntil([&] { return manual.count() == 1; }));
  // Gives a second job the chance to appear before the count is checked again.
  test::drainEvents();
  EXPECT_EQ(manual.count(), 1);
  // State of the untouched engine while the restore is waiting for its job.
  const QString initial = canonical(_engine->exportArchive());

  manual.runNext();
  EXPECT_NE(manual.last().ranOn, std::this_thread::get_id());
  // The body has finished by now, yet nothing shows in the engine; a job that wrote to it from its
  // own thread would be caught here.
  EXPECT_EQ(canonical(_engine->exportArchive()), initial) << "the job builds its state apart from the engine";

  manual.resumeNext();
  // No event is processed between the resume and this line, so the state cannot have arrived in
  // several steps.
  EXPECT_EQ(canonical(_engine->exportArchive()), stored) << "the whole state arrives with the one call";
  EXPECT_TRUE(_engine->findStoredMessage(kIrva, QStringLiteral("m6")));
  EXPECT_FALSE(_engine->findStoredMessage(kIrva, QStringLiteral("m2")));
  ASSERT_EQ(await(std::move(reading)).size(), 1);
  // Decoding and replaying were not split up, and the read itself needed no worker.
  EXPECT_EQ(manual.count(), 1) << "no other job";
}

TEST_F(StoredWorkspaceTest, ARestoreWhoseJobFailsLeavesTheEngineAsItWasAndIsTriedAgain) {
  openIrva();
  send(QStringLiteral("m1"));
  _workspace->close();
  // A checkpoint that does not decode: the job throws on its thread, the caller gets the error.
  await(_fixture.vault()->write(Journal::checkpointRecord(0), QByteArray("not json")));
  // The damaged text was written through the vault, so it decrypts normally and the failure comes
  // from decoding inside the job.
  ManualWorker manual;
  _engine = std::make_shared<MockChatRepository>(QStringLiteral("Ana"), false, _clock);
  _operations = std::make_shared<StoredMessageOperations>(_clock);
  _workspace = std::make_unique<StoredWorkspace>(_engine, _operations, VaultFixture::pending(_fixture.vault()),
                                                 _timers, manual.worker());
  const QString initial = canonical(_engine->exportArchive());
  auto action = [engine = _engine]() { return engine->loadChats(); };
  QCoro::Task<QList<ChatSummaryPtr>> reading = _workspace->read(std::move(action));
  ASSERT_TRUE(test::processUntil([&] { return manual.count() == 1; }));
  manual.runNext();
  manual.resumeNext();
  // The error crosses from the job's thread to the caller of the read with its type kept.
  EXPECT_THROW(await(std::move(reading)), FormatError);
  EXPECT_EQ(canonical(_engine->exportArchive()), initial);

  auto again = [engine = _engine]() { return engine->loadChats(); };
  QCoro::Task<QList<ChatSummaryPtr>> retry = _workspace->read(std::move(again));
  // A second job shows that the restore was really run again instead of repeating a remembered
  // error.
  ASSERT_TRUE(test::processUntil([&] { return manual.count() == 2; }));
  manual.runNext();
  manual.resumeNext();
  EXPECT_THROW(await(std::move(retry)), FormatError);
}

TEST(StoredMessageOperationsTest, KeepsOneOperationPerKindAndMessageOfMessagesOutOfTheQueue) {
  // A fixed time makes the ids predictable, since they are built from the clock's microseconds and
  // a running number.
  FakeClock clock(DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000));
  StoredMessageOperations operations(clock);
  const auto queued = message(kIrva, QStringLiteral("q"), at(1), ChatMessageStatus::queued);
  const auto sending = message(kIrva, QStringLiteral("s"), at(1), ChatMessageStatus::sending);
  const auto failed = message(kIrva, QStringLiteral("f"), at(1), ChatMessageStatus::failed);
  operations.record(MessageOperationKind::edit, queued);
  operations.record(MessageOperationKind::edit, sending);
  operations.record(MessageOperationKind::delete_, failed);
  // Edits and deletions of messages that are queued, sending or failed are ignored. They do not
  // use up a number either, as the ids further down show.
  EXPECT_TRUE(operations.values().isEmpty());

  const auto sent = message(kIrva, QStringLiteral("m"), at(1), ChatMessageStatus::sent);
  const auto edited = message(kIrva, QStringLiteral("m"), at(1), ChatMessageStatus::sent, true, nullptr, "edited");
  operations.record(MessageOperationKind::edit, sent);
  operations.record(MessageOperationKind::reactions, sent);
  // Moves the time on, so the replaced edit can be told from the first by its id: 5 microseconds
  // later and number 3.
  clock.advanceMicroseconds(5);
  operations.record(MessageOperationKind::edit, edited);
  // The same message id in another chat is another message, so this edit stands beside the one
  // before.
  operations.record(MessageOperationKind::edit, message(QStringLiteral("other"), QStringLiteral("m"), at(1)));
  QStringList ids;
  for (const auto& operation : operations.values()) ids.append(operation->id());
  // The numbers given were 1 for the first edit, 2 for the reaction, 3 for the second edit and 4
  // for the other chat. Number 1 is missing because 3 replaced it, and the new edit stands behind
  // the reaction.
  EXPECT_EQ(ids,
            (QStringList{QStringLiteral("operation-1700000000000000-2"), QStringLiteral("operation-1700000000000005-3"),
                         QStringLiteral("operation-1700000000000005-4")}));
  EXPECT_EQ(operations.values()[1]->message(), edited) << "the second edit replaced the first";

  operations.record(MessageOperationKind::delete_, message(kIrva, QStringLiteral("r"), at(2), ChatMessageStatus::read));
  EXPECT_TRUE(operations.values().last()->message()->text().isEmpty()) << "a delete keeps only the identity";
  operations.removeMessage(kIrva, QStringLiteral("m"));
  // Both the reaction and the edit of m are gone; what stays is the edit in the other chat and the
  // delete of r.
  EXPECT_EQ(operations.values().size(), 2);
  operations.removeConversation(kIrva);
  ASSERT_EQ(operations.values().size(), 1);
  EXPECT_EQ(operations.values()[0]->message()->chatId(), QStringLiteral("other"));
}

// A vault whose next write of the journal head waits for the test.
class HeldHeadVault final : public storage::LocalVault {
 public:
  using LocalVault::LocalVault;
  // Holds back one head write before it reaches the disk; other records pass straight through.
  QCoro::Task<void> write(QString name, QByteArray plaintext) override {
    if (hold.isValid() && name == Journal::kHeadRecord) {
      // Emptying hold before the wait does two jobs: later head writes are not held, and the test
      // sees from the invalid member that the write has arrived.
      const state::PendingValue<bool> gate = std::exchange(hold, {});
      co_await gate.get();
    }
    co_await LocalVault::write(std::move(name), std::move(plaintext));
  }
  // Sends a series through single writes, so that a head written as part of a series meets the
  // gate above as well.
  QCoro::Task<void> writeSeries(QList<RecordWrite> records) override {
    co_return co_await writeSeriesOneByOne(std::move(records));
  }
  state::PendingValue<bool> hold;
};

// Signing straight back into an account: the old session's workspace is closed while a send is
// still committing. The new workspace of the same account restores only once that commit has
// landed, so it holds the message and its own writes continue the journal after it.
TEST(StoredWorkspaceSessionsTest, ANewWorkspaceOfTheAccountWaitsForThePreviousOneToFinish) {
  VaultFixture fixture;
  FakeClock clock(DateTime::utc(2024, 5, 10, 9, 0));
  auto timers = std::make_shared<async::FakeTimers>();
  auto heldVault = std::make_shared<HeldHeadVault>(fixture.root(), fixture.secretStore(), QStringLiteral("ana@example.com"));
  auto oldEngine = std::make_shared<MockChatRepository>(QStringLiteral("Ana"), false, clock);
  auto old = std::make_unique<StoredWorkspace>(oldEngine, std::make_shared<StoredMessageOperations>(clock),
                                               VaultFixture::pending(heldVault), timers);
  // Makes an action that keeps the given engine alive for as long as the action exists.
  auto open = [](std::shared_ptr<MockChatRepository> engine) {
    return [engine]() { return engine->openContact(kIrva); };
  };
  // The first write also stores the baseline and writes the head twice, so it has to be finished
  // before the gate is set.
  await(old->write(open(oldEngine)));

  heldVault->hold = state::PendingValue<bool>::create();
  // Keeps a handle of its own, because the vault gives its one up as soon as the write arrives.
  const state::PendingValue<bool> gate = heldVault->hold;
  auto sendLast = [engine = oldEngine]() { return engine->sendText(kIrva, QStringLiteral("last"), QStringLiteral("bye"), {}); };
  QCoro::Task<ChatMessagePtr> sending = old->write(std::move(sendLast));
  ASSERT_TRUE(test::processUntil([&] { return !heldVault->hold.isValid(); })) << "the send reached its head write";
  // At this point the action is done and its commit is under way, so the close does not undo the
  // send. An action still running at the close would be rolled back.
  old->close();

  // The new session starts at once over a vault object of its own.
  auto newEngine = std::make_shared<MockChatRepository>(QStringLiteral("Ana"), false, clock);
  StoredWorkspace next(newEngine, std::make_shared<StoredMessageOperations>(clock),
                       VaultFixture::pending(fixture.vault()), timers);
  auto loadChats = [engine = newEngine]() { return engine->loadChats(); };
  QCoro::Task<QList<ChatSummaryPtr>> reading = next.read(std::move(loadChats));
  // Lets the new restore go as far as it can, so the missing journal means that it waits and not
  // that it had no turn.
  test::drainEvents();
  EXPECT_EQ(next.journal(), nullptr) << "the restore waits for the old workspace";

  gate.resolve(true);
  // The old session's caller still gets its message although the workspace was closed in the
  // meantime.
  EXPECT_EQ(await(std::move(sending))->id(), QStringLiteral("last"));
  EXPECT_EQ(await(std::move(reading)).size(), 1);
  QStringList ids;
  for (const ChatMessagePtr& message : newEngine->exportArchive().messages) ids << message->id();
  // Had the new workspace read the journal before the held head landed, this message would be
  // missing.
  EXPECT_TRUE(ids.contains(QStringLiteral("last"))) << ids.join(',').toStdString();

  // The new session's own write follows the old one's in the journal: a restart holds both.
  auto sendNext = [engine = newEngine]() { return engine->sendText(kIrva, QStringLiteral("again"), QStringLiteral("hi"), {}); };
  await(next.write(std::move(sendNext)));
  // Closed before the third workspace opens, so that its restore has no running session to wait
  // for.
  next.close();
  auto restartEngine = std::make_shared<MockChatRepository>(QStringLiteral("Ana"), false, clock);
  StoredWorkspace restart(restartEngine, std::make_shared<StoredMessageOperations>(clock),
                          VaultFixture::pending(fixture.vault()), timers);
  auto reload = [engine = restartEngine]() { return engine->loadChats(); };
  await(restart.read(std::move(reload)));
  ids.clear();
  for (const ChatMessagePtr& message : restartEngine->exportArchive().messages) ids << message->id();
  // Both messages together show that the new session's transaction took a number after the old
  // one's instead of overwriting its record.
  EXPECT_TRUE(ids.contains(QStringLiteral("last")) && ids.contains(QStringLiteral("again"))) << ids.join(',').toStdString();
  restart.close();
}

}  // namespace
}  // namespace velmo::chats
