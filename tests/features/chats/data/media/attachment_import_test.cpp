/*
 * Drives attachment imports through in-memory inputs and checks what reaches the store, which
 * error comes out and what is released. The fixture joins one importer, one cancellation token and
 * one list of stored drafts, so state carries over between imports of the same test. A selection
 * passes through length check, reading, draft building and storing, then release of its inputs and
 * of itself. Later tests leave the fixture: one drives the error collector directly, two drive the
 * queue that reads selections in parallel but imports them in order.
 */
#include "core/async/yield.h"
#include "features/chats/data/media/attachment_importer.h"
#include "media_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace velmo::chats {
namespace {

using media_test::errorOf;
using media_test::failureOf;
using media_test::FakeInput;
using media_test::messagesOf;
using media_test::writeFile;

// 25 MiB, as 25 * 1024 * 1024 = 26,214,400. It has to equal the default byte limit of
// AttachmentImportLimits, because the importers here are built with those defaults.
constexpr qint64 kLimit = 26'214'400;

// Plays the draft-building step and hands name and bytes through untouched, so a stored draft
// shows exactly what the importer passed on. The metadata is ignored.
QCoro::Task<AttachmentDraft> plainDraft(QString name, QByteArray bytes, AttachmentInputMetadata) {
  AttachmentDraft draft;
  draft.name = std::move(name);
  draft.bytes = std::move(bytes);
  co_return draft;
}

class AttachmentImportTest : public ::testing::Test {
 protected:
  // Runs what is still queued in the event loop while the fixture's members exist, since the store
  // callback writes to them through `this`.
  void TearDown() override { test::drainEvents(); }

  StoreAttachmentDraft storeInto() {
    return [this](AttachmentDraft draft) -> QCoro::Task<void> {
      stored.append(draft);
      co_return;
    };
  }
  // Every import of a test shares `cancellation`: once it is cancelled, all later imports of that
  // test start out cancelled.
  QCoro::Task<void> import(QList<AttachmentInputPtr> inputs, AttachmentSelection::Release onRelease = {}) {
    return importer.importPreparedSelection(AttachmentSelection(std::move(inputs), std::move(onRelease)), cancellation,
                                            storeInto());
  }
  // The kind and the cause's message of the import error ("no error" without one).
  QString outcomeOf(QCoro::Task<void> task) {
    // Only AttachmentImportException is turned into text. An exception of another type escapes and
    // fails the test, so this also checks that the importer wraps its errors.
    try {
      test::await(std::move(task));
    } catch (const AttachmentImportException& error) {
      return QString::fromLatin1(attachmentImportFailureName(error.kind())) + QStringLiteral(": ") +
             errorMessageOf(error.cause());
    }
    return QStringLiteral("no error");
  }

  AttachmentImporter importer{AttachmentImportLimits{}, plainDraft};
  AttachmentImportCancellation cancellation;
  QList<AttachmentDraft> stored;
};

TEST_F(AttachmentImportTest, A25MiBFilePassesAndOneByteMoreFailsBeforeReading) {
  QTemporaryDir dir;
  const QString largest = writeFile(dir.filePath(QStringLiteral("largest.bin")), QByteArray(kLimit, 'a'));
  test::await(import({std::make_shared<FileAttachmentInput>(largest, QStringLiteral("largest.bin"))}));
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.front().bytes.size(), kLimit);

  // Both lengths are known up front and rejected from the number alone: 26,214,401 is one over the
  // limit and 0 counts as invalid. No chunks are queued because none should be asked for.
  for (const qint64 length : {kLimit + 1, qint64(0)}) {
    SCOPED_TRACE(length);
    auto input = std::make_shared<FakeInput>(QStringLiteral("big.bin"), length);
    EXPECT_EQ(outcomeOf(import({input})), QStringLiteral("limit: Invalid attachment size"));
    EXPECT_EQ(input->opened, 0) << "not a byte was read";
    EXPECT_EQ(input->releases, 1);
  }
}

