// The playback engine over a real libmpv player without sound (ao=null), on the software video
// path (the offscreen platform has no OpenGL): opening, the first frame, restoring, seeking and
// disposing; and the detection of a video output that could not start.
#include "core/media/media_kit_playback_engine.h"
#include "core/media/test_media.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QColor>
#include <cmath>
#include <QFile>
#include <QTemporaryDir>

namespace velmo::media {
namespace {

using test::await;
using test::processUntil;

constexpr int kLimitMs = 8000;

// The two media files are costly to make, so they are written once and shared by the tests; the
// engine and its player are made anew in each test. A test that adds a file to the shared folder
// needs a name of its own.
class PlaybackEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new QTemporaryDir();
    video = folder->filePath(QStringLiteral("clip.mp4"));
    // Both tones have the same colour, so a check of the picture need not know which of them a
    // frame shows.
    ASSERT_EQ(test::writeTwoToneVideo(video, 64, 48, 2, 10, QStringLiteral("0x3060c0"), QStringLiteral("0x3060c0")),
              QString());
    tone = folder->filePath(QStringLiteral("tone.wav"));
    QFile file(tone);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 24,000 samples at 8,000 per second. The file is flushed and closed when it goes out of
    // scope, before a test opens it.
    file.write(test::wavBytes(8000, 8000 * 3));  // 3 s
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  // Runs after the test body, when the engines it held are already destroyed, so that events still
  // queued do not reach into the next test.
  void TearDown() override { test::drainEvents(); }

  // The null audio output lets libmpv play without a sound device. Engines made in one test share
  // the fixture's timer service.
  std::unique_ptr<MediaKitPlaybackEngine> make(bool isVideo) {
    return std::make_unique<MediaKitPlaybackEngine>(MediaKitPlaybackEngine::Options{
        isVideo, QStringLiteral("null"), timers, VideoOutput::Path::Software});
  }
  // Opens and waits for the duration.
  void openReady(MediaKitPlaybackEngine& engine, const QString& path) {
    // The duration is waited for separately, because the end of the open call is not taken as
    // proof that it is known. Tests that read the duration or seek relative to it go through here
    // first.
    await(engine.open(path));
    // A timeout leaves only this helper, since a fatal assertion returns from the function it
    // stands in; the test is still marked as failed.
    ASSERT_TRUE(processUntil([&] { return engine.duration() > 0; }, kLimitMs));
  }

  static inline QTemporaryDir* folder = nullptr;
  static inline QString video;
  static inline QString tone;
  std::shared_ptr<async::TimerService> timers = std::make_shared<async::QtTimerService>();
};

TEST_F(PlaybackEngineTest, OpensPausedWithItsDurationAndAFirstFrame) {
  auto engine = make(true);
  std::vector<qint64> durations;
  // Connected before opening, so that a change announced during the opening is counted as well.
  QObject::connect(engine.get(), &MediaPlaybackEngine::durationChanged, [&](qint64 d) { durations.push_back(d); });
  openReady(*engine, video);
  // Times are in microseconds: the clip of 2 s gives 2,000,000, and 0.1 s either way is accepted.
  EXPECT_NEAR(double(engine->duration()), 2e6, 1e5);
  EXPECT_EQ(durations.size(), 1u);
  const MediaPlaybackSnapshot snapshot = engine->snapshot();
  EXPECT_FALSE(snapshot.playing);
  EXPECT_EQ(snapshot.position, 0);
  EXPECT_EQ(snapshot.rate, 1.0);
  EXPECT_EQ(snapshot.volume, 100.0);

  VideoOutput* output = engine->videoOutput();
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->path(), VideoOutput::Path::Software);
  // The output is filled while events are processed, so the frame may be taken only after this
  // wait.
  ASSERT_TRUE(processUntil([&] { return output->hasFirstFrame() && output->hasTexture(); }, kLimitMs));
  const VideoOutput::Frame frame = output->takeFrame();
  ASSERT_EQ(frame.size, QSize(64, 48));
  ASSERT_EQ(frame.image.format(), QImage::Format_ARGB32_Premultiplied);
  // The middle of 64 x 48. The colour went through a lossy codec, hence the margin: red 0x30 is
  // 48, and 36 to 60 passes.
  const QColor centre = frame.image.pixelColor(32, 24);
  EXPECT_EQ(centre.alpha(), 255) << "bgra keeps the picture opaque";
  EXPECT_NEAR(centre.red(), 0x30, 12);
  EXPECT_NEAR(centre.green(), 0x60, 12);
  EXPECT_NEAR(centre.blue(), 0xc0, 12);
  EXPECT_TRUE(processUntil([&] { return std::abs(engine->aspectRatio() - 64.0 / 48.0) < 1e-9; }, kLimitMs))
      << engine->aspectRatio();
  EXPECT_FALSE(engine->snapshot().playing) << "opening never starts playback";
  await(engine->dispose());
}

