// The voice panel and the record button in a shown offscreen window, over a recording controller
// whose platform recorder is a fake and a fake playback engine for the review: each of the four
// forms with its accessibility tree walked, the locked actions and the lock indicator's value, and
// the record button acting through its accessibility action. VELMO_VOICE_SHOTS=<folder> also saves
// a picture of every form (light and dark, English and Russian) for a look. Any QML warning fails.
#include "features/chats/application/media/voice/fake_audio_recorder.h"
// Before the headers that open velmo::chats::media, which would shadow velmo::media in it.
#include "features/chats/application/media/voice/platform_voice_recorder.h"
#include "features/chats/application/media/voice/voice_recording_controller.h"

#include "core/async/timers.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/time/date_time.h"
#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "features/chats/application/media/playback/playback_view_scope.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_import_providers.h"
#include "support/accessibility_tree.h"
#include "../../../../../core/controls/qml_fixture.h"

#include <QAccessible>
#include <QDir>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_Chats_Media_VoicePlugin)

namespace velmo::chats::voice_test {
namespace {

using namespace Qt::StringLiterals;
using velmo::test::drainEvents;
using velmo::test::processUntil;
using media::MediaPlaybackCoordinator;
using media::MediaPlaybackEngineFactory;
using media::mediaPlaybackCoordinatorProvider;
using media::mediaPlaybackEngineFactoryProvider;

class VoiceControlsViewTest : public velmo::test::QmlFixture {
 protected:
  void SetUp() override {
    QAccessible::setActive(true);
    QmlFixture::SetUp();
    ASSERT_TRUE(root.isValid());
    scope = velmo::test::playbackViewScope(timers, lifecycle, previews, engines, [] { return qint64(3'000'000); });
    services::attachProviderScope(engine(), *scope);
    setAnimationsDisabled(true);

    PlatformVoiceRecorder::Hooks hooks;
    hooks.createRecorder = [script = platform] { return std::make_unique<FakeAudioRecorder>(script); };
    hooks.temporaryDirectory = [path = root.path()] { return path; };
    std::shared_ptr<async::FakeTimers> fake = timers;
    controller = std::make_unique<VoiceRecordingController>(
        PlatformVoiceRecorder::create(timers, clock, std::move(hooks)),
        VoiceRecordingController::Clocks{timers, [fake] { return fake->now() * 1000; }});
  }

  void TearDown() override {
    if (platform->startGate) platform->startGate->release();
    QmlFixture::TearDown();
    controller.reset();
    drainEvents();
    advance(1000);
    scope.reset();
    drainEvents();
  }

  void advance(qint64 ms) { velmo::test::advanceInSteps(*timers, ms); }

  QQuickItem* panel(const QByteArray& properties = {}) {
    QQuickItem* item = load("import Velmo.Chats.Media.Voice\nVoiceComposerControls { width: 560; " + properties + " }");
    if (item) item->setProperty("controller", QVariant::fromValue<QObject*>(controller.get()));
    drainEvents();
    return item;
  }

  QAccessibleInterface* node(QAccessible::Role role, const QString& name) {
    return velmo::test::findAccessible(&window(), role, name);
  }

  // Saves the window in both themes and languages when VELMO_VOICE_SHOTS names a folder, on the
  // colour of the composer's input box that the panel sits on.
  void shoot(const QString& name) {
    const QString folder = qEnvironmentVariable("VELMO_VOICE_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
      for (const bool russian : {false, true}) {
        setThemeSettings(theme::ThemeSettings{dark ? theme::ThemePreference::dark : theme::ThemePreference::light});
        setRussian(russian);
        window().setColor(theme().field());
        drainEvents();
        window().grabWindow().save(QStringLiteral("%1/voice-%2-%3-%4.png")
                                       .arg(folder, name, dark ? u"dark"_s : u"light"_s, russian ? u"ru"_s : u"en"_s));
      }
    }
    setThemeSettings(theme::ThemeSettings{theme::ThemePreference::light});
    setRussian(false);
    window().setColor(Qt::white);
    drainEvents();
  }

