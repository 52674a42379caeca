// The players in a shown offscreen window over a fake engine whose operations complete at once:
// what the player shows in each phase, the controls acting through their accessibility actions
// (speed, mute, seek), the disabled timeline of an item without a duration, pausing in the
// background, and the accessibility tree of the audio and video players. Any QML warning fails.
#include "core/platform/app_lifecycle.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "features/chats/application/media/playback/playback_view_scope.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_import_providers.h"
#include "features/chats/presentation/media/media_playback_controller.h"
#include "support/accessibility_tree.h"
#include "../../../../../core/controls/qml_fixture.h"

#include <QAccessible>
#include <algorithm>
#include <QQmlProperty>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using test::FakePlaybackEngine;
using velmo::test::drainEvents;
using velmo::test::processUntil;

// Positions and durations are counted in microseconds, so 20 * kSecond is 20'000'000.
constexpr qint64 kSecond = 1'000'000;

// Loads real QML players into a window while time, app lifecycle, preview files and playback
// engines are fakes held by the fixture. A test sets the fakes, loads a player, acts through the
// controller or the accessibility tree, and reads the effect from the newest engine.
class PlaybackViewsTest : public velmo::test::QmlFixture {
 protected:
  void SetUp() override {
    // Switched on before the window and its items are made, so the accessibility tree is there for
    // them from the start.
    QAccessible::setActive(true);
    QmlFixture::SetUp();
    // The callback reads the duration when it is called, not now. A test can therefore still
    // change the field after SetUp, as long as it does so before loading its player.
    scope = velmo::test::playbackViewScope(timers, lifecycle, previews, engines, [this] { return qint64(duration); });
    services::attachProviderScope(engine(), *scope);
    setAnimationsDisabled(true);
  }
  void TearDown() override {
    // The window side is torn down first and the scope last, with the events drained between the
    // steps, so that work the players left behind still finds its providers.
    QmlFixture::TearDown();
    drainEvents();
    // Fake time moves only when told to. One minute lets the delayed work that is due within it
    // run while the scope is still alive.
    timers->advance(60'000);
    drainEvents();
    scope.reset();
    drainEvents();
  }

  // The properties are pasted into the QML source as they are, so they must be valid QML and
  // separated by semicolons. Draining the events afterwards lets the player create its engine,
  // which is why tests may call last() straight away.
  QQuickItem* player(const QByteArray& properties) {
    QQuickItem* item = load("import Velmo.Chats.Media\nMediaPlayback { width: 640; height: 360; " + properties + " }");
    drainEvents();
    return item;
  }
  static MediaPlaybackController* controllerOf(QQuickItem* item) {
    return qvariant_cast<MediaPlaybackController*>(item->property("controller"));
  }
  // The newest engine, or null as long as no player has asked for one.
  FakePlaybackEngine* last() const { return engines.empty() ? nullptr : engines.back().get(); }
  // Finds a control by role and spoken name. A control that changes its name, such as Play to
  // Pause, has to be looked up again under the new one.
  QAccessibleInterface* node(QAccessible::Role role, const QString& name) {
    return velmo::test::findAccessible(&window(), role, name);
  }

  qint64 duration = 20 * kSecond;
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
  std::shared_ptr<test::FakePreviewFiles> previews = std::make_shared<test::FakePreviewFiles>();
  std::vector<std::shared_ptr<FakePlaybackEngine>> engines;
  // A pointer, so that SetUp can build the scope from the fakes above and TearDown can end it at a
  // chosen moment, before those fakes go.
  std::unique_ptr<state::ProviderScope> scope;
};

TEST_F(PlaybackViewsTest, AnAudioItemShowsItsControlsOnceReadyAndTheyAct) {
  QQuickItem* item = player("path: \"/media/tone.wav\"");
  ASSERT_NE(item, nullptr);
  MediaPlaybackController* playback = controllerOf(item);
  ASSERT_NE(playback, nullptr);
  ASSERT_TRUE(processUntil([&] { return playback->phase() == MediaPlaybackController::Player; }));
  EXPECT_EQ(previews->written.size(), 0) << "a path needs no preview file";
  velmo::test::expectAccessibleTree(&window(), u"audio player"_s);

  QAccessibleInterface* play = node(QAccessible::Button, u"Play"_s);
  ASSERT_NE(play, nullptr);
  velmo::test::pressAccessible(play);
  ASSERT_TRUE(processUntil([&] { return playback->isPlaying(); }));
  EXPECT_NE(node(QAccessible::Button, u"Pause"_s), nullptr);

  // The speed button cycles 1, 1.5, 2, 1. It reads as the audio rows' does: its label, and what
  // it does as its description.
  QStringList speeds;
  for (int i = 0; i < 3; ++i) {
    // Looked up anew on each pass, because the button's name is the speed label and each press
    // changes it. Starting from 1×, the three presses leave 1.5×, 2× and 1×.
    QAccessibleInterface* speed = node(QAccessible::Button, playback->speedLabel());
    ASSERT_NE(speed, nullptr) << playback->speedLabel().toStdString();
    EXPECT_EQ(speed->text(QAccessible::Description), u"Playback speed"_s);
    velmo::test::pressAccessible(speed);
    drainEvents();
    speeds << playback->speedLabel();
  }
  EXPECT_EQ(speeds, (QStringList{u"1.5×"_s, u"2×"_s, u"1×"_s}));

  QAccessibleInterface* seek = node(QAccessible::Slider, u"Seek"_s);
  ASSERT_NE(seek, nullptr);
  EXPECT_EQ(seek->text(QAccessible::Description), u"0%"_s);
  seek->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  drainEvents();
  EXPECT_EQ(last()->state.position, kSecond) << "+5 % of 20 s";
  EXPECT_EQ(seek->text(QAccessible::Description), u"5%"_s);
  EXPECT_EQ(node(QAccessible::Button, u"Mute"_s), nullptr) << "no volume group for audio";
}

// Too narrow for a row, the buttons wrap: 8 apart within a run, runs 4 apart, each run centred.
TEST_F(PlaybackViewsTest, NarrowControlsWrapIntoCentredRuns) {
  QQuickItem* item = load(
      "import Velmo.Chats.Media\nMediaPlayback { width: 130; height: 300; path: \"/media/clip.mp4\"; isVideo: true; "
      "fullscreenAction: function() {} }");
  MediaPlaybackController* playback = controllerOf(item);
  ASSERT_TRUE(processUntil([&] { return playback->isReady(); }));
  QQuickItem* row = child(item, "media-wrapped-actions");
  ASSERT_NE(row, nullptr);
  // Layout happens after loading, so the positions mean something only once the row is shown and
  // has a height.
  ASSERT_TRUE(processUntil([&] { return row->isVisible() && row->height() > 0; }));
  drainEvents();

  std::vector<QRectF> shown;
  for (QQuickItem* button : row->childItems()) {
    // Hidden buttons are skipped, as their positions would break the distances measured below.
    if (button->isVisible()) shown.emplace_back(button->position(), button->size());
  }
  ASSERT_GE(shown.size(), 3u);
  // Puts the buttons in reading order, by vertical centre and then by x, so that each run is one
  // unbroken stretch of the list. Centres are compared because buttons of different heights in one
  // run share a centre but not a top edge.
  std::sort(shown.begin(), shown.end(), [](const QRectF& a, const QRectF& b) {
    return a.center().y() != b.center().y() ? a.center().y() < b.center().y() : a.x() < b.x();
  });
  int runs = 1;
  qreal runLeft = shown.front().left();
  // Goes one step past the last button so that the last run is checked too. The size test comes
  // first in endOfRun, which keeps shown[i] from being read at that step.
  for (std::size_t i = 1; i <= shown.size(); ++i) {
    const bool endOfRun = i == shown.size() || shown[i].center().y() != shown[i - 1].center().y();
    if (!endOfRun) {
      EXPECT_DOUBLE_EQ(shown[i].left() - shown[i - 1].right(), 8) << "within a run";
      continue;
    }
    // Centred means that the space on the left equals the space on the right. For example, a run
    // from 21 to 109 in a row 130 wide leaves 21 on both sides.
    EXPECT_NEAR(runLeft, row->width() - shown[i - 1].right(), 0.5) << "a run is centred";
    if (i < shown.size()) {
      ++runs;
      runLeft = shown[i].left();
      // The small allowance takes up floating-point rounding. The gap may be larger than 4, since
      // a shorter button centred in its run stands further from the next one.
      EXPECT_GE(shown[i].top() - shown[i - 1].bottom(), 4 - 1e-6) << "runs 4 apart";
    }
  }
  EXPECT_GE(runs, 2);
}

TEST_F(PlaybackViewsTest, WithoutADurationTheTimelineIsDisabled) {
  // Set before the player is loaded, because the engine gets its duration through the fixture's
  // callback.
  duration = 0;
  QQuickItem* item = player("path: \"/media/stream.mp4\"; isVideo: true");
  MediaPlaybackController* playback = controllerOf(item);
  last()->reportDuration(0);
  drainEvents();
  EXPECT_FALSE(playback->isSeekable());
  QQuickItem* timeline = child(item, "media-seek-timeline");
  ASSERT_NE(timeline, nullptr);
  // A disabled timeline is also left out of the tab order, so keyboard focus does not stop there.
  EXPECT_FALSE(timeline->activeFocusOnTab());
  QAccessibleInterface* seek = node(QAccessible::Slider, u"Seek"_s);
  if (seek != nullptr) {  // shown only once ready; without a duration it never is
    seek->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    drainEvents();
    EXPECT_EQ(last()->count(u"seek"_s), 0);
  }
}

TEST_F(PlaybackViewsTest, AVideoShowsItsPictureWithTheVolumeGroupOnAWideDesktop) {
  QQuickItem* item = player("path: \"/media/clip.mp4\"; isVideo: true; fullscreenAction: function() {}");
  MediaPlaybackController* playback = controllerOf(item);
  ASSERT_TRUE(processUntil([&] { return playback->isReady(); }));
  EXPECT_EQ(playback->phase(), MediaPlaybackController::Player);
  EXPECT_TRUE(playback->hasPicture());
  // Reads a pixel of the drawn window, which shows that the frame got as far as the screen and not
  // only that the controller reports a picture. It waits because drawing follows later than
  // readiness.
  ASSERT_TRUE(processUntil([&] { return QColor(window().grabWindow().pixel(320, 100)) == QColor(200, 40, 40); }));
  velmo::test::expectAccessibleTree(&window(), u"video player"_s);

  // Mute remembers the volume; unmute restores it.
  QAccessibleInterface* mute = node(QAccessible::Button, u"Mute"_s);
  ASSERT_NE(mute, nullptr);
  velmo::test::pressAccessible(mute);
  drainEvents();
  EXPECT_EQ(last()->state.volume, 0.0);
  // The same control under its new name; a search for "Mute" would no longer describe it.
  QAccessibleInterface* unmute = node(QAccessible::Button, u"Unmute"_s);
  ASSERT_NE(unmute, nullptr);
  velmo::test::pressAccessible(unmute);
  drainEvents();
  EXPECT_EQ(last()->state.volume, 100.0);
  EXPECT_NE(node(QAccessible::Button, u"Full screen"_s), nullptr);
}

TEST_F(PlaybackViewsTest, MutingAtZeroUnmutesToAHundredAndTheBackgroundPauses) {
  QQuickItem* item = player("path: \"/media/clip.mp4\"; isVideo: true");
  MediaPlaybackController* playback = controllerOf(item);
  ASSERT_TRUE(processUntil([&] { return playback->isReady(); }));
  // Volume 0 counts as muted, so the toggle that follows unmutes, and it goes to 100 rather than
  // back to 0.
  playback->setVolumeFraction(0);
  drainEvents();
  playback->toggleMute();
  drainEvents();
  EXPECT_EQ(last()->state.volume, 100.0);

  playback->toggle();
  ASSERT_TRUE(processUntil([&] { return playback->isPlaying(); }));
  // Leaving the foreground pauses a playing item without a call from the test to the controller.
  lifecycle->setState(platform::AppLifecycle::State::Inactive);
  ASSERT_TRUE(processUntil([&] { return !playback->isPlaying(); }));
  lifecycle->setState(platform::AppLifecycle::State::Resumed);
  drainEvents();
  EXPECT_FALSE(playback->isPlaying()) << "coming back resumes nothing";
  // Hiding the item makes its section inactive, separately from the app's own state.
  item->setVisible(false);
  drainEvents();
  EXPECT_FALSE(playback->sectionActive());
}

TEST_F(PlaybackViewsTest, AFailedStartShowsTheFailurePanelWithItsRetry) {
  // The extra property and the inline function let the test count from C++ how often the player
  // runs its retry action.
  QQuickItem* item = player("path: \"/media/clip.mp4\"; property int retries: 0; retryAction: function() { retries++ }");
  MediaPlaybackController* playback = controllerOf(item);
  // Reported through the engine, as a real failure would be, so the phase changes only once the
  // events have been handled.
  last()->reportError(MediaPlaybackEngine::kVideoOutputFailure);
  ASSERT_TRUE(processUntil([&] { return playback->phase() == MediaPlaybackController::Failed; }));
  QAccessibleInterface* retry = node(QAccessible::Button, u"Try again"_s);
  ASSERT_NE(retry, nullptr);
  velmo::test::pressAccessible(retry);
  EXPECT_EQ(item->property("retries").toInt(), 1);
}

TEST_F(PlaybackViewsTest, APlayerBuiltForAClosedHandleShowsNothing) {
  QObject* handle = load("import Velmo.Chats.Media\nItem { property MediaPlaybackHandle handle: MediaPlaybackHandle {} }")
                        ->property("handle")
                        .value<QObject*>();
  ASSERT_NE(handle, nullptr);
  // Closed before any player sees it. The cast holds because the QML property is declared with
  // this very type.
  static_cast<MediaPlaybackHandle*>(handle)->takeSnapshotAndClose();
  QQuickItem* item = load("import Velmo.Chats.Media\nMediaPlayback { path: \"/media/clip.mp4\"; isVideo: true }");
  // The handle arrives after the player was built, so the phase has to follow a change of the
  // property and not only its first value.
  item->setProperty("handle", QVariant::fromValue(handle));
  drainEvents();
  EXPECT_EQ(controllerOf(item)->phase(), MediaPlaybackController::Closed);
}

}  // namespace
}  // namespace velmo::chats::media
