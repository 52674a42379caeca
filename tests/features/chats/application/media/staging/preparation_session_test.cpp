/*
 * Checks one preparation session from picking to closing: a request goes to the fake sources, the
 * test answers it with inputs, the importer reads them, the store keeps the drafts and the session
 * lists them as staged items. The tests stop this path at chosen points, by holding back input
 * bytes or store gates, and then cancel, send, close or destroy the session. Results are read from
 * the items, the list model, the store's records and two counters that the fixture shares between
 * its sessions. Request indexes run on through a test, so an answer has to name the right one.
 */
#include "features/chats/application/media/staging/attachment_preparation_session.h"
#include "staging_test_support.h"

#include <QRegularExpression>

namespace velmo::chats {
namespace {

using namespace staging_test;

// The refusal of runSend, whether an import is pending, another send runs or the session is
// closed.
const QString kUnavailable = QStringLiteral("Attachment preview is unavailable for sending");

QCoro::Task<void> succeed() { co_return; }

class PreparationSessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeAttachmentStore> store = std::make_shared<FakeAttachmentStore>();
  std::shared_ptr<FakeSources> sources = std::make_shared<FakeSources>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 10, 12));
  int closedCalls = 0;
  int notifications = 0;
  // Declared last because makeSession() hands over the store, sources and clock, which must be
  // initialised first, and its callbacks write to the two counters.
  std::unique_ptr<AttachmentPreparationSession> session = makeSession();

  // Order matters: suspended imports and releases are let go before the session is destroyed, and
  // the drain then runs its closing work while the fixture, which the callbacks capture, still
  // exists.
  void TearDown() override {
    sources->answerRemaining();
    store->gates.openAll();
    session.reset();
    test::drainEvents();
  }

  std::unique_ptr<AttachmentPreparationSession> makeSession() {
    auto made = std::make_unique<AttachmentPreparationSession>(store, sources, sources, namingImporter(), clock,
                                                               [this] { ++closedCalls; });
    QObject::connect(made.get(), &AttachmentPreparationSession::changed, [this] { ++notifications; });
    return made;
  }

  // Picks the named files and waits until they are staged.
  void stage(const QStringList& names, AttachmentPreparationSession* into = nullptr) {
    QCoro::Task<bool> pick = (into ? into : session.get())->chooseFiles();
    sources->answer(sources->requests() - 1, readySelection(names));
    ASSERT_TRUE(test::await(std::move(pick)));
  }

  QStringList modelNames() const {
    QStringList names;
    const StagedAttachmentListModel* model = session->stagedItems();
    for (int row = 0; row < model->rowCount(); ++row) {
      names << model->data(model->index(row), StagedAttachmentListModel::NameRole).toString();
    }
    return names;
  }
};

TEST_F(PreparationSessionTest, FilesPickedWhileAPasteImportsAreStagedAfterItAndSendingWaitsForBoth) {
  // No bytes are queued, so the read hangs until give() is called; the size 5 matches the "12345"
  // handed over later.
  auto pasted = std::make_shared<FakeInput>(QStringLiteral("pasted.png"), 5);
  QCoro::Task<bool> paste = session->appendClipboard();
  sources->answer(0, selectionOf({pasted}));
  test::drainEvents();
  ASSERT_EQ(pasted->opened, 1) << "the paste is being read";

  QCoro::Task<bool> pick = session->chooseFiles(AttachmentPickFilter::visual);
  EXPECT_EQ(sources->calls, (QStringList{QStringLiteral("paste"), QStringLiteral("pick")}))
      << "the dialog opens while the paste still imports";
  EXPECT_EQ(sources->filters, std::vector<AttachmentPickFilter>{AttachmentPickFilter::visual});
  EXPECT_EQ(session->pendingImports(), 2);
  sources->answer(1, readySelection({QStringLiteral("one.jpg"), QStringLiteral("two.jpg")}));
  test::drainEvents();
  EXPECT_TRUE(store->storedNames.isEmpty()) << "the picked files wait for the paste";

  bool sent = false;
  auto action = [&sent]() -> QCoro::Task<void> {
    sent = true;
    co_return;
  };
  // Both imports are pending here. After the paste ends the second try is still refused because of
  // the pick, and sent stays false, as a refused send does not call its action.
  EXPECT_EQ(failureOf(session->runSend(action)), kUnavailable);

  pasted->give(QByteArray("12345"));
  test::drainEvents();
  pasted->give(std::nullopt);
  EXPECT_TRUE(test::await(std::move(paste)));
  EXPECT_EQ(failureOf(session->runSend(action)), kUnavailable) << "the picked files still import";
  EXPECT_TRUE(test::await(std::move(pick)));

  const QStringList order{QStringLiteral("pasted.png"), QStringLiteral("one.jpg"), QStringLiteral("two.jpg")};
  EXPECT_EQ(namesOf(session->items()), order);
  EXPECT_EQ(modelNames(), order);
  EXPECT_EQ(session->pendingImports(), 0);
  EXPECT_FALSE(sent);
  test::await(session->runSend(action));
  EXPECT_TRUE(sent);

  // A pick that chose nothing answers false and stages nothing.
  QCoro::Task<bool> none = session->chooseFiles();
  sources->answer(2, AttachmentSelection());
  EXPECT_FALSE(test::await(std::move(none)));
  EXPECT_EQ(session->items().size(), 3);
}

