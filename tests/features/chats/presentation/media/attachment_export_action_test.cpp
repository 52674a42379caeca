/*
 * Checks the button action that exports an attachment, from the press to the reported outcome. The
 * action calls a real export controller over a repository whose exports stop at a gate, so a test
 * can look at the state in between and then choose success or failure with finish. The recorded
 * origins double as a count of the exports started. The last test changes the attachment or the
 * controller around a failure, to show that results and retries belong to what was shown when the
 * export began.
 */
#include "core/async/shared_future.h"
#include "core/errors/errors.h"
#include "features/chats/data/media/attachment_export_controller.h"
#include "features/chats/presentation/media/attachment_export_action.h"
#include "features/chats/presentation/media/media_refs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <deque>

namespace velmo::chats::media {
namespace {

// Exports that wait for the test, which lets each one succeed or fail.
class GatedExports final : public AttachmentRepository {
 public:
  // Gates in the order the exports started; finish releases the oldest first.
  std::deque<async::SharedPromise<bool>> pending;
  QList<AttachmentExportOrigin> origins;

  QCoro::Task<MessageAttachmentPtr> store(AttachmentDraft) override { co_return MessageAttachmentPtr(); }
  QCoro::Task<QByteArray> read(MessageAttachmentPtr) override { co_return QByteArray(); }
  QCoro::Task<void> exportAttachment(MessageAttachmentPtr, AttachmentExportOrigin origin) override {
    origins << origin;
    async::SharedPromise<bool> gate;
    const async::SharedFuture<bool> outcome = gate.future();
    // The gate is queued before the coroutine suspends, so a test can finish an export as soon as
    // exportFrom has reached the repository.
    pending.push_back(gate);
    const bool ok = co_await outcome;
    // Failure is thrown here, inside the export, so it reaches the controller and the action as a
    // real storage error would.
    if (!ok) throw FileSystemError(QStringLiteral("Disk full"));
  }
  void confirmStored(const MessageAttachmentPtr&) override {}
  QCoro::Task<void> releaseUnsent(MessageAttachmentPtr) override { co_return; }
  QCoro::Task<void> collectUnused(QSet<QString>) override { co_return; }

  void finish(bool ok) {
    // Needs an export in progress, as front() on an empty deque is undefined. The gate leaves the
    // queue before its value is set, so an export started by the resumed code cannot be mistaken
    // for this one. Draining lets the waiting coroutines run to their end before the caller checks
    // anything.
    async::SharedPromise<bool> gate = pending.front();
    pending.pop_front();
    gate.setValue(ok);
    velmo::test::drainEvents();
  }
};

struct ExportFixture : ::testing::Test {
  // Declared before the controller, whose initialiser uses it.
  std::shared_ptr<GatedExports> repository = std::make_shared<GatedExports>();
  std::shared_ptr<AttachmentExportController> controller = std::make_shared<AttachmentExportController>(repository);
  QQuickWindow window;
  QQuickItem button;
  AttachmentExportAction action;
  // Collects error reports, so a test can count them.
  ScopedErrorCapture errors;

  ExportFixture() {
    button.setParentItem(window.contentItem());
    button.setPosition({30, 40});
    button.setSize({48, 48});
    action.setController(controller);
    action.setAttachment(QVariant::fromValue(
        MessageAttachment::create({.name = QStringLiteral("a.pdf"), .localId = QStringLiteral("asset-1")})));
  }
};

TEST_F(ExportFixture, ExportsOnceFromTheButtonsBoxAndNothingFromAnEmptyBox) {
  EXPECT_TRUE(action.available());
  // A box without width gives the export nowhere to start from, so the request is dropped before
  // it reaches the repository.
  button.setSize({0, 48});
  action.exportFrom(&button);
  EXPECT_TRUE(repository->origins.isEmpty());
  EXPECT_FALSE(action.exporting());

  button.setSize({48, 48});
  action.exportFrom(&button);
  // The second press comes while the first export still waits at its gate, and must not start
  // another.
  action.exportFrom(&button);
  ASSERT_EQ(repository->origins.size(), 1);
  // The origin is in global coordinates, so the expected corner is mapped from the button instead
  // of reusing its position of 30, 40 in the window.
  const QPointF global = button.mapToGlobal(QPointF(0, 0));
  EXPECT_EQ(repository->origins[0], (AttachmentExportOrigin{global.x(), global.y(), 48, 48}));
  EXPECT_TRUE(action.exporting());
  repository->finish(true);
  EXPECT_FALSE(action.exporting());
}

TEST_F(ExportFixture, AFailureIsReportedOnceAndTryAgainExportsAgain) {
  QSignalSpy failed(&action, &AttachmentExportAction::failed);
  action.exportFrom(&button);
  repository->finish(false);
  EXPECT_EQ(failed.size(), 1);
  EXPECT_EQ(errors.reports().size(), 1u);
  action.retry(&button);
  EXPECT_EQ(repository->origins.size(), 2);
  repository->finish(true);
  // Still one: the successful retry adds no failure signal.
  EXPECT_EQ(failed.size(), 1);
}

TEST_F(ExportFixture, AStaleFailureShowsNothingAndAStaleTryAgainDoesNothing) {
  QSignalSpy failed(&action, &AttachmentExportAction::failed);
  // Another attachment while the export runs: its failure is no longer this view's to report.
  action.exportFrom(&button);
  action.setAttachment(QVariant::fromValue(
      MessageAttachment::create({.name = QStringLiteral("b.pdf"), .localId = QStringLiteral("asset-2")})));
  // The export of the first attachment ends after the second has taken its place, so its failure
  // must raise no signal.
  repository->finish(false);
  EXPECT_EQ(failed.size(), 0);

  // A failure, then another account's controller: "Try again" is stale.
  action.exportFrom(&button);
  repository->finish(false);
  ASSERT_EQ(failed.size(), 1);
  action.setController(std::make_shared<AttachmentExportController>(repository));
  action.retry(&button);
  // The two origins are the exports started in this test, one per attachment; the stale retry adds
  // none, even though the new controller shares the repository.
  EXPECT_EQ(repository->origins.size(), 2);
}

}  // namespace
}  // namespace velmo::chats::media