TEST_F(AttachmentImportTest, UnknownLengthsAreCountedChunkByChunk) {
  auto tooMuch = std::make_shared<FakeInput>(QStringLiteral("stream"), std::nullopt);
  // The first chunk fills the limit exactly and is still allowed; the single 'y' brings the total
  // to 26,214,401 and fails. The 'z' chunk must stay unread.
  tooMuch->queue({QByteArray(kLimit, 'x'), QByteArray(1, 'y'), QByteArray(10, 'z')});
  EXPECT_EQ(outcomeOf(import({tooMuch})), QStringLiteral("limit: Attachment exceeds its byte limit"));
  EXPECT_EQ(tooMuch->limitAsked, kLimit);
  EXPECT_EQ(tooMuch->chunksAsked, 2) << "it stops at the chunk that broke the limit";
  EXPECT_EQ(tooMuch->closes, 1);

  auto empty = std::make_shared<FakeInput>(QStringLiteral("stream"), std::nullopt);
  // std::nullopt marks the end of a stream. Arriving first, it leaves a total of 0 bytes, which
  // only now can be known, hence a different message than for a declared length of 0.
  empty->queue({std::nullopt});
  EXPECT_EQ(outcomeOf(import({empty})), QStringLiteral("limit: Attachment must not be empty"));

  auto exact = std::make_shared<FakeInput>(QStringLiteral("stream"), std::nullopt);
  // 26,214,399 + 1 bytes land exactly on the limit, so the importer has to go on and ask for the
  // end marker before it accepts the content.
  exact->queue({QByteArray(kLimit - 1, 'x'), QByteArray(1, 'y'), std::nullopt});
  test::await(import({exact}));
  // One draft in the list also shows that the two failed imports above stored nothing.
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.front().bytes.size(), kLimit);
  EXPECT_TRUE(stored.isEmpty() || stored.front().bytes.endsWith('y'));
}

TEST_F(AttachmentImportTest, TheFirstFailureStopsTheSelectionWhichIsReleasedOnce) {
  auto first = std::make_shared<FakeInput>(QStringLiteral("first"), 2);
  first->queue({QByteArray("ok"), std::nullopt});
  auto second = std::make_shared<FakeInput>(QStringLiteral("second"), kLimit + 1);
  auto third = std::make_shared<FakeInput>(QStringLiteral("third"), 2);
  int selectionReleases = 0;
  const auto release = [&]() -> QCoro::Task<void> {
    ++selectionReleases;
    co_return;
  };
  // The second input fails on its declared length, so the run ends there: the first is already
  // stored and the third is not opened.
  EXPECT_EQ(outcomeOf(import({first, second, third}, release)), QStringLiteral("limit: Invalid attachment size"));
  ASSERT_EQ(stored.size(), 1) << "the first stays staged";
  EXPECT_EQ(stored.front().name, QStringLiteral("first"));
  EXPECT_EQ(third->opened, 0);
  // Releasing is independent of reading: the third input is released although the import never got
  // to it.
  EXPECT_EQ(first->releases + second->releases + third->releases, 3);
  EXPECT_EQ(selectionReleases, 1);
}

TEST_F(AttachmentImportTest, CancellingDuringAReadEndsItAtOnceAndQuietly) {
  auto slow = std::make_shared<FakeInput>(QStringLiteral("slow"), std::nullopt);
  // A QCoro::Task starts running when it is created, so the import proceeds while the test turns
  // the event loop and is awaited only at the end.
  QCoro::Task<void> importing = import({slow});
  ASSERT_TRUE(test::processUntil([&] { return slow->current && slow->current->waiting; }));
  slow->give(QByteArray(64 * 1024, 'x'));
  // A second request proves that the first 64 KiB were taken in. The cancellation therefore hits
  // an import that already holds data, and that data must not become a draft.
  ASSERT_TRUE(test::processUntil([&] { return slow->chunksAsked == 2; }));
  cancellation.cancel();  // the second chunk never comes: the close ends the wait
  EXPECT_EQ(outcomeOf(std::move(importing)), QStringLiteral("no error"));
  EXPECT_TRUE(stored.isEmpty());
  EXPECT_EQ(slow->closes, 1);
  EXPECT_EQ(slow->releases, 1);

  // Later imports of a cancelled session stop at their first check, still releasing.
  auto later = std::make_shared<FakeInput>(QStringLiteral("later"), 2);
  EXPECT_EQ(outcomeOf(import({later})), QStringLiteral("no error"));
  EXPECT_EQ(later->opened, 0);
  EXPECT_EQ(later->releases, 1);
}

TEST_F(AttachmentImportTest, NamesAreMadeSafeAndTheInputsOwnNameMayBeOverridden) {
  // Each separator or control character becomes one underscore, so the length stays the same:
  // three control characters give "___". Only an empty name is replaced by a word.
  EXPECT_EQ(AttachmentImporter::safeAttachmentName(QStringLiteral("a/b\\c")), QStringLiteral("a_b_c"));
  EXPECT_EQ(AttachmentImporter::safeAttachmentName(QStringLiteral("\x01\n\x1f")), QStringLiteral("___"));
  EXPECT_EQ(AttachmentImporter::safeAttachmentName(QString()), QStringLiteral("attachment"));

  auto named = std::make_shared<FakeInput>(QStringLiteral("own/name"), 1);
  named->queue({QByteArray("x"), std::nullopt});
  // The name in the metadata takes precedence over the input's own, and it goes through the same
  // replacement: "shown\name" is stored as "shown_name", not "own_name".
  named->meta.name = QStringLiteral("shown\\name");
  auto unnamed = std::make_shared<FakeInput>(QString(), 1);
  unnamed->queue({QByteArray("y"), std::nullopt});
  test::await(import({named, unnamed}));
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0].name, QStringLiteral("shown_name"));
  EXPECT_EQ(stored[1].name, QStringLiteral("attachment"));
}

