/*
 * Drives `MpvMediaPlayer` with generated media files and no real screen or sound device. Commands,
 * property reads and screenshots are tasks finished with `test::await`, whereas signals and
 * observed values arrive later through the event loop and are waited for with
 * `test::processUntil`. A property has to be observed before its `observedValue` is waited for.
 * Each test builds its own players, and the process must have LC_NUMERIC set to "C" at that
 * moment.
 */
#include "core/media/mpv_media_player.h"
#include "core/media/test_media.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <clocale>

namespace velmo::media {
namespace {

using Options = QList<MediaPlayer::Option>;

// The null outputs do away with devices, and starting paused keeps a loaded file from running to
// its end while a test inspects it.
Options headless() {
  return {{QStringLiteral("vo"), QStringLiteral("null")},
          {QStringLiteral("ao"), QStringLiteral("null")},
          {QStringLiteral("pause"), QStringLiteral("yes")}};
}

// GoogleTest makes a new fixture for every test, so files written to the folder are not shared
// between tests.
class MediaPlayerTest : public ::testing::Test {
 protected:
  // Returns the full path even if writing failed, because the check is not fatal. The file closes
  // on return, which flushes the data before a player opens it.
  QString write(const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return file.fileName();
  }
  // Runs once the test body's local players are destroyed, so events they leave behind are handled
  // before the next test begins.
  void TearDown() override { test::drainEvents(); }

