// The composer's voice notes over a recording controller whose platform recorder is a fake and a
// chat whose voice sends the test completes or fails: the record button's tap records and sends,
// a retry after a failed send sends the very same draft (so the sender keeps its client id), a
// short hold tells the user, and a composer that goes away mid-recording sends nothing.
#include "features/chats/application/media/voice/fake_audio_recorder.h"

#include "core/async/shared_future.h"
#include "core/async/timers.h"
#include "core/time/date_time.h"
#include "features/chats/application/media/voice/platform_voice_recorder.h"
#include "features/chats/presentation/composer/composer_controller.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace velmo::chats::voice_test {
namespace {

using test::drainEvents;
using test::processUntil;

// The chat as the composer sees it; voice sends are recorded and wait for the test's answer.
struct VoiceChat {
  ChatComposition composition;
  QList<std::shared_ptr<const AttachmentDraft>> sent;
  QList<std::optional<MessageQuote>> quotes;
  QList<int> cleared;
  std::optional<async::SharedPromise<bool>> answer;  // true: sent; false: failed
};

class FakeVoiceChat final : public ComposerChat {
 public:
  explicit FakeVoiceChat(VoiceChat& chat) : _chat(chat) {}
  ChatComposition composition() const override { return _chat.composition; }
  ChatTimelineState timeline() const override {
    ChatTimelineState state;
    state.loading = false;
    state.loaded = true;
    return state;
  }
  void updateFormatted(const FormattedMessageText&) override {}
  void cancelContext() override {}
  void clearSendFailure() override {}
  QCoro::Task<bool> sendDraft(ChatTimelineSender::LocalMessageCallback) override { co_return false; }
  QCoro::Task<void> sendVoiceDraft(std::shared_ptr<const AttachmentDraft> draft,
                                   std::optional<MessageQuote> replyTo) override {
    _chat.sent.append(draft);
    _chat.quotes.append(replyTo);
    _chat.answer.emplace();
    return wait(_chat.answer->future());
  }
  void clearIfUnchanged(int revision) override { _chat.cleared.append(revision); }
  const void* session() const override { return &_chat; }

