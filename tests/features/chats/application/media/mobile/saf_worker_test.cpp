#include "features/chats/application/media/mobile/android_saf_reader.h"
#include "features/chats/application/media/mobile/background_saf_worker.h"
#include "features/chats/application/media/mobile/media_library.h"
#include "staging_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <map>

namespace velmo::chats {
namespace {

using media_test::failureOf;

// Documents served from memory in chunks of the asked size; records the calls and the thread
// they came from. Failing URIs throw what the platform would.
class FakeDocuments final : public SafPlatformDocuments {
 public:
  // Three outcomes are kept apart: a URI containing "broken" throws, an unknown one has no length,
  // and a known one gives its size. An empty document gives 0 here; it is the worker that reports
  // this as no length.
  std::optional<qint64> length(const QString& uri) override {
    const QMutexLocker lock(&mutex);
    note(QStringLiteral("length ") + uri);
    if (uri.contains(QStringLiteral("broken"))) throw FileSystemError(QStringLiteral("Permission denial"));
    const auto found = documents.find(uri);
    if (found == documents.end()) return std::nullopt;
    return found->second.size();
  }
  // The stream gets its own copy of the bytes together with the chunk size, so reading uses up the
  // copy and the document can be opened again. Ids count up from stream-1 and are not reused.
  QString openStream(const QString& uri, int bufferSize) override {
    const QMutexLocker lock(&mutex);
    note(QStringLiteral("open ") + uri);
    if (!documents.contains(uri)) throw FileSystemError(QStringLiteral("No such document"));
    const QString id = QStringLiteral("stream-%1").arg(++streams);
    open[id] = {documents.at(uri), bufferSize};
    return id;
  }
  // Each call cuts up to `size` bytes off the front of what is left. With "0123456789" and size 4
  // the chunks are 0123, 4567, 89 and then an empty one, which marks the end. An id that is not
  // open makes at() throw.
  QByteArray readChunk(const QString& sessionId) override {
    const QMutexLocker lock(&mutex);
    note(QStringLiteral("read ") + sessionId);
    auto& [rest, size] = open.at(sessionId);
    const QByteArray chunk = rest.left(size);
    rest.remove(0, chunk.size());
    return chunk;
  }
  void closeStream(const QString& sessionId) override {
    const QMutexLocker lock(&mutex);
    note(QStringLiteral("close ") + sessionId);
    open.erase(sessionId);
  }

  // Returns a copy made under the lock, since the worker's thread may be adding calls while the
  // test looks at the list.
  QStringList callsSeen() const {
    const QMutexLocker lock(&mutex);
    return calls;
  }
  // Also true when no call was made at all, so it proves something only after a request has
  // reached the documents.
  bool calledOffTheMainThread() const {
    const QMutexLocker lock(&mutex);
    return !calledOnMain;
  }

  std::map<QString, QByteArray> documents;
  // Tests look at this map without taking the mutex, so they do so only after awaiting the close
  // or dispose that ends the worker's use of it.
  std::map<QString, std::pair<QByteArray, int>> open;

 private:
  // The caller must already hold the mutex. Locking it again here would deadlock, because QMutex
  // is not recursive.
  void note(const QString& call) {
    calls << call;
    // Once set, the flag stays set, so a single call from the main thread is enough to fail the
    // check at the end of a test.
    calledOnMain = calledOnMain || QThread::currentThread() == QCoreApplication::instance()->thread();
  }
  mutable QMutex mutex;
  QStringList calls;
  bool calledOnMain = false;
  int streams = 0;
};

QString responseError(QCoro::Task<SafResponse> task) { return failureOf(std::move(task)); }

class SafWorkerTest : public ::testing::Test {
 protected:
  // The documents are filled in before the worker exists, so its thread never sees the map while
  // it is being changed.
  void SetUp() override {
    documents->documents[QStringLiteral("content://docs/report.pdf")] = QByteArray("0123456789");
    documents->documents[QStringLiteral("content://docs/empty")] = QByteArray();
    worker = test::await(BackgroundSafWorker::create(documents));
  }
  // Some tests end the worker themselves or deliver an exit notice, so dispose() is awaited only
  // if the worker has not exited yet.
  void TearDown() override {
    if (worker && !worker->hasExited()) test::await(worker->dispose());
    worker.reset();
    test::drainEvents();
  }