  QTemporaryDir dir;
};

TEST_F(MediaPlayerTest, RefusesToStartUnlessNumbersAreFormattedTheCWay) {
  // Copied into a string because the returned pointer may be overwritten by the next `setlocale`
  // call.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);
  try {
    MpvMediaPlayer player(headless());
    ADD_FAILURE() << "a player started with LC_NUMERIC=C.UTF-8";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("The media player needs the \"C\" LC_NUMERIC locale"));
  }
  // The locale belongs to the whole process, so it is put back before anything else starts a
  // player. The last check passes only if the saved locale was "C".
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_NO_THROW(MpvMediaPlayer{headless()});
}

TEST_F(MediaPlayerTest, OptionsCannotUndoTheHardeningAndUnknownOnesAreRefused) {
  // The names come from the class itself, so an option added to that list is covered here without
  // an edit.
  for (const auto& option : MpvMediaPlayer::hardenedOptions()) {
    SCOPED_TRACE(option.first.toStdString());
    EXPECT_THROW(MpvMediaPlayer({{option.first, QStringLiteral("yes")}}), ArgumentError);
  }
  EXPECT_THROW(MpvMediaPlayer({{QStringLiteral("no-such-option"), QStringLiteral("1")}}), PlayerError);
  try {
    // Built a second time because EXPECT_THROW does not hand over the exception, and its type name
    // is needed.
    MpvMediaPlayer({{QStringLiteral("no-such-option"), QStringLiteral("1")}});
  } catch (const PlayerError& error) {
    EXPECT_EQ(errorTypeName(error), QStringLiteral("PlayerError")) << "reports and logs name it so";
  }
}

TEST_F(MediaPlayerTest, PlaysNothingWhilePausedAndReportsDurationAndParameters) {
  // 26000 samples at 8000 per second last 3.25 s.
  const QString path = write(QStringLiteral("tone.wav"), test::wavBytes(8000, 8000 * 3 + 2000));  // 3.25 s
  MpvMediaPlayer player(headless());
  player.observe(QStringLiteral("duration"));
  std::vector<MediaPlayer::EndReason> ended;
  int restarts = 0;
  QObject::connect(&player, &MediaPlayer::fileEnded, [&](MediaPlayer::EndReason reason, const QString&) {
    ended.push_back(reason);
  });
  QObject::connect(&player, &MediaPlayer::playbackRestarted, [&] { ++restarts; });

  test::await(player.command({QStringLiteral("loadfile"), path}));
  // The finished `loadfile` command does not mean the duration is known; the observed value stays
  // invalid until it arrives.
  ASSERT_TRUE(test::processUntil([&] { return player.observedValue(QStringLiteral("duration")).isValid(); }));
  EXPECT_NEAR(player.observedValue(QStringLiteral("duration")).toDouble(), 3.25, 0.01);
  ASSERT_TRUE(test::processUntil([&] { return restarts > 0; }));
  const QVariantMap audio = test::await(player.property(QStringLiteral("audio-params"))).toMap();
  EXPECT_EQ(audio.value(QStringLiteral("samplerate")).toInt(), 8000);
  EXPECT_EQ(test::await(player.property(QStringLiteral("pause"))).toBool(), true);
  test::await(player.setProperty(QStringLiteral("volume"), 50));
  EXPECT_DOUBLE_EQ(test::await(player.property(QStringLiteral("volume"))).toDouble(), 50.0);
  EXPECT_TRUE(ended.empty()) << "paused: it never reached the end";

  try {
    // The failure surfaces when the task is awaited and carries mpv's error code, which is
    // negative for errors.
    test::await(player.command({QStringLiteral("no-such-command")}));
    ADD_FAILURE() << "an unknown command succeeded";
  } catch (const PlayerError& error) {
    EXPECT_LT(error.code(), 0);
    EXPECT_FALSE(error.message().isEmpty());
  }
  EXPECT_THROW(test::await(player.property(QStringLiteral("no-such-property"))), PlayerError);
  test::await(player.dispose());
}

TEST_F(MediaPlayerTest, ScreenshotsTheFirstFrameWithItsDisplaySize) {
  const QString path = dir.filePath(QStringLiteral("pattern.mp4"));
  // `writeVideo` returns an error text, so an empty string means success and any other is shown in
  // the failure.
  ASSERT_EQ(test::writeVideo(path, 320, 240, 1), QString());
  MpvMediaPlayer player(headless());
  player.observe(QStringLiteral("video-out-params"));
  bool restarted = false;
  QObject::connect(&player, &MediaPlayer::playbackRestarted, [&] { restarted = true; });
  test::await(player.command({QStringLiteral("loadfile"), path}));
  ASSERT_TRUE(test::processUntil([&] { return restarted; }));
  // The restart signal does not promise that the size has been delivered, so the test waits for
  // the key itself.
  ASSERT_TRUE(test::processUntil(
      [&] { return player.observedValue(QStringLiteral("video-out-params")).toMap().contains(QStringLiteral("dw")); }));
  const QVariantMap params = player.observedValue(QStringLiteral("video-out-params")).toMap();
  EXPECT_EQ(params.value(QStringLiteral("dw")).toInt(), 320);
  EXPECT_EQ(params.value(QStringLiteral("dh")).toInt(), 240);

  const QImage frame = test::await(player.screenshotRaw());
  EXPECT_EQ(frame.size(), QSize(320, 240));
  EXPECT_EQ(frame.format(), QImage::Format_RGB32);
  // testsrc draws coloured bars: the frame is not one flat colour.
  EXPECT_NE(frame.pixel(10, 10), frame.pixel(300, 10));
  test::await(player.dispose());
}

TEST_F(MediaPlayerTest, DisposingFailsWhatWaitsAndIsIdempotent) {
  auto player = std::make_unique<MpvMediaPlayer>(headless());
  // A QCoro task starts when it is called, not when it is awaited, so this read is already under
  // way when the disposal begins.
  QCoro::Task<QVariant> waiting = player->property(QStringLiteral("duration"));
  QCoro::Task<void> first = player->dispose();
  QCoro::Task<void> second = player->dispose();
  // True as soon as `dispose` has been called, before either disposal has been awaited.
  EXPECT_TRUE(player->isDisposed());
  try {
    test::await(std::move(waiting));
    // A reply that came in before the disposal is fine as well.
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Media player disposed"));
  }
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_THROW(test::await(player->command({QStringLiteral("stop")})), StateError);
  player.reset();

  // A player dropped without dispose terminates on its own.
  auto dropped = std::make_unique<MpvMediaPlayer>(headless());
  // Leaves an observation active, so destruction has to cope with more than an idle player.
  dropped->observe(QStringLiteral("duration"));
  dropped.reset();
}

}  // namespace
}  // namespace velmo::media