TEST_F(PlaybackEngineTest, RestoresRateThenVolumeThenPosition) {
  auto engine = make(true);
  openReady(*engine, video);
  // The order is read from the player core's own log, which lists what it carried out as it did
  // it: its property-change notifications come after queued events such as the seek's, so under
  // load they can arrive in another order than the changes were made.
  QStringList steps;
  // The lines matched below are followed at debug level, so it is asked for before the restore
  // that causes them.
  engine->player().requestLogMessages(QStringLiteral("debug"));
  QObject::connect(&engine->player(), &MediaPlayer::logMessage, [&](const QString&, const QString&, const QString& text) {
    if (text.startsWith(QLatin1String("Set property: speed=1.5"))) steps << QStringLiteral("speed");
    if (text.startsWith(QLatin1String("Set property: volume=40"))) steps << QStringLiteral("volume");
    if (text.startsWith(QLatin1String("Run command: seek,"))) steps << QStringLiteral("seek");
  });
  // The snapshot says it was playing; only because of that does the later check for a paused
  // engine prove that restoring ignores the flag.
  await(engine->restore(MediaPlaybackSnapshot{1'000'000, true, 1.5, 40.0}));
  // The log lines can still be on their way when the restore completes. On a timeout the steps
  // seen so far are printed.
  ASSERT_TRUE(processUntil([&] { return steps.size() >= 3; }, kLimitMs)) << steps.join(u' ').toStdString();
  EXPECT_EQ(steps, (QStringList{QStringLiteral("speed"), QStringLiteral("volume"), QStringLiteral("seek")}));
  const MediaPlaybackSnapshot snapshot = engine->snapshot();
  EXPECT_NEAR(double(snapshot.position), 1e6, double(MediaKitPlaybackEngine::kSeekTolerance));
  EXPECT_EQ(snapshot.rate, 1.5);
  EXPECT_EQ(snapshot.volume, 40.0);
  EXPECT_FALSE(snapshot.playing) << "restoring never starts playback";
  await(engine->dispose());
}