TEST_F(AttachmentImportTest, CleanupFailuresTravelWithTheMainErrorOrAlone) {
  auto big = std::make_shared<FakeInput>(QStringLiteral("big"), kLimit + 1);
  big->releaseFailure = QStringLiteral("input kept");
  const auto failingRelease = []() -> QCoro::Task<void> {
    // The co_return after the throw makes this lambda a coroutine. The error is then held in the
    // task and appears when it is awaited, not when the lambda is called.
    throw FileSystemError(QStringLiteral("folder kept"));
    co_return;
  };
  try {
    test::await(import({big}, failingRelease));
    ADD_FAILURE() << "no error";
  } catch (const AttachmentImportException& error) {
    EXPECT_EQ(error.kind(), AttachmentImportFailure::limit);
    // The order is fixed: the inputs are released before the selection, and their failures are
    // listed in that order behind the main error.
    EXPECT_EQ(messagesOf(error.cleanupFailures()), QStringLiteral("input kept,folder kept"));
  }

  // Only the release failed.
  auto fine = std::make_shared<FakeInput>(QStringLiteral("fine"), 1);
  fine->queue({QByteArray("x"), std::nullopt});
  fine->releaseFailure = QStringLiteral("input kept");
  // The draft was imported, yet the call still fails. Without a main error, the clean-up failure
  // itself becomes the cause and the kind is cleanup.
  EXPECT_EQ(outcomeOf(import({fine})), QStringLiteral("cleanup: input kept"));

  // Cancelled while its stream would not close: only the clean-up failure is reported.
  auto stuck = std::make_shared<FakeInput>(QStringLiteral("stuck"), std::nullopt);
  stuck->closeFailure = QStringLiteral("stream kept");
  QCoro::Task<void> importing = import({stuck});
  ASSERT_TRUE(test::processUntil([&] { return stuck->current && stuck->current->waiting; }));
  // Stays last in this test, because the shared token cannot serve another import that is expected
  // to run.
  cancellation.cancel();
  EXPECT_EQ(outcomeOf(std::move(importing)), QStringLiteral("cleanup: stream kept"));
}

TEST(AttachmentImportErrors, ThrowWhatWasCollectedAccordingToTheCancellation) {
  const std::exception_ptr plain = errorOf(QStringLiteral("disk"));
  const std::exception_ptr cleanup = errorOf(QStringLiteral("left"));
  const std::exception_ptr withCleanup = std::make_exception_ptr(
      AttachmentImportException(AttachmentImportFailure::limit, errorOf(QStringLiteral("big")), {cleanup}));
  // Writes an outcome as kind, cause, a plus sign and the remaining clean-up failures, such as
  // "read disk+left". Nothing after the plus means no further failures, and "quiet" means nothing
  // was thrown.
  const auto outcome = [](const AttachmentImportErrors& errors, bool cancelled) -> QString {
    try {
      errors.throwIfFailed(cancelled);
    } catch (const AttachmentImportException& error) {
      return QString::fromLatin1(attachmentImportFailureName(error.kind())) + QLatin1Char(' ') +
             errorMessageOf(error.cause()) + QLatin1Char('+') + messagesOf(error.cleanupFailure());
    }
    return QStringLiteral("quiet");
  };

  AttachmentImportErrors none;
  EXPECT_EQ(outcome(none, false), QStringLiteral("quiet"));
  AttachmentImportErrors failed;
  failed.recordFailure(plain);
  // An ordinary exception is given the kind read; one that is already an import exception keeps
  // its own, as `limited` shows below.
  EXPECT_EQ(outcome(failed, false), QStringLiteral("read disk+"));
  EXPECT_EQ(outcome(failed, true), QStringLiteral("quiet"));
  failed.recordCleanupFailure(cleanup);
  EXPECT_EQ(outcome(failed, false), QStringLiteral("read disk+left"));
  // A cancellation drops the main error "disk" but not what was left behind. The first clean-up
  // failure moves up to be the cause, so nothing follows the plus.
  EXPECT_EQ(outcome(failed, true), QStringLiteral("cleanup left+"));
  AttachmentImportErrors limited;
  limited.recordFailure(withCleanup);
  limited.recordCleanupFailure(errorOf(QStringLiteral("more")));
  // The failures carried inside the recorded exception come first, then those recorded separately:
  // "left", then "more". When cancelled, "big" is dropped and "left" takes its place.
  EXPECT_EQ(outcome(limited, false), QStringLiteral("limit big+left,more"));
  EXPECT_EQ(outcome(limited, true), QStringLiteral("cleanup left+more"));
}

