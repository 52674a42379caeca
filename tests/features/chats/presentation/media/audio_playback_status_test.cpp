// What the audio rows and the mini player read of the shared audio player: the texts of a row that
// the player does not hold, the move of the playing state between rows, rows left untouched while
// another one plays, the speed labels of both forms, and the mini player following the player.
#include "features/chats/presentation/media/audio_playback_status.h"

#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "support/test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velmo::chats::media {
namespace {

using velmo::test::await;
using velmo::test::drainEvents;
using velmo::test::FakePlaybackEngine;

// Hands out a path at once without touching the disk, so playback never waits for a file. The
// lease's release callback does nothing, as there is no file to give back.
class ReadyFiles final : public MediaFileAccess {
 public:
  QCoro::Task<MediaFileLeasePtr> acquire(MessageAttachmentPtr attachment) override {
    co_return std::make_unique<MediaFileLease>(QStringLiteral("/cache/") + attachment->name(),
                                               []() -> QCoro::Task<void> { co_return; });
  }
  QCoro::Task<void> open(MessageAttachmentPtr) override { co_return; }
};

// The local id is the same for all voices made here, so rows in these tests differ by name and
// duration alone.
MessageAttachmentPtr voice(const QString& name, double seconds) {
  return MessageAttachment::create(
      {.kind = MessageAttachmentKind::voice, .name = name, .localId = QStringLiteral("asset"), .durationSeconds = seconds});
}

class AudioRowsTest : public ::testing::Test {
 protected:
  // The destructor body runs before the members are destroyed, so work queued by dispose is
  // drained while the controller and the engines still exist.
  ~AudioRowsTest() override {
    controller->dispose();
    drainEvents();
  }
  void row(AudioPlaybackStatus& status, const MessageAttachmentPtr& attachment) {
    status.setController(controller);
    status.setAttachment(QVariant::fromValue(attachment));
  }
  // Toggling starts asynchronous work, so the events are drained before the caller reads the
  // status.
  void tap(AudioPlaybackStatus& status) {
    status.toggle();
    drainEvents();
  }