  std::shared_ptr<FakeDocuments> documents = std::make_shared<FakeDocuments>();
  std::shared_ptr<BackgroundSafWorker> worker;
};

TEST_F(SafWorkerTest, ReadsADocumentInChunksOnItsOwnThreadAndAnswersLengths) {
  const QString uri = QStringLiteral("content://docs/report.pdf");
  EXPECT_EQ(test::await(worker->request(SafOperation::length, 0, uri)).length, 10);
  EXPECT_FALSE(test::await(worker->request(SafOperation::length, 0, QStringLiteral("content://docs/empty"))).length)
      << "an empty document has no length";
  EXPECT_FALSE(test::await(worker->request(SafOperation::length, 0, QStringLiteral("content://docs/gone"))).length);

  // Job 7 opens with a chunk size of 4. The reads below name the job and not the URI, because the
  // worker remembers the open stream.
  const SafResponse opened = test::await(worker->request(SafOperation::open, 7, uri, 4));
  EXPECT_FALSE(opened.length || opened.bytes || opened.error || opened.stack) << "open answers with nothing";
  QByteArray read;
  // The loop ends at the empty chunk, not at a short one: the sizes seen are 4, 4, 2 and 0. The
  // ASSERT inside also stops it if a reply carries no bytes.
  for (;;) {
    const SafResponse chunk = test::await(worker->request(SafOperation::read, 7));
    ASSERT_TRUE(chunk.bytes);
    EXPECT_LE(chunk.bytes->size(), 4);
    if (chunk.bytes->isEmpty()) break;
    read += *chunk.bytes;
  }
  EXPECT_EQ(read, QByteArray("0123456789"));
  test::await(worker->close(7));
  EXPECT_TRUE(documents->open.empty());
  EXPECT_TRUE(documents->calledOffTheMainThread());
}

TEST_F(SafWorkerTest, RefusalsTravelBackAsStateErrorsWithTheWorkersText) {
  const QString uri = QStringLiteral("content://docs/report.pdf");
  EXPECT_EQ(responseError(worker->request(SafOperation::read, 1)), QStringLiteral("SAF read belongs to a different job"))
      << "no session is open";
  // Job 1 now owns the session. Job 2 is refused for open, read and close alike, while a length
  // request is not bound to the session and gets as far as the platform.
  test::await(worker->request(SafOperation::open, 1, uri));
  EXPECT_EQ(responseError(worker->request(SafOperation::open, 2, uri)), QStringLiteral("SAF worker already owns a session"));
  EXPECT_EQ(responseError(worker->request(SafOperation::read, 2)), QStringLiteral("SAF read belongs to a different job"));
  EXPECT_EQ(failureOf(worker->close(2)), QStringLiteral("SAF close belongs to a different job"));
  EXPECT_EQ(responseError(worker->request(SafOperation::length, 0, QStringLiteral("content://docs/broken"))),
            QStringLiteral("Permission denial"))
      << "a platform failure keeps its text";
  // The helper above compares only the message, so the exception type is checked separately here.
  bool stateError = false;
  try {
    test::await(worker->request(SafOperation::open, 3, uri));
  } catch (const StateError&) {
    stateError = true;
  }
  EXPECT_TRUE(stateError);
  // All ten bytes arrive in one chunk, so no chunk was lost to the refused read and the default
  // chunk size is at least ten.
  EXPECT_EQ(test::await(worker->request(SafOperation::read, 1)).bytes, QByteArray("0123456789"))
      << "the owner's session survived the refusals";
}

TEST_F(SafWorkerTest, DisposeClosesTheOpenSessionEndsTheWorkerAndRefusesLaterRequests) {
  // The session is left open on purpose, so that dispose() has a stream to close.
  test::await(worker->request(SafOperation::open, 1, QStringLiteral("content://docs/report.pdf")));
  test::await(worker->dispose());
  EXPECT_TRUE(worker->hasExited());
  EXPECT_TRUE(documents->open.empty()) << "the stream was given back";
  EXPECT_EQ(responseError(worker->request(SafOperation::length)), QStringLiteral("SAF worker has been disposed"));
  // A second dispose() must finish without failing or hanging.
  test::await(worker->dispose());
}

TEST_F(SafWorkerTest, StrayMessagesFailPendingRequestsAndUnknownRepliesAreIgnored) {
  // No request carries the id 999, so this reply has to be dropped without completing the request
  // that follows.
  worker->receivePort()->post(QVariant::fromValue(SafReply{999, SafResponse{}}));
  EXPECT_EQ(test::await(worker->request(SafOperation::length, 0, QStringLiteral("content://docs/report.pdf"))).length,
            10);

  // A request whose reply is overtaken by a message that is no protocol message.
  QCoro::Task<SafResponse> pending = worker->request(SafOperation::length, 0, QStringLiteral("content://docs/report.pdf"));
  // An int carries no request id, so it cannot be matched to one request and what is pending
  // fails. The true reply may still arrive later; by then its id is unknown, and the next request
  // must get its own answer.
  worker->receivePort()->deliver(QVariant(42));
  EXPECT_EQ(responseError(std::move(pending)), QStringLiteral("Invalid SAF worker response"));
  EXPECT_EQ(test::await(worker->request(SafOperation::length, 0, QStringLiteral("content://docs/report.pdf"))).length,
            10)
      << "the worker still serves";
}

TEST_F(SafWorkerTest, AnExitNoticeFailsWhatIsPendingAndEveryLaterRequest) {
  QCoro::Task<SafResponse> pending = worker->request(SafOperation::length, 0, QStringLiteral("content://docs/report.pdf"));
  // An empty QVariant is the exit notice. Unlike the stray 42 above, it is final: later requests
  // are refused as well.
  worker->receivePort()->deliver(QVariant());
  EXPECT_EQ(responseError(std::move(pending)), QStringLiteral("SAF worker exited"));
  EXPECT_EQ(responseError(worker->request(SafOperation::length)), QStringLiteral("SAF worker has exited"));
}

class SafReaderTest : public ::testing::Test {
 protected:
  void TearDown() override { test::drainEvents(); }

