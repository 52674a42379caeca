/*
 * Drives an AttachmentPreviewController over a real AttachmentPreparationSession whose store,
 * sources, clipboard and clock are fakes. A test stages items through the session, starts a
 * controller coroutine, answers or fails the source request it made, and then awaits the
 * coroutine; the gap between start and answer is where the pending state can be checked. Sending
 * ends in a lambda that records the plan and can be told to throw, so plans and failSends show and
 * steer a send. The closing test leaves the controller aside and checks which import errors reach
 * the error reporter.
 */
#include "core/errors/errors.h"
#include "features/chats/application/media/staging/attachment_import_failure_report.h"
#include "features/chats/application/media/staging/staging_test_support.h"
#include "features/chats/data/media/attachment_import_errors.h"
#include "features/chats/presentation/media/preview/attachment_preview_controller.h"
#include "features/chats/presentation/media/preview/attachment_preview_layout.h"
#include "preview_test_support.h"

#include <QSignalSpy>

namespace velmo::chats::media {
namespace {

using namespace staging_test;
using preview_test::TextClipboard;

// Declaration order matters: the controller's initializer calls makeController, which reads the
// session, clipboard and clock, so those members have to stand above it.
class AttachmentPreviewControllerTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeAttachmentStore> store = std::make_shared<FakeAttachmentStore>();
  // One object fills two of the session's constructor arguments, so picks and pastes count up in
  // the same list of requests.
  std::shared_ptr<FakeSources> sources = std::make_shared<FakeSources>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 10, 12));
  std::shared_ptr<TextClipboard> clipboard = std::make_shared<TextClipboard>();
  std::unique_ptr<AttachmentPreparationSession> session = std::make_unique<AttachmentPreparationSession>(
      store, sources, sources, namingImporter(), clock, [] {});
  QList<AttachmentSendPlan> plans;
  // How many of the coming sends throw. Each failure takes one off, so 1 makes the first send fail
  // and its retry succeed.
  int failSends = 0;
  std::unique_ptr<AttachmentPreviewController> controller = makeController();

  // The controller gets a raw pointer to the session, so the session must outlive it. When a test
  // assigns the result to the controller member, the new controller is built before the old one is
  // destroyed.
  std::unique_ptr<AttachmentPreviewController> makeController(FormattedMessageText caption = {}) {
    auto send = [this](AttachmentSendPlan plan) -> QCoro::Task<void> {
      // Recorded before the throw below, so a failed attempt counts too: one failure and one retry
      // leave two plans.
      plans.append(plan);
      if (failSends > 0) {
        --failSends;
        throw FileSystemError(QStringLiteral("Disk full"));
      }
      // This keyword makes the lambda a coroutine, so the exception above is kept in the task and
      // comes out where the task is awaited, not at the call.
      co_return;
    };
    return std::make_unique<AttachmentPreviewController>(session.get(), std::move(caption), std::nullopt, send,
                                                         clipboard, clock);
  }

  // Open requests and gates are released first so that suspended coroutines can run on. The
  // controller then goes before the session it points to, and the last drain runs what both left
  // in the event loop while the fakes still live.
  void TearDown() override {
    sources->answerRemaining();
    store->gates.openAll();
    controller.reset();
    session.reset();
    test::drainEvents();
  }

  // The request is already made when chooseFiles returns its task, so the newest index, requests()
  // - 1, belongs to this pick. A failed assertion here leaves only this helper; the calling test
  // goes on.
  void stage(const QStringList& names) {
    QCoro::Task<bool> pick = session->chooseFiles();
    sources->answer(sources->requests() - 1, readySelection(names));
    ASSERT_TRUE(test::await(std::move(pick)));
  }

  static QStringList planIds(const AttachmentSendPlan& plan) {
    QStringList ids;
    for (const PreparedAttachmentMessage& message : plan.messages()) ids << message.staged.id;
    return ids;
  }
};

TEST_F(AttachmentPreviewControllerTest, APendingImportDisablesSendButNotAddOrTheOptions) {
  stage({QStringLiteral("a.png")});
  ASSERT_TRUE(controller->canSend());
  QCoro::Task<void> adding = controller->addFiles();
  EXPECT_TRUE(controller->busy());
  EXPECT_FALSE(controller->canSend());
  EXPECT_TRUE(controller->canEdit()) << "Add and the options stay";
  // Staging a.png was request 0 and this add is request 1, so requests() - 1 answers the add.
  // Until this answer the add stays pending, which is the state checked above.
  sources->answer(sources->requests() - 1, readySelection({QStringLiteral("b.png")}));
  test::await(std::move(adding));
  EXPECT_FALSE(controller->busy());
  EXPECT_TRUE(controller->canSend());
  EXPECT_EQ(controller->count(), 2);
}