TEST_F(PreparationSessionTest, MovesAndRemovalsReorderNotifyAndRelease) {
  stage({QStringLiteral("A.png"), QStringLiteral("B.png"), QStringLiteral("C.png")});
  const QList<StagedAttachment> staged = session->items();
  notifications = 0;

  // The second index is the place in the resulting list: A, B, C becomes B, C, A. With three items
  // the last valid target is 2, hence the error for 3 below.
  session->move(0, 2);
  EXPECT_EQ(namesOf(session->items()),
            (QStringList{QStringLiteral("B.png"), QStringLiteral("C.png"), QStringLiteral("A.png")}));
  EXPECT_EQ(modelNames(), namesOf(session->items()));
  EXPECT_EQ(notifications, 1);
  session->move(1, 1);
  EXPECT_EQ(notifications, 1) << "a move to the same place changes nothing";
  EXPECT_THROW(session->move(0, 3), ArgumentError);

  test::await(session->remove(QStringLiteral("media-0-0")));
  EXPECT_EQ(notifications, 1) << "an id that is not staged does nothing";
  EXPECT_TRUE(store->releaseCalls.isEmpty());

  // The copy in staged dates from before the move, so its entry 2 is C.png, now in row 1; removal
  // goes by id and not by position.
  test::await(session->remove(staged[2].id));
  EXPECT_EQ(namesOf(session->items()), (QStringList{QStringLiteral("B.png"), QStringLiteral("A.png")}));
  EXPECT_EQ(notifications, 2);
  ASSERT_EQ(store->released.size(), 1);
  EXPECT_EQ(store->released[0], staged[2].attachment) << "the very object the store returned";
}

TEST_F(PreparationSessionTest, FileModeKeepsIdsAndAttachmentsAndAppliesToLaterImports) {
  stage({QStringLiteral("photo.png"), QStringLiteral("clip.mp4"), QStringLiteral("notes.pdf")});
  const QList<StagedAttachment> before = session->items();
  notifications = 0;

  // One switch over three items gives one notification, and the mode is kept by the session, which
  // is why later.png arrives as a file.
  session->setFileMode(true);
  const QList<StagedAttachment> after = session->items();
  ASSERT_EQ(after.size(), 3);
  for (qsizetype i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].id, before[i].id);
    EXPECT_EQ(after[i].attachment, before[i].attachment);
    EXPECT_TRUE(after[i].asFile);
    EXPECT_TRUE(session->stagedItems()->data(session->stagedItems()->index(int(i)), StagedAttachmentListModel::AsFileRole)
                    .toBool());
  }
  EXPECT_EQ(notifications, 1);

  stage({QStringLiteral("later.png")});
  EXPECT_TRUE(session->items().last().asFile);
  session->setFileMode(false);
  for (const StagedAttachment& item : session->items()) EXPECT_FALSE(item.asFile);
}

TEST_F(PreparationSessionTest, IdsMadeWithinOneMicrosecondStayDistinctAcrossSessions) {
  std::unique_ptr<AttachmentPreparationSession> other = makeSession();
  stage({QStringLiteral("a.png"), QStringLiteral("b.png")});
  // The second session stages after the first, so the joined ids are in order of creation and
  // their numbers have to rise across the two sessions.
  stage({QStringLiteral("c.png"), QStringLiteral("d.png")}, other.get());
  const QStringList ids = idsOf(session->items()) + idsOf(other->items());
  test::await(awaitFuture(other->close()));

  const QRegularExpression shape(QStringLiteral("^media-(\\d+)-(\\d+)$"));
  QSet<QString> distinct;
  // Starting at 0 with a strict comparison also demands that the first number is at least 1. Gaps
  // would pass, since the numbers need to rise but not to be consecutive.
  qint64 previousNumber = 0;
  for (const QString& id : ids) {
    const QRegularExpressionMatch match = shape.match(id);
    ASSERT_TRUE(match.hasMatch()) << id.toStdString();
    EXPECT_GE(match.captured(1).toLongLong(), clock->now().microsecondsSinceEpoch());
    EXPECT_GT(match.captured(2).toLongLong(), previousNumber) << "one running number for the process";
    previousNumber = match.captured(2).toLongLong();
    distinct.insert(id);
  }
  EXPECT_EQ(distinct.size(), 4);
}

