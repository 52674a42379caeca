// Real video frames through the real engine (libmpv without sound) and the player's picture: a
// clip whose upper half is red and lower half blue plays in a MediaPlayback, and the window's
// pixels show both halves the right way up. Built twice: offscreen on the software scene graph
// (the software render path), and under Xvfb on OpenGL (the OpenGL render path, VELMO_GL_PATH).
#include "core/media/test_media.h"
#include "core/media/video_output.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_import_providers.h"
#include "features/chats/presentation/media/media_playback_controller.h"
#include "support/sanitizer_scale.h"
#include "../../../../../core/controls/qml_fixture.h"

#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using velmo::test::processUntil;

// This test is about the picture, not the player's patience: opening a video on the software
// OpenGL driver of a busy machine (and more so under the sanitizers) can outlast the product's
// readiness limits, so every timer of the player runs four times as long here (eight under the
// sanitizers).
constexpr int kStretch = velmo::test::sanitizerScale(4, 8);
constexpr int kLimitMs = 15000 * kStretch;

class StretchedTimers final : public async::TimerService {
 public:
  async::TimerHandle start(qint64 delayMs, std::function<void()> callback) override {
    return _timers.start(delayMs * kStretch, std::move(callback));
  }

 private:
  async::QtTimerService _timers;
};

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

class VideoRenderTest : public velmo::test::QmlFixture {
 protected:
  static void SetUpTestSuite() {
#ifdef VELMO_GL_PATH
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
#endif
    folder = new QTemporaryDir();
    clip = folder->filePath(u"clip.mp4"_s);
    ASSERT_EQ(velmo::test::writeTwoToneVideo(clip, 64, 48, 2, 10, u"red"_s, u"blue"_s), QString());
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  void SetUp() override {
    QmlFixture::SetUp();
    scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        mediaAudioOutputProvider.overrideWithValue(u"null"_s),
        platform::timerServiceProvider.overrideWithValue(
            std::shared_ptr<async::TimerService>(std::make_shared<StretchedTimers>())),
        platform::appLifecycleProvider.overrideWithValue(
            std::shared_ptr<platform::AppLifecycle>(std::make_shared<platform::FakeAppLifecycle>())),
        mediaPlaybackCoordinatorProvider.overrideWithValue(MediaPlaybackCoordinator::create()),
        mediaPreviewFilesProvider.overrideWithValue(
            std::shared_ptr<MediaPreviewFiles>(std::make_shared<velmo::test::FakePreviewFiles>()))});
    services::attachProviderScope(engine(), *scope);
  }
  void TearDown() override {
    QmlFixture::TearDown();
    velmo::test::drainEvents();
    scope.reset();
    velmo::test::drainEvents();
  }

  static inline QTemporaryDir* folder = nullptr;
  static inline QString clip;
  std::unique_ptr<state::ProviderScope> scope;
};

TEST_F(VideoRenderTest, ThePlayerShowsTheVideosFramesTheRightWayUp) {
  window().resize(640, 480);
  QQuickItem* item = load("import Velmo.Chats.Media\nMediaPlayback { width: 640; height: 480; isVideo: true; "
                          "isFullscreen: true; path: \"" + clip.toUtf8() + "\" }");
  ASSERT_NE(item, nullptr);
  auto* playback = qvariant_cast<MediaPlaybackController*>(item->property("controller"));
  ASSERT_TRUE(processUntil([&] { return playback->isReady() || playback->phase() == MediaPlaybackController::Failed; },
                           kLimitMs));
  ASSERT_EQ(playback->phase(), MediaPlaybackController::Player);
  auto* output = qobject_cast<velmo::media::VideoOutput*>(playback->videoOutput());
  ASSERT_NE(output, nullptr);
#ifdef VELMO_GL_PATH
  EXPECT_EQ(output->path(), velmo::media::VideoOutput::Path::OpenGL);
#else
  EXPECT_EQ(output->path(), velmo::media::VideoOutput::Path::Software);
#endif
  playback->toggle();
  // 64 × 48 fitted into 640 × 480: the picture fills the window; the controls cover its foot.
  QImage shot;
  const bool drawn = processUntil(
      [&] {
        shot = window().grabWindow();
        return near(QColor(shot.pixel(320, 60)), Qt::red) && near(QColor(shot.pixel(320, 300)), Qt::blue);
      },
      kLimitMs);
  EXPECT_TRUE(drawn) << "top " << QColor(shot.pixel(320, 60)).name().toStdString() << ", lower "
                     << QColor(shot.pixel(320, 300)).name().toStdString();
}

}  // namespace
}  // namespace velmo::chats::media
