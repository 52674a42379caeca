// The video output of a real player (libmpv without sound) on the software path: the offscreen
// platform has no OpenGL.
#include "core/media/mpv_video_output.h"
#include "core/media/test_media.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <mpv/client.h>

#include <QColor>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

namespace velmo::media {
namespace {

constexpr int kLimitMs = 8000;

// libmpv waits only a short while (0.2 s in 0.35) for a new frame to be rendered, then counts it
// as shown and moves on; a paused player sends no other. Here the output's thread is busy when the
// first frame comes (a loaded machine, a long turn of the GUI thread), and the picture must still
// appear once the thread is back. The wait is real time because libmpv's own is.
TEST(MpvVideoOutputTest, DrawsTheFirstFrameAfterLibmpvGaveUpWaitingForItsBusyThread) {
  QTemporaryDir folder;
  const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
  ASSERT_EQ(test::writeTwoToneVideo(clip, 64, 48, 2, 10, QStringLiteral("0x3060c0"), QStringLiteral("0x3060c0")),
            QString());
  MpvMediaPlayer player({{QStringLiteral("vo"), QStringLiteral("libmpv")},
                      {QStringLiteral("ao"), QStringLiteral("null")},
                      {QStringLiteral("pause"), QStringLiteral("yes")},
                      {QStringLiteral("keep-open"), QStringLiteral("yes")}});
  MpvVideoOutput output(player, VideoOutput::Path::Software);
  test::drainEvents();

  // Loaded straight through libmpv, so that no event is handled from here until the frame is lost.
  const QByteArray path = clip.toUtf8();
  const char* load[] = {"loadfile", path.constData(), nullptr};
  ASSERT_EQ(mpv_command(player.handle(), load), 0);
  // Busy until libmpv gave up on the frame and on the redraws it tries after that: until its count
  // of frames given up has stood still for a second.
  QElapsedTimer busy;
  busy.start();
  QElapsedTimer still;
  still.start();
  int64_t dropped = 0;
  while ((dropped == 0 || still.elapsed() < 1000) && busy.elapsed() < kLimitMs) {
    QThread::msleep(20);
    int64_t count = 0;
    mpv_get_property(player.handle(), "frame-drop-count", MPV_FORMAT_INT64, &count);
    if (count != dropped) still.restart();
    dropped = count;
  }
  ASSERT_GT(dropped, 0) << "libmpv never gave up on the first frame";
  EXPECT_FALSE(output.hasFirstFrame());

  ASSERT_TRUE(test::processUntil([&] { return output.hasFirstFrame(); }, kLimitMs));
  const VideoOutput::Frame frame = output.takeFrame();
  ASSERT_EQ(frame.size, QSize(64, 48));
  const QColor centre = frame.image.pixelColor(32, 24);
  EXPECT_NEAR(centre.red(), 0x30, 12);
  EXPECT_NEAR(centre.green(), 0x60, 12);
  EXPECT_NEAR(centre.blue(), 0xc0, 12);
  output.release();
}

}  // namespace
}  // namespace velmo::media