TEST_F(PreparationSessionTest, CancellingMidReadThenClosingReleasesEverythingOnce) {
  stage({QStringLiteral("kept.png"), QStringLiteral("kept.pdf")});
  const QList<StagedAttachment> staged = session->items();

  int selectionReleases = 0;
  // Far more bytes are announced than are given, so the import cannot finish: the first chunk
  // request gets 64 KiB and the second, the one counted below, stays open.
  auto large = std::make_shared<FakeInput>(QStringLiteral("large.mp4"), 20'000'000);
  QCoro::Task<bool> pick = session->chooseFiles();
  sources->answer(1, selectionOf({large}, &selectionReleases));
  test::drainEvents();
  large->give(QByteArray(64 * 1024, 'v'));
  test::drainEvents();
  ASSERT_EQ(large->chunksAsked, 2) << "the read is under way";
  notifications = 0;

  session->cancel();
  EXPECT_TRUE(session->isCancelled());
  EXPECT_EQ(notifications, 1);
  session->cancel();
  EXPECT_EQ(notifications, 1) << "once";
  // The pick held a file, whose import ended quietly.
  EXPECT_TRUE(test::await(std::move(pick)));
  EXPECT_EQ(notifications, 2) << "the import's end is announced";
  const async::SharedFuture<void> closed = session->close();
  EXPECT_TRUE(session->close() == closed) << "every close is the first one";
  test::await(awaitFuture(closed));

  EXPECT_EQ(large->closes, 1) << "the read stopped";
  EXPECT_EQ(selectionReleases, 1);
  EXPECT_FALSE(store->storedNames.contains(QStringLiteral("large.mp4")));
  EXPECT_EQ(store->releaseCalls.size(), 2);
  // Releases follow the staging order, and the partly read video is missing because it never
  // became a stored draft.
  EXPECT_EQ(store->released, (QList<MessageAttachmentPtr>{staged[0].attachment, staged[1].attachment}));
  EXPECT_TRUE(session->items().isEmpty());
  EXPECT_EQ(closedCalls, 1);
  EXPECT_EQ(notifications, 2) << "emptying the list on close is not announced";

  // Closed: nothing more is picked, changed or sent.
  EXPECT_FALSE(test::await(session->chooseFiles()));
  EXPECT_FALSE(test::await(session->appendClipboard()));
  EXPECT_EQ(sources->requests(), 2U);
  EXPECT_EQ(failureOf(session->runSend(succeed)), kUnavailable);
}

TEST_F(PreparationSessionTest, ADraftStoredAfterTheCancellationIsReleasedInsteadOfStaged) {
  store->holdStores = true;
  QCoro::Task<bool> pick = session->chooseFiles();
  sources->answer(0, readySelection({QStringLiteral("late.png")}));
  // A waiting gate means store() has been entered but has not returned, so the cancellation falls
  // between the two and the attachment comes back to a session that no longer stages it.
  ASSERT_TRUE(test::processUntil([&] { return store->gates.waiting() == 1; }));
  session->cancel();
  store->gates.openAll();
  test::await(std::move(pick));
  EXPECT_TRUE(session->items().isEmpty());
  EXPECT_EQ(store->namesOf(store->released), QStringList{QStringLiteral("late.png")});
  test::await(awaitFuture(session->close()));
  EXPECT_EQ(store->releaseCalls.size(), 1) << "not released a second time";
}

TEST_F(PreparationSessionTest, ASendRefusesChangesIsNotAnnouncedAndMayFailAndRunAgain) {
  stage({QStringLiteral("A.png"), QStringLiteral("B.png")});
  notifications = 0;

  async::SharedPromise<void> finish;
  // The send lasts until the test completes the promise. isSending() is true right after the call,
  // so the session marks itself without waiting for the task to be awaited.
  QCoro::Task<void> sending = session->runSend([future = finish.future()]() -> QCoro::Task<void> {
    co_await future;
  });
  EXPECT_TRUE(session->isSending());
  EXPECT_FALSE(test::await(session->chooseFiles()));
  EXPECT_EQ(sources->requests(), 1U) << "no dialog while sending";
  session->move(0, 1);
  session->setFileMode(true);
  // The id is a real one, so the untouched list comes from the running send and not from a failed
  // lookup; the three calls are ignored without an exception.
  test::await(session->remove(session->items()[0].id));
  EXPECT_EQ(namesOf(session->items()), (QStringList{QStringLiteral("A.png"), QStringLiteral("B.png")}));
  EXPECT_FALSE(session->items()[0].asFile);
  EXPECT_EQ(failureOf(session->runSend(succeed)), kUnavailable);

  finish.setException(std::make_exception_ptr(FileSystemError(QStringLiteral("Send failed"))));
  EXPECT_EQ(failureOf(std::move(sending)), QStringLiteral("Send failed"));
  EXPECT_FALSE(session->isSending());
  EXPECT_EQ(session->items().size(), 2) << "a failed send keeps the items";
  EXPECT_EQ(notifications, 0) << "sends are not announced";

  // An action that throws before it starts fails the send the same way.
  EXPECT_EQ(failureOf(session->runSend([]() -> QCoro::Task<void> { throw StateError(QStringLiteral("No plan")); })),
            QStringLiteral("No plan"));
  test::await(session->runSend(succeed));
  EXPECT_FALSE(session->isSending());
}