  // Counts how often the reader asks for a worker, which shows that none is started before it is
  // needed and that later jobs share the first.
  AndroidSafReader::WorkerFactory countingFactory() {
    return [this]() -> QCoro::Task<std::shared_ptr<AndroidSafWorker>> {
      ++workersStarted;
      co_return co_await BackgroundSafWorker::create(documents);
    };
  }

  std::shared_ptr<FakeDocuments> documents = [] {
    auto made = std::make_shared<FakeDocuments>();
    made->documents[QStringLiteral("content://a")] = QByteArray("alpha");
    made->documents[QStringLiteral("content://b")] = QByteArray("beta");
    return made;
  }();
  int workersStarted = 0;
};

TEST_F(SafReaderTest, DisposingAReaderThatReadNothingFinishesAtOnceWithoutAWorker) {
  AndroidSafReader reader(countingFactory());
  // With no worker started there is nothing to wait for, so the future is ready without running
  // the event loop.
  const async::SharedFuture<void> disposed = reader.dispose();
  EXPECT_TRUE(disposed.isReady());
  EXPECT_TRUE(reader.dispose() == disposed) << "every call gets the first call's future";
  EXPECT_EQ(workersStarted, 0);
  EXPECT_FALSE(reader.hasStartedWorker());
  EXPECT_EQ(failureOf(reader.open(QStringLiteral("content://a"))), QStringLiteral("SAF reader has been disposed"));
}

TEST_F(SafReaderTest, JobsTakeTurnsOnOneWorkerAndDisposeCancelsTheWaitingOne) {
  AndroidSafReader reader(countingFactory());
  EXPECT_EQ(test::await(reader.length(QStringLiteral("content://b"))), 4);
  // Chunk size 3 splits "alpha" into "alp" and "ha", followed by the empty chunk that ends the
  // document.
  const std::shared_ptr<SafReadJob> first = test::await(reader.open(QStringLiteral("content://a"), 3));
  QCoro::Task<std::shared_ptr<SafReadJob>> second = reader.open(QStringLiteral("content://b"));
  // Draining gives the second job every chance to reach the platform, so a single open call means
  // it is really being held back.
  test::drainEvents();
  EXPECT_EQ(documents->callsSeen().filter(QStringLiteral("open")).size(), 1) << "the second job waits its turn";

  EXPECT_EQ(test::await(reader.read(first)), QByteArray("alp"));
  EXPECT_EQ(test::await(reader.read(first)), QByteArray("ha"));
  EXPECT_EQ(test::await(reader.read(first)), QByteArray());
  // Closing the first job, not reaching its end, is what lets the second one open.
  test::await(staging_test::awaitFuture(reader.close(first)));
  const std::shared_ptr<SafReadJob> secondJob = test::await(std::move(second));
  EXPECT_EQ(test::await(reader.read(secondJob)), QByteArray("beta"));

  // secondJob is still open, so this third job has to wait. dispose() must therefore handle both
  // at once: cancel the waiting job and close the stream of the open one.
  QCoro::Task<std::shared_ptr<SafReadJob>> third = reader.open(QStringLiteral("content://a"));
  test::await(staging_test::awaitFuture(reader.dispose()));
  EXPECT_EQ(failureOf(std::move(third)), QStringLiteral("SAF read job cancelled"));
  EXPECT_TRUE(documents->open.empty()) << "dispose closed the open job";
  EXPECT_EQ(workersStarted, 1);
}

TEST(SafDesktopReaderTest, TheDesktopWorkerRefusesEveryContentUri) {
  // Built without a factory, so the reader uses its default worker, which on the desktop fails at
  // open().
  AndroidSafReader reader;
  EXPECT_EQ(failureOf(reader.open(QStringLiteral("content://media/external/images/1"))),
            QStringLiteral("Content URIs cannot be read on this platform"));
  test::await(staging_test::awaitFuture(reader.dispose()));
  test::drainEvents();
}

TEST(PlatformMediaLibraryTest, TheDesktopLibraryDeniesAccessAndListsNothing) {
  PlatformMediaLibrary library;
  EXPECT_FALSE(test::await(library.requestAccess()));
  EXPECT_TRUE(test::await(library.loadPage(0)).isEmpty());
  EXPECT_TRUE(test::await(library.loadThumbnail(LibraryMedia{QStringLiteral("any")})).isEmpty());
  // No import is running, so this just has to return.
  library.cancelImports();
}

}  // namespace
}  // namespace velmo::chats