// A file over the size limit gives a notice that names the limit; any other failure the notice of
// access.
TEST_F(AttachmentPreviewControllerTest, AFileOverTheSizeLimitGivesItsOwnNotice) {
  stage({QStringLiteral("a.png")});
  QCoro::Task<void> adding = controller->addFiles();
  sources->fail(sources->requests() - 1,
                std::make_exception_ptr(AttachmentImportException(
                    AttachmentImportFailure::limit,
                    std::make_exception_ptr(FormatError(QStringLiteral("Invalid attachment size"))))));
  // The await returns normally: the source's failure ends in the controller's notices, not in an
  // exception to the caller.
  test::await(std::move(adding));
  EXPECT_TRUE(controller->failureNotice());
  EXPECT_TRUE(controller->sizeLimitNotice());

  adding = controller->addFiles();
  // Checked before the source answers, so the notice has to go when the add starts, not when it
  // ends.
  EXPECT_FALSE(controller->failureNotice()) << "a new add clears the notice";
  sources->fail(sources->requests() - 1, std::make_exception_ptr(FileSystemError(QStringLiteral("Permission denied"))));
  test::await(std::move(adding));
  EXPECT_TRUE(controller->failureNotice());
  EXPECT_FALSE(controller->sizeLimitNotice());
  EXPECT_EQ(controller->count(), 1);
}

// Covers both sides: with no import open, an empty session closes the dialog; with one open, the
// dialog stays for the items to come.
TEST_F(AttachmentPreviewControllerTest, RemovingTheOnlyItemDismissesUnlessAnImportIsPending) {
  stage({QStringLiteral("a.png")});
  test::await(controller->remove(session->items().first().id));
  EXPECT_TRUE(controller->shouldDismiss());
  EXPECT_FALSE(controller->canEdit());

  auto second = std::make_unique<AttachmentPreparationSession>(store, sources, sources, namingImporter(), clock, [] {});
  // The old controller must go before its session is replaced, because it holds a raw pointer to
  // it. The new session uses the same sources, so the request numbers run on and requests() - 1
  // still finds the newest.
  controller = nullptr;
  session = std::move(second);
  controller = makeController();
  stage({QStringLiteral("b.png")});
  QCoro::Task<void> adding = controller->addFiles();
  test::await(controller->remove(session->items().first().id));
  EXPECT_FALSE(controller->shouldDismiss()) << "the pending import will bring items";
  EXPECT_TRUE(controller->hasOnlyFiles()) << "no items show as an empty file list";
  // The count is 0 here, so this is the height of the list without rows.
  EXPECT_DOUBLE_EQ(AttachmentPreviewDialogSize::filesHeight(controller->count()), 272);
  EXPECT_TRUE(controller->busy());
  sources->answer(sources->requests() - 1, readySelection({QStringLiteral("c.png")}));
  test::await(std::move(adding));
  EXPECT_EQ(controller->count(), 1);
}

// One image beside a PDF is enough for the mosaic. Only the mode flag changes here, and the staged
// items stay as they are.
TEST_F(AttachmentPreviewControllerTest, SendAsFilesSwitchesTheMosaicToTheFileListAndBack) {
  stage({QStringLiteral("a.png"), QStringLiteral("b.pdf")});
  EXPECT_FALSE(controller->hasOnlyFiles());
  controller->toggleFileMode(true);
  EXPECT_TRUE(controller->hasOnlyFiles());
  EXPECT_TRUE(controller->sendAsFiles());
  controller->toggleFileMode(false);
  EXPECT_FALSE(controller->hasOnlyFiles());
}