TEST(AttachmentPreparationImporter, ReadsStartAtOnceAndImportOneAfterAnother) {
  std::vector<int> pendingSeen;
  QStringList log;
  auto importer = std::make_shared<const AttachmentImporter>(AttachmentImportLimits{}, plainDraft);
  // Declared before it is assigned so that the callback can capture it. The capture is by
  // reference, which gives the current pointer at each call and does not make the queue own
  // itself.
  std::shared_ptr<AttachmentPreparationImporter> queue;
  queue = std::make_shared<AttachmentPreparationImporter>(
      importer, [&] { pendingSeen.push_back(queue->pending()); },
      [&](AttachmentDraft draft) -> QCoro::Task<void> {
        log << QStringLiteral("store ") + draft.name;
        co_return;
      });

  std::vector<async::SharedPromise<AttachmentSelection>> reads(2);
  auto readNumber = [&](int i) -> ReadAttachmentSelection {
    // `i` is copied because the parameter of readNumber is gone by the time the read runs; the log
    // and the promises are shared by reference.
    return [&, i]() -> QCoro::Task<AttachmentSelection> {
      log << QStringLiteral("read %1").arg(i);
      const async::SharedFuture<AttachmentSelection> answer = reads[size_t(i)].future();
      co_return co_await answer;
    };
  };
  QCoro::Task<bool> first = queue->capture(readNumber(0));
  QCoro::Task<bool> second = queue->capture(readNumber(1));
  EXPECT_EQ(log, (QStringList{QStringLiteral("read 0"), QStringLiteral("read 1")})) << "both reads run at once";

  auto one = std::make_shared<FakeInput>(QStringLiteral("one"), 1);
  one->queue({QByteArray("1"), std::nullopt});
  auto two = std::make_shared<FakeInput>(QStringLiteral("two"), 1);
  two->queue({QByteArray("2"), std::nullopt});
  reads[1].setValue(AttachmentSelection({two}, {}));  // the later read answers first
  test::drainEvents();
  EXPECT_EQ(log.size(), 2) << "its import waits for the earlier one";
  reads[0].setValue(AttachmentSelection({one}, {}));
  EXPECT_TRUE(test::await(std::move(first)));
  EXPECT_TRUE(test::await(std::move(second)));
  EXPECT_EQ(log.mid(2), (QStringList{QStringLiteral("store one"), QStringLiteral("store two")}));
  // Two captures raise the count to 1 and 2, then each finished import lowers it: 1, then 0. The
  // callback runs on every change and sees the new value.
  EXPECT_EQ(pendingSeen, (std::vector<int>{1, 2, 1, 0}));
  EXPECT_TRUE(queue->tail().isReady());

  // An empty selection answers false.
  EXPECT_FALSE(test::await(queue->capture([]() -> QCoro::Task<AttachmentSelection> { co_return AttachmentSelection(); })));
}

TEST(AttachmentPreparationImporter, AReadThatFailsAfterTheCancellationAnswersFalse) {
  auto importer = std::make_shared<const AttachmentImporter>(AttachmentImportLimits{}, plainDraft);
  AttachmentPreparationImporter queue(importer, {}, [](AttachmentDraft) -> QCoro::Task<void> { co_return; });
  const auto failingRead = [](std::exception_ptr error) -> ReadAttachmentSelection {
    return [error]() -> QCoro::Task<AttachmentSelection> {
      // Delays the failure to a later turn of the event loop, which lets a caller cancel the queue
      // after capture() has returned but before the read fails.
      co_await async::yieldOnce();
      std::rethrow_exception(error);
    };
  };
  EXPECT_EQ(failureOf(queue.capture(failingRead(errorOf(QStringLiteral("no dialog"))))), QStringLiteral("no dialog"));

  QCoro::Task<bool> late = queue.capture(failingRead(errorOf(QStringLiteral("no dialog"))));
  // Comes after capture() on purpose: the read is already under way when the queue is cancelled,
  // and its error is then answered with false instead of being thrown.
  queue.cancel();
  EXPECT_FALSE(test::await(std::move(late)));

  // Unless clean-up failed on the way.
  const auto leftBehind = std::make_exception_ptr(AttachmentImportException(
      AttachmentImportFailure::read, errorOf(QStringLiteral("no image")), {errorOf(QStringLiteral("file kept"))}));
  // The queue is still cancelled here, so the main error "no image" is dropped, while "file kept"
  // is reported as an error of kind cleanup.
  EXPECT_EQ(failureOf(queue.capture(failingRead(leftBehind))),
            QStringLiteral("Attachment import AttachmentImportFailure.cleanup: file kept"));
}

}  // namespace
}  // namespace velmo::chats