  QTemporaryDir root;
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 1, 12));
  std::shared_ptr<PlatformScript> platform = std::make_shared<PlatformScript>();
  std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
  std::shared_ptr<velmo::test::FakePreviewFiles> previews = std::make_shared<velmo::test::FakePreviewFiles>();
  std::vector<std::shared_ptr<velmo::test::FakePlaybackEngine>> engines;
  std::unique_ptr<state::ProviderScope> scope;
  std::unique_ptr<VoiceRecordingController> controller;
};

TEST_F(VoiceControlsViewTest, PendingThenRecordingHeldThenLocked) {
  platform->startGate = std::make_shared<Gate>();
  controller->start();
  QQuickItem* item = panel("lockProgress: 0.5; cancelProgress: 1");
  ASSERT_NE(item, nullptr);
  EXPECT_NE(node(QAccessible::StaticText, u"Preparing microphone…"_s), nullptr);
  EXPECT_NE(node(QAccessible::Button, u"Cancel"_s), nullptr);
  velmo::test::expectAccessibleTree(&window(), u"pending voice panel"_s);
  shoot(u"pending"_s);

  platform->startGate->release();
  ASSERT_TRUE(processUntil([&] { return controller->phase() == VoiceRecordingPhase::recording; }));
  platform->decibels = -20;
  advance(600);
  // Held: the hint under a second, the lock indicator at half with its value.
  EXPECT_NE(node(QAccessible::StaticText, u"Record for at least 1 second"_s), nullptr);
  QAccessibleInterface* lock = node(QAccessible::Indicator, u"Slide up to lock"_s);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->text(QAccessible::Description), u"50%"_s);
  QQuickItem* hint = QmlFixture::child(item, "voice-slide-hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_NEAR(hint->opacity(), 0.3, 1e-9);
  velmo::test::expectAccessibleTree(&window(), u"held recording"_s);
  shoot(u"recording-held"_s);

  // Locked: pause and listen, listen only from a second on; pause acts through its action.
  item->setProperty("locked", true);
  item->setProperty("lockProgress", 0.0);
  drainEvents();
  EXPECT_EQ(node(QAccessible::Indicator, u"Slide up to lock"_s), nullptr);
  QQuickItem* listen = QmlFixture::child(item, "voice-listen");
  ASSERT_NE(listen, nullptr);
  EXPECT_FALSE(listen->isEnabled()) << controller->seconds();
  advance(500);
  EXPECT_TRUE(listen->isEnabled());
  EXPECT_NE(node(QAccessible::Button, u"Listen"_s), nullptr);
  EXPECT_EQ(node(QAccessible::StaticText, u"Record for at least 1 second"_s), nullptr);
  velmo::test::expectAccessibleTree(&window(), u"locked recording"_s);
  shoot(u"recording-locked"_s);
  QAccessibleInterface* pause = node(QAccessible::Button, u"Pause"_s);
  ASSERT_NE(pause, nullptr);
  velmo::test::pressAccessible(pause);
  ASSERT_TRUE(processUntil([&] { return controller->phase() == VoiceRecordingPhase::paused; }));
  drainEvents();
  EXPECT_NE(node(QAccessible::Button, u"Resume"_s), nullptr);
}

TEST_F(VoiceControlsViewTest, AFailureShowsItsTextBesideTheDeleteButton) {
  platform->permission = false;
  velmo::test::await(controller->start());
  QQuickItem* item = panel("property int cancels: 0; onCancelRequested: cancels += 1");
  ASSERT_NE(item, nullptr);
  EXPECT_NE(node(QAccessible::StaticText,
                 u"Couldn't access the microphone. Check system permissions and try again."_s),
            nullptr);
  EXPECT_EQ(node(QAccessible::Indicator, u"Slide up to lock"_s), nullptr);
  velmo::test::expectAccessibleTree(&window(), u"failed voice panel"_s);
  shoot(u"failed"_s);
  QAccessibleInterface* cancel = node(QAccessible::Button, u"Cancel"_s);
  ASSERT_NE(cancel, nullptr);
  velmo::test::pressAccessible(cancel);
  EXPECT_EQ(item->property("cancels").toInt(), 1);
}