TEST_F(PreparationSessionTest, AReleaseThatFailsIsTriedAgainByTheClose) {
  stage({QStringLiteral("A.png"), QStringLiteral("B.png")});
  const QList<StagedAttachment> staged = session->items();
  store->failReleases = {QStringLiteral("A.png")};
  // The fake forgets the name after one failure, so remove() fails and the later release of the
  // same attachment succeeds.
  store->failReleasesOnce = true;
  EXPECT_EQ(failureOf(session->remove(staged[0].id)), QStringLiteral("Could not delete A.png"));
  EXPECT_EQ(namesOf(session->items()), QStringList{QStringLiteral("B.png")}) << "gone from the list all the same";

  test::await(awaitFuture(session->close()));
  // B.png, still listed, is released first and A.png, whose removal failed earlier, follows. The
  // empty owned set shows that nothing stored was lost.
  EXPECT_EQ(store->namesOf(store->released), (QStringList{QStringLiteral("B.png"), QStringLiteral("A.png")}));
  EXPECT_TRUE(store->owned.isEmpty());
}

TEST_F(PreparationSessionTest, ACloseThatCannotReleaseFailsWithEveryCleanupFailureAndStillCloses) {
  stage({QStringLiteral("A.png"), QStringLiteral("B.png"), QStringLiteral("C.png")});
  store->failReleases = {QStringLiteral("A.png"), QStringLiteral("C.png")};
  // Caught by hand because the kind and the separate causes are checked, not just the message.
  // Both failures are collected in staging order, and B.png between them is still released.
  try {
    test::await(awaitFuture(session->close()));
    FAIL() << "the close should fail";
  } catch (const AttachmentImportException& error) {
    EXPECT_EQ(error.kind(), AttachmentImportFailure::cleanup);
    EXPECT_EQ(media_test::messagesOf(error.cleanupFailures()),
              QStringLiteral("Could not delete A.png,Could not delete C.png"));
  }
  EXPECT_EQ(closedCalls, 1);
  EXPECT_EQ(store->namesOf(store->released), QStringList{QStringLiteral("B.png")});
}

TEST_F(PreparationSessionTest, ADisposedSessionClosesInTheBackgroundSilentlyAndReportsFailures) {
  stage({QStringLiteral("A.png")});
  store->failReleases = {QStringLiteral("A.png")};
  notifications = 0;
  // Nothing is awaited from dispose(), so the failed release has to surface as an error report;
  // the capture must be in place before the call.
  ScopedErrorCapture errors;
  session->dispose();
  EXPECT_TRUE(session->isDisposed());
  EXPECT_TRUE(session->isCancelled());
  ASSERT_TRUE(test::processUntil([&] { return closedCalls == 1; }));
  test::drainEvents();
  EXPECT_EQ(notifications, 0) << "listeners hear nothing after dispose";
  ASSERT_EQ(errors.reports().size(), 1U);
  EXPECT_EQ(errors.reports()[0].context, QStringLiteral("attachment clean-up"));

  // Destroyed while an import still reads: it closes itself and releases what the import stores.
  session = makeSession();
  auto slow = std::make_shared<FakeInput>(QStringLiteral("slow.png"), 2);
  QCoro::Task<bool> pick = session->chooseFiles();
  sources->answer(sources->requests() - 1, selectionOf({slow}));
  test::drainEvents();
  // The pick task is held by the test and outlives the session, so it has to end properly without
  // it. The bytes come after the destruction, and slow.png does not reach the store.
  session.reset();
  slow->give(QByteArray("ok"));
  test::await(std::move(pick));
  EXPECT_TRUE(test::processUntil([&] { return closedCalls == 2; }));
  EXPECT_FALSE(store->storedNames.contains(QStringLiteral("slow.png")));
}

}  // namespace
}  // namespace velmo::chats