TEST_F(PlaybackEngineTest, ConfirmsSeeksAlsoToTheEndAndSendsNothingForTheCurrentPosition) {
  auto engine = make(true);
  openReady(*engine, video);
  int seeks = 0;
  QObject::connect(&engine->player(), &MediaPlayer::seeking, [&] { ++seeks; });

  // The position is 0 after opening, so the target equals it. The count is read only after the
  // next, real seek: a signal sent late for this one would then make it 2.
  await(engine->seek(engine->snapshot().position));  // where it stands: nothing is sent
  await(engine->seek(500'000));
  EXPECT_EQ(seeks, 1) << "only the second seek reached the player";
  EXPECT_NEAR(double(engine->snapshot().position), 5e5, double(MediaKitPlaybackEngine::kSeekTolerance));

  await(engine->seek(engine->duration()));  // the file stays open at its end
  EXPECT_EQ(seeks, 2);
  EXPECT_NEAR(double(engine->snapshot().position), double(engine->duration()),
              double(MediaKitPlaybackEngine::kSeekTolerance));

  // Played from its end, the file starts again.
  std::vector<bool> playing;
  // Collected from before the call to play, so that the first value reported is the one checked.
  QObject::connect(engine.get(), &MediaPlaybackEngine::playingChanged, [&](bool value) { playing.push_back(value); });
  await(engine->play());
  ASSERT_TRUE(processUntil([&] { return !playing.empty() && playing.front(); }, kLimitMs));
  // The last seek left the position within the tolerance of the end; being further away than that
  // shows playback did not simply go on from there.
  EXPECT_LT(engine->snapshot().position, engine->duration() - MediaKitPlaybackEngine::kSeekTolerance);
  await(engine->pause());
  ASSERT_TRUE(processUntil([&] { return !engine->snapshot().playing; }, kLimitMs));
  await(engine->dispose());
}

TEST_F(PlaybackEngineTest, DisposesCleanlyWithASeekPending) {
  auto engine = make(true);
  openReady(*engine, video);
  bool seekEnded = false;
  // The lambda needs a name that outlives the task: a coroutine lambda reaches its captures
  // through the closure object, which would be gone if it were called as a temporary.
  auto seeking = [&]() -> QCoro::Task<void> {
    co_await engine->seek(1'500'000);
    seekEnded = true;
  };
  // A QCoro task starts running when it is called, so the seek is already under way when the
  // disposal begins.
  QCoro::Task<void> seek = seeking();
  await(engine->dispose());
  // Awaiting the task after the disposal shows that the seek is neither left hanging nor ended by
  // an exception, which would be rethrown here.
  await(std::move(seek));
  EXPECT_TRUE(seekEnded) << "a seek cut short by disposal completes normally";
  EXPECT_TRUE(engine->player().isDisposed());
  await(engine->dispose());  // again: the same, finished disposal
}

TEST_F(PlaybackEngineTest, AfterThePreparationIsCancelledRestoreAndSeekApplyNothing) {
  auto engine = make(true);
  openReady(*engine, video);
  int seeks = 0;
  QObject::connect(&engine->player(), &MediaPlayer::seeking, [&] { ++seeks; });
  // Cancelling does not make later calls fail: both still complete, but without reaching the
  // player.
  engine->cancelPreparation();
  await(engine->restore(MediaPlaybackSnapshot{1'000'000, false, 2.0, 10.0}));
  await(engine->seek(700'000));
  EXPECT_EQ(seeks, 0);
  // Asked of the player itself, not of the engine's snapshot: the speed is still 1.0 although the
  // restore named 2.0.
  EXPECT_EQ(test::await(engine->player().property(QStringLiteral("speed"))).toDouble(), 1.0);
  await(engine->dispose());
}

TEST_F(PlaybackEngineTest, AnAudioEngineHasNoPictureAndSeeksAtOnce) {
  auto engine = make(false);
  EXPECT_EQ(engine->videoOutput(), nullptr);
  // Before a file is open, and without a picture, the ratio is 16:9.
  EXPECT_DOUBLE_EQ(engine->aspectRatio(), 16.0 / 9.0);
  openReady(*engine, tone);
  EXPECT_NEAR(double(engine->duration()), 3e6, 1e4);
  await(engine->restore(MediaPlaybackSnapshot{2'000'000, false, 2.0, 50.0}));
  // Read straight after the restore, with no further wait: the new position must already be
  // visible when the call completes.
  EXPECT_NEAR(double(engine->snapshot().position), 2e6, double(MediaKitPlaybackEngine::kSeekTolerance));
  EXPECT_EQ(engine->snapshot().rate, 2.0);
  await(engine->dispose());
}

TEST_F(PlaybackEngineTest, AFileThatCannotBeReadIsReportedOnTheErrorStream) {
  const QString junk = folder->filePath(QStringLiteral("junk.bin"));
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(4096, 'x'));
  // Closed here so that the bytes are on disk before the player reads them.
  file.close();
  auto engine = make(false);
  QStringList errors;
  // Connected before opening, because the error may come while the open call is still awaited.
  QObject::connect(engine.get(), &MediaPlaybackEngine::errorOccurred, [&](const QString& text) { errors << text; });
  try {
    await(engine->open(junk));
  } catch (const PlayerError&) {
    // libmpv may refuse the file in the command's reply or in the end of the file, or both.
  }
  ASSERT_TRUE(processUntil([&] { return !errors.isEmpty(); }, kLimitMs));
  // An unreadable file must not count as terminal, unlike the video output failure.
  EXPECT_FALSE(MediaPlaybackEngine::isTerminalError(errors.first()));
  EXPECT_EQ(engine->duration(), 0);
  await(engine->dispose());
}

TEST_F(PlaybackEngineTest, FatalVideoOutputLinesAreRecognised) {
  struct Case {
    const char* prefix;
    const char* level;
    const char* text;
    bool fatal;
  };
  // Prefix, level and text must all fit. White space around the text is ignored, but a known
  // message with more words after it does not match. The context messages count under "vo" and its
  // subgroups such as "vo/gpu", not under "vd" or "video".
  const Case cases[] = {
      {"cplayer", "fatal", "Error opening/initializing the selected video_out (--vo) driver.", true},
      {"cplayer", "fatal", "  Error opening/initializing the VO window.\n", true},
      {"cplayer", "error", "Error opening/initializing the selected video_out (--vo) driver.", false},
      {"cplayer", "fatal", "Error opening/initializing the VO window. Again", false},
      {"vo", "fatal", "Could not create EGL context!", true},
      {"vo/gpu/opengl", "fatal", "Could not create EGL surface!", true},
      {"vo/gpu", "fatal", "EGL failed to initialize.", true},
      {"vo/libmpv", "fatal", "Failed to set context!", true},
      {"vo/gpu", "fatal", "Something else entirely", false},
      {"vd", "fatal", "Could not create EGL context", false},
      {"video", "fatal", "Failed to set context!", false},
      {"ao", "fatal", "Error opening/initializing the selected video_out", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " " + c.level + " " + c.text);
    EXPECT_EQ(MediaKitPlaybackEngine::isFatalVideoOutputFailure(QString::fromLatin1(c.prefix),
                                                                QString::fromLatin1(c.level),
                                                                QString::fromLatin1(c.text)),
              c.fatal);
  }
}

TEST_F(PlaybackEngineTest, AVideoOutputFailureIsPublishedOnce) {
  auto videoEngine = make(true);
  auto audioEngine = make(false);
  QStringList videoErrors;
  QStringList audioErrors;
  QObject::connect(videoEngine.get(), &MediaPlaybackEngine::errorOccurred, [&](const QString& t) { videoErrors << t; });
  QObject::connect(audioEngine.get(), &MediaPlaybackEngine::errorOccurred, [&](const QString& t) { audioErrors << t; });
  // Both engines get the same two fatal lines, by emitting the player's signal directly, so no
  // video output has to fail. Two lines and one expected error show that repeats are swallowed.
  for (MediaKitPlaybackEngine* engine : {videoEngine.get(), audioEngine.get()}) {
    emit engine->player().logMessage(QStringLiteral("cplayer"), QStringLiteral("fatal"),
                                     QStringLiteral("Error opening/initializing the selected video_out (--vo) driver."));
    emit engine->player().logMessage(QStringLiteral("vo/gpu"), QStringLiteral("fatal"),
                                     QStringLiteral("EGL failed to initialize."));
  }
  EXPECT_TRUE(videoErrors.isEmpty()) << "errors arrive on a later turn of the event loop";
  test::drainEvents();
  // Counts this one message instead of the whole list, so another error from the player would not
  // disturb the check.
  EXPECT_EQ(videoErrors.count(MediaPlaybackEngine::kVideoOutputFailure), 1);
  EXPECT_EQ(audioErrors.count(MediaPlaybackEngine::kVideoOutputFailure), 0) << "an audio engine has no video output";
  EXPECT_TRUE(MediaPlaybackEngine::isTerminalError(MediaPlaybackEngine::kVideoOutputFailure));
  await(videoEngine->dispose());
  await(audioEngine->dispose());
}

}  // namespace
}  // namespace velmo::media