TEST_F(VoiceControlsViewTest, TheReviewPlaysTheDraftInTheCompactPlayer) {
  QQuickItem* item = panel("hasDraft: true; draftSamples: [0.2, 0.8, 0.5]");
  ASSERT_NE(item, nullptr);
  item->setProperty("draftBytes", QByteArray("fake-m4a-bytes"));
  drainEvents();
  ASSERT_TRUE(processUntil([&] { return node(QAccessible::Button, u"Play"_s) != nullptr; }));
  ASSERT_FALSE(previews->written.isEmpty());
  EXPECT_EQ(previews->written.last(), QByteArray("fake-m4a-bytes")) << "a new draft gets a new player";
  velmo::test::expectAccessibleTree(&window(), u"voice review"_s);
  // The draft's time is read out, and sits inside the panel (the composer's box takes the panel's
  // height), under the timeline.
  ASSERT_TRUE(processUntil([&] { return node(QAccessible::StaticText, u"0:00 / 0:03"_s) != nullptr; }))
      << velmo::test::dumpAccessibleTree(&window()).toStdString();
  QQuickItem* time = nullptr;
  for (QQuickItem* found : item->findChildren<QQuickItem*>(u"media-compact-time"_s))
    if (found->isVisible()) time = found;
  ASSERT_NE(time, nullptr);
  window().grabWindow();  // lays the player's rows out
  const QRectF box = time->mapRectToItem(item, QRectF(0, 0, time->width(), time->height()));
  EXPECT_GE(box.top(), 0);
  EXPECT_LE(box.bottom(), item->implicitHeight()) << "the time hangs below the panel";
  shoot(u"review"_s);
}

// The composer hands over a new draft's bytes and samples in either order: samples that come after
// the bytes still reach the player's waveform, and no second player is made for them.
TEST_F(VoiceControlsViewTest, TheReviewWaveformFollowsSamplesThatComeAfterTheBytes) {
  QQuickItem* item = panel();
  ASSERT_NE(item, nullptr);
  item->setProperty("hasDraft", true);
  item->setProperty("draftBytes", QByteArray("fake-m4a-bytes"));
  ASSERT_TRUE(processUntil([&] { return node(QAccessible::Button, u"Play"_s) != nullptr; }));
  const qsizetype players = previews->written.size();
  item->setProperty("draftSamples", QVariant::fromValue(QList<double>{0.1, 0.9, 0.4, 0.7}));
  drainEvents();
  QQuickItem* review = QmlFixture::child(item, "voice-review");
  ASSERT_NE(review, nullptr);
  auto* player = review->property("item").value<QQuickItem*>();
  ASSERT_NE(player, nullptr);
  QList<double> samples;
  for (const QVariant& sample : player->property("samples").value<QVariantList>()) samples << sample.toDouble();
  EXPECT_EQ(samples, (QList<double>{0.1, 0.9, 0.4, 0.7}));
  EXPECT_EQ(previews->written.size(), players) << "the same player shows the new samples";
}

TEST_F(VoiceControlsViewTest, TheRecordButtonRecordsThroughItsAccessibilityAction) {
  QQuickItem* item = load(
      "import Velmo.Chats.Media.Voice\n"
      "VoiceRecordButton { property int taps: 0; onTapped: taps += 1 }");
  ASSERT_NE(item, nullptr);
  drainEvents();
  QAccessibleInterface* record = node(QAccessible::Button, u"Record voice message"_s);
  ASSERT_NE(record, nullptr);
  velmo::test::pressAccessible(record);
  EXPECT_EQ(item->property("taps").toInt(), 1);
  item->setProperty("recording", true);
  drainEvents();
  EXPECT_NE(node(QAccessible::Button, u"Send message"_s), nullptr);
  item->setProperty("tapEnabled", false);
  drainEvents();
  EXPECT_FALSE(QmlFixture::child(item, "record-voice")->isEnabled());
  velmo::test::expectAccessibleTree(&window(), u"record button"_s);
}

}  // namespace
}  // namespace velmo::chats::voice_test
