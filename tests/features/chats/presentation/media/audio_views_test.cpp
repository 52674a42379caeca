// The audio rows and the mini player in a shown offscreen window over a shared player of fake
// engines, as a screen reader reads them: the mini player's title and time, its speed button (its
// label, with "Playback speed" as its description, the same form as the rows' and the video
// player's) and its close button, in English and Russian. Any QML warning fails a test.
#include "core/services/qml_scope.h"
#include "core/state/providers.h"
#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/presentation/media/audio_playback_status.h"
#include "support/accessibility_tree.h"
#include "../../../../core/controls/qml_fixture.h"

#include <QAccessible>

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using velmo::test::drainEvents;
using velmo::test::processUntil;

// Supplies a made-up path at once, with a release that does nothing, so the views can start
// playing without a file on disk.
class ReadyAudioFiles final : public MediaFileAccess {
 public:
  QCoro::Task<MediaFileLeasePtr> acquire(MessageAttachmentPtr attachment) override {
    co_return std::make_unique<MediaFileLease>(QStringLiteral("/cache/") + attachment->name(),
                                               []() -> QCoro::Task<void> { co_return; });
  }
  QCoro::Task<void> open(MessageAttachmentPtr) override { co_return; }
};

class AudioViewsTest : public velmo::test::QmlFixture {
 protected:
  void SetUp() override {
    // Accessibility is switched on before any QML is loaded, because Qt Quick items leave out part
    // of their accessibility setup while it is inactive.
    QAccessible::setActive(true);
    QmlFixture::SetUp();
    // The views find their player through the provider scope, so overriding it here makes them
    // share the controller that the tests hold. The scope is attached after the base SetUp, which
    // provides the engine, and before a test loads its QML.
    scope = std::make_unique<state::ProviderScope>(
        std::vector<state::Override>{audioPlaybackProvider.overrideWithValue(controller)});
    services::attachProviderScope(engine(), *scope);
    setAnimationsDisabled(true);
  }
  void TearDown() override {
    // The base class takes down its QML first, while the player and the scope still exist. The
    // controller is then disposed and its queued work drained before the scope goes, and a second
    // drain handles whatever the scope's end has queued.
    QmlFixture::TearDown();
    controller->dispose();
    drainEvents();
    scope.reset();
    drainEvents();
  }

  // Finds a node by role and name, the way assistive technology tells controls apart, and returns
  // null when there is none. A test therefore depends on what is read out and not on the QML
  // structure.
  QAccessibleInterface* node(QAccessible::Role role, const QString& name) {
    return velmo::test::findAccessible(&window(), role, name);
  }

  // Comes before the controller, whose engine factory adds to this list through the captured
  // fixture.
  std::vector<std::shared_ptr<velmo::test::FakePlaybackEngine>> engines;
  std::shared_ptr<AudioPlaybackController> controller = std::make_shared<AudioPlaybackController>(
      AudioPlaybackController::Inputs{std::make_shared<ReadyAudioFiles>(),
                                      [this] {
                                        engines.push_back(std::make_shared<velmo::test::FakePlaybackEngine>(false));
                                        return engines.back();
                                      },
                                      nullptr, nullptr});
  std::unique_ptr<state::ProviderScope> scope;
};