  // Declared before the controller because the engine factory below appends to it; it is also
  // destroyed after the controller.
  std::vector<std::shared_ptr<FakePlaybackEngine>> engines;
  std::shared_ptr<AudioPlaybackController> controller = std::make_shared<AudioPlaybackController>(
      AudioPlaybackController::Inputs{std::make_shared<ReadyFiles>(),
                                      [this] {
                                        // The list keeps a shared pointer to the engine given to
                                        // the player, which lets a test report duration and
                                        // position as if the media were playing.
                                        engines.push_back(std::make_shared<FakePlaybackEngine>(false));
                                        return engines.back();
                                      },
                                      nullptr, nullptr});
};

TEST_F(AudioRowsTest, ARowThePlayerDoesNotHoldReadsItsOwnDuration) {
  AudioPlaybackStatus status;
  row(status, voice(QStringLiteral("a.m4a"), 4.2));
  EXPECT_FALSE(status.owned());
  // The total comes from the attachment, with 4.2 seconds cut to 0:04; nothing has been loaded
  // yet.
  EXPECT_EQ(status.timeText(), u"0:00 / 0:04"_qs);
  EXPECT_FALSE(status.seekable()) << "the timeline is disabled";
  EXPECT_EQ(status.progress(), 0.0);
  EXPECT_TRUE(status.voice());

  // Without a duration the row reads zero, and a row of a missing duration seeks nowhere.
  AudioPlaybackStatus bare;
  row(bare, MessageAttachment::create({.kind = MessageAttachmentKind::audio, .name = QStringLiteral("x.mp3")}));
  EXPECT_EQ(bare.timeText(), u"0:00 / 0:00"_qs);
  EXPECT_FALSE(bare.voice());
  EXPECT_TRUE(bare.waveform().isEmpty());
}

TEST_F(AudioRowsTest, PlayingMovesBetweenRowsAndOtherRowsStayUntouched) {
  AudioPlaybackStatus first;
  AudioPlaybackStatus second;
  AudioPlaybackStatus idle;
  row(first, voice(QStringLiteral("a.m4a"), 4.2));
  row(second, voice(QStringLiteral("b.m4a"), 65));
  row(idle, voice(QStringLiteral("c.m4a"), 3));
  // The spy is attached after the row is set up, so it does not count the changes made by the
  // setup.
  QSignalSpy idleChanges(&idle, &AudioPlaybackStatus::statusChanged);

  tap(first);
  EXPECT_TRUE(first.owned());
  EXPECT_TRUE(first.playing());
  // The engine reports in microseconds: 2.1 of 4.2 seconds gives a progress of 0.5, and the
  // position reads 0:02.
  engines.at(0)->reportDuration(4'200'000);
  engines.at(0)->reportPosition(2'100'000);
  EXPECT_EQ(first.timeText(), u"0:02 / 0:04"_qs);
  EXPECT_DOUBLE_EQ(first.progress(), 0.5);
  EXPECT_TRUE(first.seekable());

  tap(second);
  // One player serves the rows, so starting the second takes it away from the first without a
  // separate stop.
  EXPECT_FALSE(first.owned());
  EXPECT_EQ(first.timeText(), u"0:00 / 0:04"_qs) << "the first row returns to its own duration";
  EXPECT_TRUE(second.playing());
  // Twenty position reports, from 0 to 4.75 seconds in steps of a quarter. If rows passed on
  // updates they do not own, the idle row's spy would count them.
  for (qint64 position = 0; position < 5'000'000; position += 250'000) engines.at(0)->reportPosition(position);
  EXPECT_EQ(idleChanges.count(), 0) << "a row the player does not hold never changes";

  // The same local id under another name is another row.
  AudioPlaybackStatus sameId;
  row(sameId, voice(QStringLiteral("other.m4a"), 65));
  // The second row is playing with the same id and the same 65 seconds, so the name is what tells
  // the two apart.
  EXPECT_FALSE(sameId.owned());
}

TEST_F(AudioRowsTest, SpeedLabelsOfTheRowAndTheMiniPlayer) {
  AudioPlaybackStatus status;
  row(status, voice(QStringLiteral("a.m4a"), 4.2));
  tap(status);
  QStringList labels;
  // Reads the labels before each step and once more after the loop, so four readings cover three
  // speeds and the return to the first. The row form drops the ".0" that the mini form keeps: 1×
  // against 1.0×.
  for (int i = 0; i < 3; ++i) {
    labels << status.speedLabel() + QStringLiteral("|") + status.miniSpeedLabel();
    status.cycleSpeed();
    drainEvents();
  }
  labels << status.speedLabel() + QStringLiteral("|") + status.miniSpeedLabel();
  EXPECT_EQ(labels, (QStringList{u"1×|1.0×"_qs, u"1.5×|1.5×"_qs, u"2×|2.0×"_qs, u"1×|1.0×"_qs}));
}

TEST_F(AudioRowsTest, TheMiniPlayerFollowsTheCurrentAttachmentUntilClosed) {
  AudioPlaybackStatus mini;
  // With this set, the status is given no attachment of its own and takes the one the player
  // holds, so it is inactive until something plays.
  mini.setFollowsCurrent(true);
  mini.setController(controller);
  EXPECT_FALSE(mini.active());

  AudioPlaybackStatus status;
  row(status, voice(QStringLiteral("a.m4a"), 4.2));
  tap(status);
  EXPECT_TRUE(mini.active());
  EXPECT_TRUE(mini.owned());
  EXPECT_EQ(mini.name(), u"a.m4a"_qs);

  mini.stop();
  drainEvents();
  EXPECT_FALSE(mini.active()) << "closing stops playback and the mini player goes";
  // Closing from the mini player acts on the shared player, so the row that started playback loses
  // it too.
  EXPECT_FALSE(status.owned());
}

}  // namespace
}  // namespace velmo::chats::media