 private:
  static QCoro::Task<void> wait(async::SharedFuture<bool> answer) {
    const bool sent = co_await answer;
    if (!sent) throw std::runtime_error("Storage unavailable");
  }
  VoiceChat& _chat;
};

class ComposerVoiceWiringTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 1, 12));
  std::shared_ptr<PlatformScript> platform = std::make_shared<PlatformScript>();
  VoiceChat chat;
  std::unique_ptr<ComposerController> composer;

  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    chat.composition.replyTo = MessageQuote(QStringLiteral("m1"), QStringLiteral("Irva"), QStringLiteral("Hello"));
    chat.composition.revision = 7;
    PlatformVoiceRecorder::Hooks hooks;
    hooks.createRecorder = [script = platform] { return std::make_unique<FakeAudioRecorder>(script); };
    hooks.temporaryDirectory = [path = root.path()] { return path; };
    std::shared_ptr<PlatformVoiceRecorder> recorder = PlatformVoiceRecorder::create(timers, clock, std::move(hooks));
    std::shared_ptr<async::FakeTimers> fake = timers;
    auto recording = std::make_unique<VoiceRecordingController>(
        recorder, VoiceRecordingController::Clocks{timers, [fake] { return fake->now() * 1000; }});
    composer = std::make_unique<ComposerController>(std::make_unique<FakeVoiceChat>(chat), std::move(recording));
  }

  void TearDown() override {
    if (chat.answer && !chat.answer->isCompleted()) chat.answer->setValue(true);
    composer.reset();
    drainEvents();
    advance(500);
  }

  void advance(qint64 ms) { velmo::test::advanceInSteps(*timers, ms); }

  void recordLocked(qint64 ms) {
    ASSERT_TRUE(composer->recordTapEnabled());
    composer->recordOrSend();
    ASSERT_TRUE(processUntil([&] { return composer->recording(); }));
    EXPECT_TRUE(composer->voice()->isLocked());
    advance(ms);
  }

  QStringList recordingFiles() const {
    return QDir(root.path()).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

TEST_F(ComposerVoiceWiringTest, ATapRecordsASecondTapSendsAndARetrySendsTheSameDraft) {
  EXPECT_TRUE(composer->showsRecord());
  recordLocked(1500);
  EXPECT_TRUE(composer->showsRecord()) << "the record button sends the recording";
  EXPECT_FALSE(composer->canSend()) << "no text send during a voice note";
  QSignalSpy failures(composer.get(), &ComposerController::voiceSendFailed);

  composer->recordOrSend();
  ASSERT_TRUE(processUntil([&] { return chat.sent.size() == 1; }));
  EXPECT_TRUE(composer->submitting());
  EXPECT_FALSE(composer->recordTapEnabled());
  ASSERT_TRUE(chat.sent[0]);
  EXPECT_EQ(chat.sent[0]->kind, MessageAttachmentKind::voice);
  EXPECT_GE(*chat.sent[0]->durationSeconds, 1.5);
  ASSERT_TRUE(chat.quotes[0]);
  EXPECT_EQ(chat.quotes[0]->sourceMessageId(), QStringLiteral("m1"));

  // The send fails: the draft stays for another try, and the send button sends it.
  chat.answer->setValue(false);
  ASSERT_TRUE(processUntil([&] { return !composer->submitting(); }));
  EXPECT_EQ(failures.count(), 1);
  EXPECT_TRUE(composer->voiceActive());
  EXPECT_TRUE(composer->hasReviewDraft());
  EXPECT_FALSE(composer->showsRecord()) << "the send button sends a draft under review";
  EXPECT_TRUE(composer->canSendVoice());
  EXPECT_TRUE(chat.cleared.isEmpty());

  QCoro::Task<void> retry = composer->sendVoice();
  ASSERT_TRUE(processUntil([&] { return chat.sent.size() == 2; }));
  EXPECT_EQ(chat.sent[1], chat.sent[0]) << "the same draft object keeps its client id";
  chat.answer->setValue(true);
  test::await(std::move(retry));
  EXPECT_EQ(failures.count(), 1);
  EXPECT_FALSE(composer->voiceActive());
  EXPECT_EQ(chat.cleared, QList<int>{7});
}

TEST_F(ComposerVoiceWiringTest, AHoldReleasedUnderASecondIsTooShortAndSendsNothing) {
  QSignalSpy notices(composer.get(), &ComposerController::shortVoiceNotice);
  QSignalSpy starting(composer.get(), &ComposerController::voiceStarting);
  ASSERT_TRUE(composer->recordHoldEnabled());
  composer->holdVoice();
  ASSERT_TRUE(processUntil([&] { return composer->recording(); }));
  EXPECT_EQ(starting.count(), 1);
  EXPECT_FALSE(composer->voice()->isLocked());
  advance(900);
  composer->voice()->release();
  drainEvents();
  EXPECT_EQ(notices.count(), 1);
  EXPECT_FALSE(composer->voiceActive());
  EXPECT_TRUE(chat.sent.isEmpty());
  EXPECT_TRUE(recordingFiles().isEmpty());
}

// A chat change, or the composer going, ends its composer: the recording is dropped, also one
// whose finishing is under way, and nothing is sent.
TEST_F(ComposerVoiceWiringTest, AComposerThatGoesMidRecordingSendsNothing) {
  recordLocked(1500);
  ASSERT_FALSE(recordingFiles().isEmpty());
  composer->dispose();
  drainEvents();
  advance(500);
  EXPECT_TRUE(chat.sent.isEmpty());
  EXPECT_TRUE(recordingFiles().isEmpty());

  // The platform recorder's stop is held, so that the finishing is still under way when the
  // composer goes (a warm worker can otherwise finish it before recordOrSend returns).
  SetUp();
  platform->stopGate = std::make_shared<Gate>();
  recordLocked(1500);
  composer->recordOrSend();  // finishing starts
  composer->dispose();
  platform->stopGate->release();
  drainEvents();
  advance(500);
  EXPECT_TRUE(chat.sent.isEmpty());
  EXPECT_TRUE(processUntil([&] { return recordingFiles().isEmpty(); }, 2000)) << recordingFiles().join(u',').toStdString();
}

}  // namespace
}  // namespace velmo::chats::voice_test
