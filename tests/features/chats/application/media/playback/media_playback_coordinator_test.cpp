// The coordinator of the one playing item: hand-offs, superseded and refused requests, failing
// starts, detaching and disposal; and its provider, which an account change replaces.
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/application/media/media_test_images.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace velmo::chats::media {
namespace {

using velmo::test::await;
using velmo::test::drainEvents;

// The entry is copied into the coroutine's frame; the log is only pointed to and must outlive the
// task.
QCoro::Task<void> note(QStringList* log, QString entry) {
  log->append(entry);
  co_return;
}

QCoro::Task<void> failWith(QStringList* log, QString entry) {
  log->append(entry);
  throw StateError(QStringLiteral("start failed"));
  // Not reached, but its presence makes this function a coroutine, so the exception is stored in
  // the task and appears when it is awaited, not at the call.
  co_return;
}

class CoordinatorTest : public ::testing::Test {
 protected:
  // Runs what is still queued while the log and the owners that callbacks point to are alive.
  void TearDown() override { drainEvents(); }

  // An activation of `who` that logs its hand-off and its start.
  QCoro::Task<bool> activate(const QString& who, std::function<bool()> mayStart = [] { return true; }) {
    // The map entry's address is the owner's identity, so the same name gives the same owner on a
    // later call. Since this function is no coroutine and `who` is a reference, the callbacks
    // below capture a copy that outlasts the call.
    const void* owner = &owners[who];
    return coordinator->activate(
        owner, [this, who] { return note(&log, who + QStringLiteral(" paused")); }, std::move(mayStart),
        [this, who] { return note(&log, who + QStringLiteral(" started")); });
  }

  std::shared_ptr<MediaPlaybackCoordinator> coordinator = MediaPlaybackCoordinator::create();
  // Only the addresses matter, not the numbers. A std::map keeps its entries in place as others
  // are added, so an owner pointer given out earlier stays valid.
  std::map<QString, int> owners;
  QStringList log;
};

TEST_F(CoordinatorTest, StartingAnItemHandsOffThePreviousOne) {
  EXPECT_TRUE(await(activate(QStringLiteral("a"))));
  EXPECT_TRUE(await(activate(QStringLiteral("a"))));  // the owner itself is not paused
  EXPECT_TRUE(await(activate(QStringLiteral("b"))));
  EXPECT_EQ(log, (QStringList{QStringLiteral("a started"), QStringLiteral("a started"), QStringLiteral("a paused"),
                              QStringLiteral("b started")}));
  EXPECT_EQ(coordinator->owner(), &owners[QStringLiteral("b")]);
}

TEST_F(CoordinatorTest, OnlyTheNewestRequestStartsAndOnlyWhileItMay) {
  // Both requests are made before either is awaited, so the second supersedes the first before it
  // has started. The older one gives false and leaves no trace in the log.
  QCoro::Task<bool> older = activate(QStringLiteral("a"));
  QCoro::Task<bool> newer = activate(QStringLiteral("b"));
  EXPECT_FALSE(await(std::move(older)));
  EXPECT_TRUE(await(std::move(newer)));
  EXPECT_EQ(log, QStringList{QStringLiteral("b started")});

  log.clear();
  EXPECT_FALSE(await(activate(QStringLiteral("c"), [] { return false; })));
  EXPECT_TRUE(log.isEmpty()) << "a refused request pauses nobody";

  // Allowed at first, no longer after its start: it pauses itself and gives false.
  int checks = 0;
  // The counter allows checks 1 and 2 and refuses from the third on. The log shows that "d" had
  // started by the time of a refusal, so the permission is asked again after the start; "b" was
  // paused before that as the previous owner.
  EXPECT_FALSE(await(activate(QStringLiteral("d"), [&checks] { return ++checks < 3; })));
  EXPECT_EQ(log, (QStringList{QStringLiteral("b paused"), QStringLiteral("d started"), QStringLiteral("d paused")}));
}

TEST_F(CoordinatorTest, AFailedStartPausesItsOwnerAndPassesTheFailureOn) {
  const void* owner = &owners[QStringLiteral("a")];
  // Calls the coordinator directly because the helper's start callback does not fail.
  auto failing = coordinator->activate(
      owner, [this] { return note(&log, QStringLiteral("a paused")); }, [] { return true; },
      [this] { return failWith(&log, QStringLiteral("a started")); });
  EXPECT_THROW(await(std::move(failing)), StateError);
  EXPECT_EQ(log, (QStringList{QStringLiteral("a started"), QStringLiteral("a paused")}));
  EXPECT_TRUE(await(activate(QStringLiteral("b")))) << "a failed request never blocks the next";
}

TEST_F(CoordinatorTest, DetachForgetsOnlyTheOwnerAndDisposalEndsEveryRequest) {
  EXPECT_TRUE(await(activate(QStringLiteral("a"))));
  // "b" owns nothing at this point, so detaching it must leave "a" in place.
  coordinator->detach(&owners[QStringLiteral("b")]);
  EXPECT_EQ(coordinator->owner(), &owners[QStringLiteral("a")]);
  coordinator->detach(&owners[QStringLiteral("a")]);
  EXPECT_EQ(coordinator->owner(), nullptr);
  // With no owner left there is nobody to pause, which is why "a paused" is missing from the log
  // below.
  EXPECT_TRUE(await(activate(QStringLiteral("b"))));
  EXPECT_EQ(log, (QStringList{QStringLiteral("a started"), QStringLiteral("b started")})) << "a was detached";

  // Left unawaited so that the disposal overtakes it. It and the later request for "d" both give
  // false, and the log keeps its two earlier entries.
  QCoro::Task<bool> queued = activate(QStringLiteral("c"));
  coordinator->dispose();
  EXPECT_FALSE(await(std::move(queued)));
  EXPECT_FALSE(await(activate(QStringLiteral("d"))));
  EXPECT_EQ(log.size(), 2);
}

TEST_F(CoordinatorTest, TheProviderGivesANewCoordinatorForAnotherStore) {
  // Each build of the store is another store, as after an account change.
  state::ProviderScope scope({attachmentRepositoryProvider.overrideWith([](state::Ref&) {
    return std::shared_ptr<AttachmentRepository>(std::make_shared<test::MemoryAttachmentRepository>());
  })});
  // Holding the shared pointer keeps the first coordinator alive after it is replaced, so its
  // disposal can be checked at the end.
  const std::shared_ptr<MediaPlaybackCoordinator> first = scope.read(mediaPlaybackCoordinatorProvider);
  // While the store is unchanged, reading again gives the same object; only the invalidation below
  // leads to another one.
  EXPECT_EQ(scope.read(mediaPlaybackCoordinatorProvider), first);
  scope.invalidate(attachmentRepositoryProvider);
  const std::shared_ptr<MediaPlaybackCoordinator> second = scope.read(mediaPlaybackCoordinatorProvider);
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->isDisposed());
  EXPECT_FALSE(second->isDisposed());
}

}  // namespace
}  // namespace velmo::chats::media