TEST_F(AttachmentPreviewControllerTest, ASuccessfulSendKeepsTheDialogSendingAndSendsTheItemsInOrder) {
  stage({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")});
  controller->move(2, 0);
  // Read from the session after the move, so a plan built in the order of staging would not match.
  const QStringList ids = idsOf(session->items());
  EXPECT_TRUE(test::await(controller->send()));
  ASSERT_EQ(plans.size(), 1);
  EXPECT_EQ(planIds(plans[0]), ids);
  EXPECT_TRUE(controller->isSending()) << "the dialog closes while still sending";
  EXPECT_FALSE(controller->canEdit());
  EXPECT_FALSE(controller->canSend());
}

TEST_F(AttachmentPreviewControllerTest, AFailedSendFreezesThePlanAndSendsTheSamePlanAgain) {
  stage({QStringLiteral("a.png"), QStringLiteral("b.png")});
  // Makes the first send throw after its plan was recorded; the second goes through.
  failSends = 1;
  EXPECT_FALSE(test::await(controller->send()));
  EXPECT_TRUE(controller->failureNotice());
  EXPECT_TRUE(controller->hasPlan());
  EXPECT_FALSE(controller->isSending());
  EXPECT_TRUE(controller->canSend()) << "Send stays to retry";
  EXPECT_FALSE(controller->canEdit()) << "Add, options, reorder and remove are off";
  EXPECT_TRUE(controller->caption()->editor().readOnly());

  // The plan of the failed attempt is the reference. The changes below try the controller's own
  // methods first and then the session directly, and the retry must still carry these ids.
  const QStringList frozen = planIds(plans[0]);
  controller->move(1, 0);
  controller->toggleGroup(false);
  EXPECT_TRUE(controller->group());
  session->move(1, 0);  // even a change behind the dialog's back is not sent
  EXPECT_TRUE(test::await(controller->send()));
  ASSERT_EQ(plans.size(), 2);
  EXPECT_EQ(planIds(plans[1]), frozen);
  EXPECT_FALSE(controller->failureNotice());
}

// The caption is one character over the 4000 that the counter names. The send lambda is then never
// reached, so plans stays empty and, unlike after a failed send, nothing is frozen and the caption
// can be shortened.
TEST_F(AttachmentPreviewControllerTest, APlanThatCannotBeBuiltLeavesEverythingEditable) {
  controller = makeController(FormattedMessageText(QString(4001, QLatin1Char('x'))));
  stage({QStringLiteral("a.png")});
  EXPECT_FALSE(test::await(controller->send()));
  EXPECT_TRUE(plans.isEmpty());
  EXPECT_TRUE(controller->failureNotice());
  EXPECT_FALSE(controller->hasPlan());
  EXPECT_TRUE(controller->canEdit());
  EXPECT_FALSE(controller->caption()->editor().readOnly());
}

TEST_F(AttachmentPreviewControllerTest, AnOpenCompositionBlocksSend) {
  controller = makeController(FormattedMessageText(QStringLiteral("caption")));
  stage({QStringLiteral("a.png")});
  // An open composing range inside the caption makes send return false without a plan or a sending
  // state. Setting both ends to -1 closes the range, and the same controller can then send.
  controller->caption()->editor().setComposingRange(2, 4);
  EXPECT_FALSE(test::await(controller->send()));
  EXPECT_TRUE(plans.isEmpty());
  EXPECT_FALSE(controller->isSending());
  controller->caption()->editor().setComposingRange(-1, -1);
  EXPECT_TRUE(test::await(controller->send()));
}

TEST_F(AttachmentPreviewControllerTest, TheCounterShowsAbove3500CodePoints) {
  controller = makeController(FormattedMessageText(QString(3500, QLatin1Char('x'))));
  // Exactly 3500 is still without a counter; the text starts at the next code point.
  EXPECT_EQ(controller->captionCounter(), QString());
  // A character outside the basic plane is two UTF-16 units but one code point.
  controller = makeController(FormattedMessageText(QString(3500, QLatin1Char('x')) + QStringLiteral("\U0001F600")));
  // The caption holds 3502 UTF-16 units, so a counter of units would read 3502/4000.
  EXPECT_EQ(controller->captionCounter(), QStringLiteral("3501/4000"));
}

TEST_F(AttachmentPreviewControllerTest, PasteOutsideTheCaptionTakesAttachmentsFirstElseInsertsTheText) {
  controller = makeController(FormattedMessageText(QStringLiteral("ab")));
  stage({QStringLiteral("a.png")});
  clipboard->value = QStringLiteral("pasted ");
  // Puts the cursor between a and b, so the pasted text lands inside: "a", "pasted ", "b".
  controller->caption()->editor().updateSelection(editor::TextSelection::collapsed(1));

  QCoro::Task<void> textPaste = controller->pasteOutsideCaption();
  // An empty selection means the clipboard held no attachment, and only then is its text inserted.
  sources->answer(sources->requests() - 1, AttachmentSelection());
  test::await(std::move(textPaste));
  EXPECT_EQ(controller->caption()->published().text(), QStringLiteral("apasted b"));
  EXPECT_EQ(controller->count(), 1);

  QCoro::Task<void> filePaste = controller->pasteOutsideCaption();
  sources->answer(sources->requests() - 1, readySelection({QStringLiteral("shot.png")}));
  test::await(std::move(filePaste));
  EXPECT_EQ(controller->count(), 2);
  EXPECT_EQ(controller->caption()->published().text(), QStringLiteral("apasted b")) << "no text besides";

  clipboard->fail = true;
  QCoro::Task<void> failedRead = controller->pasteOutsideCaption();
  sources->answer(sources->requests() - 1, AttachmentSelection());
  test::await(std::move(failedRead));
  EXPECT_TRUE(controller->failureNotice());

  clipboard->fail = false;
  // The notice of the failed read is still up at this point, so the final check shows both that a
  // new paste clears it and that an unsupported clipboard raises none.
  clipboard->unsupported = true;
  QCoro::Task<void> noService = controller->pasteOutsideCaption();
  sources->answer(sources->requests() - 1, AttachmentSelection());
  test::await(std::move(noService));
  EXPECT_FALSE(controller->failureNotice()) << "the paste cleared it and no service shows none";
}

TEST_F(AttachmentPreviewControllerTest, OnlyAControlOrCommandVPressOutsideTheCaptionPastes) {
  stage({QStringLiteral("a.png")});
  const size_t before = sources->requests();
  EXPECT_FALSE(controller->handlePreviewKey(Qt::Key_V, Qt::NoModifier, false, false));
  EXPECT_FALSE(controller->handlePreviewKey(Qt::Key_C, Qt::ControlModifier, false, false));
  EXPECT_FALSE(controller->handlePreviewKey(Qt::Key_V, Qt::ControlModifier, true, false)) << "a repeat";
  EXPECT_FALSE(controller->handlePreviewKey(Qt::Key_V, Qt::ControlModifier, false, true)) << "the caption pastes itself";
  EXPECT_EQ(sources->requests(), before);
  EXPECT_TRUE(controller->handlePreviewKey(Qt::Key_V, Qt::MetaModifier, false, false));
  EXPECT_TRUE(controller->handlePreviewKey(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, false, false));
  // Each accepted press opens one request at once. Nothing answers the two here; TearDown does.
  EXPECT_EQ(sources->requests(), before + 2);
}

TEST_F(AttachmentPreviewControllerTest, ACancelledSessionDismissesAndDisposalSilencesTheController) {
  stage({QStringLiteral("a.png")});
  QSignalSpy changes(controller.get(), &AttachmentPreviewController::changed);
  session->cancel();
  EXPECT_TRUE(controller->shouldDismiss());
  EXPECT_FALSE(controller->canSend());
  // Only a lower bound, since the test does not fix how many signals one cancel gives.
  EXPECT_GE(changes.size(), 1);

  changes.clear();
  controller->dispose();
  session->move(0, 0);
  EXPECT_TRUE(changes.isEmpty());
  EXPECT_FALSE(session->isDisposed()) << "the session is its opener's";
}

// Five calls give one report: only the first exception carries a cleanup failure. The same import
// error without one, a bare cause, a cancellation and a null pointer stay silent.
TEST(AttachmentImportFailureReportTest, OnlyCleanupFailuresReachTheReporterOnce) {
  ScopedErrorCapture capture;
  const auto cleanup = std::make_exception_ptr(FileSystemError(QStringLiteral("Could not delete")));
  const auto cause = std::make_exception_ptr(FormatError(QStringLiteral("Unreadable")));
  reportAttachmentImportCleanup(
      std::make_exception_ptr(AttachmentImportException(AttachmentImportFailure::read, cause, {cleanup})));
  reportAttachmentImportCleanup(std::make_exception_ptr(AttachmentImportException(AttachmentImportFailure::read, cause)));
  reportAttachmentImportCleanup(cause);
  reportAttachmentImportCleanup(std::make_exception_ptr(AttachmentImportCancelled()));
  reportAttachmentImportCleanup(nullptr);
  ASSERT_EQ(capture.reports().size(), 1u);
  EXPECT_EQ(capture.reports()[0].context, QStringLiteral("attachment import"));
  EXPECT_TRUE(capture.reports()[0].type.contains(QStringLiteral("AttachmentImportException")));
}

}  // namespace
}  // namespace velmo::chats::media