TEST_F(AudioViewsTest, TheMiniPlayerReadsItsTitleTimeAndButtons) {
  QQuickItem* mini = load("import Velmo.Chats.Media\nMiniAudioPlayer { width: 600 }");
  ASSERT_NE(mini, nullptr);
  EXPECT_FALSE(mini->isVisible()) << "nothing loaded";
  // A status object with no view behind it plays the part of an audio row. It uses the same
  // controller as the mini player, so toggling it is what brings the mini player up.
  AudioPlaybackStatus row;
  row.setController(controller);
  row.setAttachment(QVariant::fromValue(MessageAttachment::create({.kind = MessageAttachmentKind::voice,
                                                                   .name = u"voice.m4a"_s,
                                                                   .localId = u"asset"_s,
                                                                   .durationSeconds = 4.2})));
  row.toggle();
  // Waits for both conditions, since playback starts asynchronously and the bar may show before
  // the row reports that it is playing.
  ASSERT_TRUE(processUntil([&] { return mini->isVisible() && row.playing(); }));
  drainEvents();

  struct Case {
    bool russian;
    QString title;
    QString speedDescription;
    QString close;
  };
  // The language changes while the player is on screen, so this also checks that texts already
  // shown are translated again, not just those of a newly made view.
  for (const Case& entry : {Case{false, u"Voice message"_s, u"Playback speed"_s, u"Close"_s},
                            Case{true, u"Голосовое сообщение"_s, u"Скорость воспроизведения"_s, u"Закрыть"_s}}) {
    SCOPED_TRACE(entry.russian ? "ru" : "en");
    setRussian(entry.russian);
    drainEvents();
    EXPECT_NE(node(QAccessible::StaticText, entry.title), nullptr) << velmo::test::dumpAccessibleTree(&window()).toStdString();
    // The expected time is read from the row and not written out, because both show the state of
    // the same player.
    EXPECT_NE(node(QAccessible::StaticText, row.timeText()), nullptr) << row.timeText().toStdString();
    // The speed button's name is its current label, which is the same in both languages; the
    // translated part is its description.
    QAccessibleInterface* speed = node(QAccessible::Button, u"1.0×"_s);
    ASSERT_NE(speed, nullptr) << velmo::test::dumpAccessibleTree(&window()).toStdString();
    // The label alone would be read as a bare number, so the description has to say what the
    // button changes.
    EXPECT_EQ(speed->text(QAccessible::Description), entry.speedDescription);
    EXPECT_NE(node(QAccessible::Button, entry.close), nullptr);
    velmo::test::expectAccessibleTree(&window(), u"mini player"_s);
  }
  // Returns to English, because the close button below is looked up by its English name.
  setRussian(false);
  velmo::test::pressAccessible(node(QAccessible::Button, u"1.0×"_s));
  // The button's name changes with the speed, so finding a button called 1.5× proves that the
  // press reached the player and the view followed.
  EXPECT_TRUE(processUntil([&] { return node(QAccessible::Button, u"1.5×"_s) != nullptr; }));
  velmo::test::pressAccessible(node(QAccessible::Button, u"Close"_s));
  // Closing hides the bar but does not destroy it, so the item can still be asked whether it is
  // visible.
  EXPECT_TRUE(processUntil([&] { return !mini->isVisible(); }));
}

// A voice note in a history shows neither its speed nor its close button until it plays, and its
// buttons have no tooltip until one is wanted: they are made when they first show, then kept.
TEST_F(AudioViewsTest, AVoiceNoteMakesItsSpeedButtonWhenItFirstPlays) {
  QQuickItem* audio = load("import Velmo.Chats.Media\nInlineAudio { width: 400 }");
  ASSERT_NE(audio, nullptr);
  // The attachment is set as a property after loading, as it is a C++ object that the QML text
  // cannot spell out.
  audio->setProperty("attachment", QVariant::fromValue(MessageAttachment::create({.kind = MessageAttachmentKind::voice,
                                                                                   .name = u"voice.m4a"_s,
                                                                                   .localId = u"asset"_s,
                                                                                   .durationSeconds = 4.2})));
  drainEvents();
  const auto count = [&](const char* type) {
    int found = 0;
    // inherits() gives a bool, so the sum counts the objects of that type, subclasses included.
    for (QObject* object : audio->findChildren<QObject*>()) found += object->inherits(type);
    return found;
  };
  // The test asks for absence from the object tree and not just for invisibility: an unused button
  // must not have been created at all.
  EXPECT_EQ(audio->findChild<QObject*>(u"inline-audio-speed"_s), nullptr);
  EXPECT_EQ(audio->findChild<QObject*>(u"inline-audio-close"_s), nullptr);
  EXPECT_EQ(count("QQuickToolTip"), 0);

  // Playback starts through the accessible Play button, so the press takes the same route as a
  // screen reader's.
  velmo::test::pressAccessible(node(QAccessible::Button, u"Play"_s));
  // This view uses the row form of the label, 1×, where the mini player has 1.0×. The wait covers
  // both the start of playback and the making of the button.
  ASSERT_TRUE(processUntil([&] { return node(QAccessible::Button, u"1×"_s) != nullptr; }))
      << velmo::test::dumpAccessibleTree(&window()).toStdString();
  auto* speed = audio->findChild<QQuickItem*>(u"inline-audio-speed"_s);
  // The button is now also found by its object name, the same lookup that returned null before
  // playback.
  ASSERT_NE(speed, nullptr);
  // Not a mini player: the close button stays hidden.
  auto* close = audio->findChild<QQuickItem*>(u"inline-audio-close"_s);
  // Either state is accepted, never made or made and hidden, since the user sees no difference.
  EXPECT_TRUE(close == nullptr || !close->isVisible());
  velmo::test::expectAccessibleTree(&window(), u"inline voice note playing"_s);
}

}  // namespace
}  // namespace velmo::chats::media
